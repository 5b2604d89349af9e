#pragma once
// Opening web pages in the user's browser. Links that come from the service (contact data,
// banners) or from the program's own pages go through openWebUrl, which opens plain web
// addresses only: anything else (file:, a script scheme, a local program) is refused and
// logged. GUI thread.
#include <QString>

class QUrl;

class LinkUtil
{
public:
    LinkUtil() = delete;

    // The maker's main web site (disclaimer and other pages), without a trailing slash.
    static const char *const SITE_URL;

    // True for an absolute http or https URL with a host.
    static bool isWebUrl(const QUrl &url);
    // Opens the URL in the default browser when isWebUrl; false when refused or the desktop
    // could not open it.
    static bool openWebUrl(const QUrl &url);
    // SITE_URL followed by path (which starts with "/").
    static QString siteUrl(const QString &path);
};
