#include "ui/base/LinkUtil.h"

#include "common/QtFormat.h"

#include <QDesktopServices>
#include <QUrl>
#include <spdlog/spdlog.h>

const char *const LinkUtil::SITE_URL = "https://www.tenrik.net";

bool LinkUtil::isWebUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // QUrl keeps the scheme in lower case.
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool LinkUtil::openWebUrl(const QUrl &url)
{
    if (!isWebUrl(url)) {
        SPDLOG_WARN("refused to open url {}", url.toString());
        return false;
    }
    SPDLOG_INFO("open url {}", url.toString());
    return QDesktopServices::openUrl(url);
}

QString LinkUtil::siteUrl(const QString &path)
{
    return QString::fromLatin1(SITE_URL) + path;
}
