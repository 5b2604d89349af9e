#include "support/WineTestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Wine.h"
#include "support/WinePrograms.h"
#include "support/wine/WineRunDir.h"

namespace tenrik::test {

namespace {

// A D-Bus address value: bytes outside its plain set are written as %XX.
std::string busAddressValue(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (plain || (c != '\0' && std::strchr("-_/.\\*", c)))
            out += c;
        else
            out += {'%', hex[b >> 4], hex[b & 15]};
    }
    return out;
}

} // namespace

std::string WineTestEnv::dir()
{
    const char *env = std::getenv("TENRIK_TEST_WINE_DIR");
    return env && *env ? wineRunDir(env) : "";
}

std::string WineTestEnv::prefix()
{
    return dir().empty() ? std::string() : dir() + "/prefix";
}

std::string WineTestEnv::display()
{
    std::string text;
    if (dir().empty() || !platform::readWholeFile(dir() + "/display", text))
        return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool WineTestEnv::setUp()
{
    if (dir().empty() || !platform::Wine::installed() || display().empty()
        || !platform::entryExists(prefix() + "/system.reg")) {
        ADD_FAILURE() << "no Wine fixture: run this test through ctest (fixture tenrik_wine, "
                         "TENRIK_TEST_WINE_DIR)";
        return false;
    }
    platform::Wine::setLauncher({});
    platform::Wine::setPrefix(prefix());
    setenv("DISPLAY", display().c_str(), 1);
    // With a display but no session bus (a root shell on a build machine), libdbus autolaunches
    // one on that display when SDL starts, and leaks its failed attempt when dbus-launch is
    // missing. The tests use no session bus: point it at one that does not exist, whatever the
    // machine has.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + busAddressValue(dir() + "/no-session-bus")).c_str(), 1);
    return waitForQuietPrefix();
}

bool WineTestEnv::waitForQuietPrefix()
{
    if (prefix().empty()) {
        ADD_FAILURE() << "no Wine fixture: run this test through ctest (TENRIK_TEST_WINE_DIR)";
        return false;
    }
    platform::Wine::setPrefix(prefix());
    // A server's end takes a few seconds after its last program, more on a loaded machine.
    if (platform::Wine::waitForServer(60000))
        return true;
    std::string left;
    for (const int pid : programsInPrefix(prefix())) {
        std::string name;
        platform::readWholeFile("/proc/" + std::to_string(pid) + "/comm", name);
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        left += " " + std::to_string(pid) + " " + name;
    }
    platform::Wine::killServer();
    ADD_FAILURE() << "the wineserver of " << prefix() << " did not end within a minute; the programs an "
                  << "earlier test left running were ended:" << left;
    return false;
}

bool WineTestEnv::runs32BitPrograms(const std::string &i686Exe)
{
    platform::Process p = platform::Wine::start(i686Exe, {}, "");
    if (!p.valid())
        return platform::Process::lastError().find("cannot run 32-bit") == std::string::npos;
    p.wait(60000);
    return true;
}

} // namespace tenrik::test
