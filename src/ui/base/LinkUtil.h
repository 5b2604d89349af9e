#pragma once
// The web addresses the program may open: the maker's site and the check that a link (contact
// data, banners, the program's own pages) is a plain web address. Opening one is DesktopOpen's
// (ui/base/DesktopOpen.h), the one opener that tells the player when no browser took it.
// GUI thread.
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
    // SITE_URL followed by path (which starts with "/").
    static QString siteUrl(const QString &path);
};
