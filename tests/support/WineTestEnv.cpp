#include "support/WineTestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Wine.h"

namespace tenrik::test {

std::string WineTestEnv::dir()
{
    const char *env = std::getenv("TENRIK_TEST_WINE_DIR");
    return env ? env : "";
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
    return true;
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
