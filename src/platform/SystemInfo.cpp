/*
 * Reads facts about the machine from the kernel and the environment. Processor counts come from
 * the affinity mask, else the online count. The architecture comes from uname's machine name.
 * Folders come from XDG variables, HOME or the password database, and Qt's documents location.
 */
#include "platform/SystemInfo.h"

#include <QStandardPaths>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

unsigned SystemInfo::usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // An affinity call that fails or yields an empty set falls back to the online count, and that
    // to 1, so the result is never 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

uint16_t SystemInfo::processorArchitecture()
{
    utsname u{};
    if (uname(&u) != 0)
        return 0xFFFF;
    const std::string m = u.machine;
    if (m == "x86_64" || m == "amd64")
        return 9;
    if (m == "aarch64" || m == "arm64")
        return 12;
    if (m == "ia64")
        return 6;
    if (m.rfind("arm", 0) == 0)
        return 5;
    // Matches "i", any one character, then "86", four letters in all, as in i386 or i686.
    if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86")
        return 0;
    return 0xFFFF;
}

std::string SystemInfo::userDataDir()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is taken; an empty or relative one falls back to the home
    // folder.
    if (xdg && xdg[0] == '/')
        return xdg;
    std::string home;
    if (const char *h = std::getenv("HOME"); h && h[0])
        home = h;
    else if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    if (home.empty())
        return {};
    return home + "/.local/share";
}

std::string SystemInfo::documentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

} // namespace platform
