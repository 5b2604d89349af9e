/*
 * Sets each service base URL during static initialization, from its environment variable or from
 * the built-in default.
 */
#include "web/ServiceUrls.h"

#include <cstdlib>

namespace {

std::string fromEnvironment(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    std::string url = (value && *value) ? value : fallback;
    while (!url.empty() && url.back() == '/')
        url.pop_back(); // request paths bring their own leading slash
    return url;
}

} // namespace

std::string UPDATE_URL = fromEnvironment("TENRIK_UPDATE_URL", "http://update.tenrik.net");
std::string CLIENT_URL = fromEnvironment("TENRIK_CLIENT_URL", "http://client.tenrik.net");
std::string PC_URL = fromEnvironment("TENRIK_PC_URL", "http://pc.tenrik.net");
std::string IMG_URL = fromEnvironment("TENRIK_IMG_URL", "http://img.tenrik.net");
std::string FAQ_URL = fromEnvironment("TENRIK_FAQ_URL", "http://faq.tenrik.net");
