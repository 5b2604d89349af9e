/*
 * Checks system helpers against real processes and the environment: ending processes by name, the
 * data folder taken from XDG_DATA_HOME, the seconds clock, the architecture code and bounded
 * random integers. The kill test copies the helper binary under a random .exe name into a
 * temporary folder and starts two sleeping copies, only one with WINEPREFIX naming the prefix set
 * through platform::Wine::setPrefix. It then polls /proc until both run under that name before
 * asking SysUtil to end them. Environment and prefix changes are undone at the end of each test,
 * so later tests see the process as it was.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "platform/Process.h"
#include "platform/Wine.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using platform::Process;
using tenrik::test::TempDir;

namespace {

// Built with the platform tests; the suites run after the whole build.
const std::string kHelper = std::string(TENRIK_BINARY_DIR) + "/bin/tenrik_test_helper";

// Gives each run a file name unlikely to clash with other processes, so the name lookup sees only
// the helpers started here; taking the draw modulo 1000000 keeps the number to at most six digits.
std::string uniqueName()
{
    std::random_device rd;
    return "tkslp" + std::to_string(rd() % 1000000);
}

} // namespace

// Ending an emulator before a launch reaches only Windows programs in the program's own Wine
// prefix (tests/platform/wine); a native program of the emulator's name is never touched, also
// when its environment names our prefix.
TEST(SysUtil, KillByNameLeavesNativeProgramsOfTheNameAlone)
{
    ASSERT_TRUE(fs::exists(kHelper));
    TempDir tmp;
    fs::create_directories(tmp.file("prefix"));
    platform::Wine::setPrefix(tmp.file("prefix"));
    // Both children run from this copied file, so the exe link of each one in /proc ends in this
    // name.
    const std::string name = uniqueName() + ".exe";
    fs::copy_file(kHelper, tmp.file(name));
    auto start = [&](bool withPrefix) {
        Process::Spawn spec;
        spec.program = tmp.file(name);
        spec.argv = {spec.program, "sleep", "30000"};
        // Copies the test's environment without any inherited WINEPREFIX, so only the second child
        // names the prefix and the first carries none at all.
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("WINEPREFIX=", 0) != 0)
                spec.environment.push_back(*e);
        if (withPrefix)
            spec.environment.push_back("WINEPREFIX=" + tmp.file("prefix"));
        return Process::spawn(spec);
    };
    Process plain = start(false);
    Process withOurPrefix = start(true);
    ASSERT_TRUE(plain && withOurPrefix);
    // Both have become the program of that name before the names are looked for.
    for (int attempt = 0; attempt < 200; ++attempt) {
        bool started = true;
        for (const Process *p : {&plain, &withOurPrefix})
            started = started && fs::read_symlink("/proc/" + std::to_string(p->pid()) + "/exe").filename() == name;
        if (started)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The name is upper-cased and widened, so the lookup gets it in a different case from the
    // file. False means nothing was ended, and both children must still be running afterwards.
    EXPECT_FALSE(SysUtil::killProcessByName(StrUtil::utf8ToWide(StrUtil::toUpper(name))));
    // Waiting 300 ms gives any termination time to land; the second check can use 0 because that
    // time has already passed.
    EXPECT_EQ(plain.wait(300), Process::WaitResult::Timeout);
    EXPECT_EQ(withOurPrefix.wait(0), Process::WaitResult::Timeout);
    // Ends and reaps both children, so no sleeper outlives the test.
    plain.terminate(0);
    withOurPrefix.terminate(0);
    plain.wait();
    withOurPrefix.wait();
    platform::Wine::setPrefix({});
}

TEST(SysUtil, FoldersClockAndArchitecture)
{
    TempDir tmp;
    const char *old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    // An absolute folder with a non-ASCII name must come back exactly, as wide text.
    setenv("XDG_DATA_HOME", tmp.file("数据").c_str(), 1);
    EXPECT_EQ(SysUtil::getAppDataDir(), tmp.wfile("数据"));
    // A relative XDG_DATA_HOME is not used; the result then ends in /.local/share, the 13
    // characters compared from the end.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(SysUtil::getAppDataDir().substr(SysUtil::getAppDataDir().size() - 13),
              L"/.local/share");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    // Bracketing the call between two time() reads allows for a second boundary falling inside it.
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
        // Reversed bounds are accepted, and the draw still stays between the two values.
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
