/*
 * String helpers for web links: a scheme-and-host check, and the site address joined with a path.
 */
#include "ui/base/LinkUtil.h"

#include <QUrl>

const char *const LinkUtil::SITE_URL = "https://www.tenrik.net";

bool LinkUtil::isWebUrl(const QUrl &url)
{
    // A relative or host-less URL fails here before its scheme is looked at.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // QUrl keeps the scheme in lower case.
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString LinkUtil::siteUrl(const QString &path)
{
    return QString::fromLatin1(SITE_URL) + path;
}
