#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using platform::Process;
using tenrik::test::TempDir;

namespace {

// Built with the platform tests; the suites run after the whole build.
const std::string kHelper = std::string(TENRIK_BINARY_DIR) + "/bin/tenrik_test_helper";

std::string uniqueName()
{
    std::random_device rd;
    return "tkslp" + std::to_string(rd() % 1000000);
}

} // namespace

TEST(SysUtil, KillByNameEndsEveryCopyAndSparesOtherNames)
{
    ASSERT_TRUE(fs::exists(kHelper));
    TempDir tmp;
    const std::string name = uniqueName();
    // Copies under the name, one under a longer name containing it, one under a name it
    // contains.
    fs::copy_file(kHelper, tmp.file(name + ".exe"));
    fs::copy_file(kHelper, tmp.file("x" + name + ".exe"));
    fs::copy_file(kHelper, tmp.file(name.substr(0, name.size() - 1) + ".exe"));
    const std::vector<std::string> sleep{"sleep", "30000"};
    Process a = Process::start(tmp.file(name + ".exe"), sleep, "");
    Process b = Process::start(tmp.file(name + ".exe"), sleep, "");
    Process longer = Process::start(tmp.file("x" + name + ".exe"), sleep, "");
    Process shorter = Process::start(tmp.file(name.substr(0, name.size() - 1) + ".exe"), sleep, "");
    ASSERT_TRUE(a && b && longer && shorter);

    EXPECT_TRUE(SysUtil::killProcessByName(StrUtil::utf8ToWide(StrUtil::toUpper(name) + ".EXE")));
    EXPECT_EQ(a.wait(10000), Process::WaitResult::Ended);
    EXPECT_EQ(b.wait(10000), Process::WaitResult::Ended);
    EXPECT_EQ(a.exitCode(), 128u + 9u);
    EXPECT_EQ(longer.wait(300), Process::WaitResult::Timeout);
    EXPECT_EQ(shorter.wait(0), Process::WaitResult::Timeout);

    EXPECT_FALSE(SysUtil::killProcessByName(StrUtil::utf8ToWide(name + ".exe")));
    longer.terminate(0);
    shorter.terminate(0);
    longer.wait();
    shorter.wait();
}

TEST(SysUtil, FoldersClockAndArchitecture)
{
    TempDir tmp;
    const char *old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", tmp.file("数据").c_str(), 1);
    EXPECT_EQ(SysUtil::getAppDataDir(), tmp.wfile("数据"));
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(SysUtil::getAppDataDir().substr(SysUtil::getAppDataDir().size() - 13),
              L"/.local/share");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t now = SysUtil::currentSeconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, static_cast<int64_t>(std::time(nullptr)));

#if defined(__x86_64__)
    EXPECT_EQ(SysUtil::getProcessorArchitecture(), 9);
#elif defined(__aarch64__)
    EXPECT_EQ(SysUtil::getProcessorArchitecture(), 12);
#endif
}

TEST(SysUtil, RandomIntStaysInItsBoundsAndReachesBothEnds)
{
    EXPECT_EQ(SysUtil::randomInt(7, 7), 7);
    EXPECT_EQ(SysUtil::randomInt(-3, -3), -3);
    for (int i = 0; i < 200; ++i) {
        const int32_t n = SysUtil::randomInt(100000, 199999);
        EXPECT_GE(n, 100000);
        EXPECT_LE(n, 199999);
        const int32_t swapped = SysUtil::randomInt(5, -5);
        EXPECT_GE(swapped, -5);
        EXPECT_LE(swapped, 5);
    }
    (void)SysUtil::randomInt(INT32_MIN, INT32_MAX);

    // Both bounds are included: 2000 draws over four values miss one with probability 4 * 0.75^2000.
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i)
        seen.insert(SysUtil::randomInt(-1, 2));
    EXPECT_EQ(seen, (std::set<int32_t>{-1, 0, 1, 2}));
}
