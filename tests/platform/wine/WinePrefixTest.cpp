// The making of the prefix with the real Wine, in a prefix of the test's own: a quit during the
// making ends it at once and leaves no Windows program behind, the half-made prefix is told from
// a finished one and completed by the next preparation, and only callers that have to wait tell
// the wait observer.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "WineTestUtil.h"
#include "platform/Process.h"
#include "platform/Wine.h"
#include "support/TempDir.h"
#include "support/WinePrograms.h"
#include "support/WineTestEnv.h"

namespace fs = std::filesystem;
using platform::Process;
using platform::Wine;
using tenrik::test::TempDir;
using tenrik::test::WineTestEnv;
using tenrik::test::programsInPrefix;
using winetest::kProbe;

namespace {

using Clock = std::chrono::steady_clock;

bool waitFor(const std::function<bool()> &condition, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class WinePrefix : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WineTestEnv::setUp());
        // The new prefix links its user folders to HOME's: keep them in the test's folder.
        m_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        fs::create_directories(tmp.path() / "home");
        setenv("HOME", tmp.file("home").c_str(), 1);
        Wine::setPrefix(prefix);
        Wine::setPrefixWaitObserver([this](bool waiting) {
            std::lock_guard lock(m_mutex);
            m_waits.push_back(waiting);
        });
    }
    void TearDown() override
    {
        Wine::allowPrefixWork();
        Wine::setPrefixWaitObserver({});
        // Nothing of the test's prefix may outlive it.
        Wine::killServer();
        Wine::setPrefix(WineTestEnv::prefix());
        setenv("HOME", m_home.c_str(), 1);
    }
    std::vector<bool> waits()
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

    TempDir tmp;
    const std::string prefix = tmp.file("prefix");

private:
    std::string m_home;
    std::mutex m_mutex;
    std::vector<bool> m_waits;
};

} // namespace

TEST_F(WinePrefix, AQuitDuringTheMakingEndsItAtOnceAndTheNextPreparationCompletesIt)
{
    ASSERT_FALSE(Wine::prefixReady());
    bool made = true;
    std::string why;
    std::thread preparation([&] {
        made = Wine::preparePrefix();
        why = Process::lastError();
    });
    ASSERT_TRUE(waitFor([&] { return fs::exists(prefix + "/drive_c/windows/system32") && programsInPrefix(prefix).size() > 2; },
                        std::chrono::seconds(120)))
        << "wineboot did not get under way";
    // A Windows program that was being started as the wineserver ended waits for it forever;
    // the server cannot end it. Such a program: Wine's loader by its name, in the prefix, but
    // unknown to the server.
    const std::string straggler = tmp.file("wine64");
    fs::copy_file(TENRIK_TEST_HELPER, straggler);
    const Process stuck = Process::spawn({straggler, {straggler, "sleep", "120000"}, "", Wine::environment(), false});
    ASSERT_TRUE(stuck.valid()) << Process::lastError();
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<int> pids = programsInPrefix(prefix);
            return std::find(pids.begin(), pids.end(), stuck.pid()) != pids.end();
        },
        std::chrono::seconds(30)))
        << "the program did not get under way";

    const auto stoppedAt = Clock::now();
    Wine::stopPrefixWork();
    preparation.join();
    EXPECT_LT(Clock::now() - stoppedAt, std::chrono::seconds(3)) << "the stop waited for Wine";
    EXPECT_FALSE(made);
    EXPECT_NE(why.find("the program is quitting"), std::string::npos) << why;
    EXPECT_TRUE(waits().empty()) << "nobody waited for the background preparation";
    // While the program quits nothing starts the making again, and nobody is told to wait.
    EXPECT_FALSE(Wine::ensurePrefix());
    EXPECT_TRUE(waits().empty());
    EXPECT_FALSE(Process::start(kProbe, {"exit", "3"}, "").valid());
    // Wineboot's programs live in sessions of their own; they end without the quit waiting.
    EXPECT_TRUE(waitFor([&] { return programsInPrefix(prefix).empty(); }, std::chrono::seconds(60)))
        << programsInPrefix(prefix).size() << " programs of the prefix still run";
    EXPECT_EQ(stuck.wait(0), Process::WaitResult::Ended) << "the program the wineserver did not know still runs";
    stuck.terminate(0);
    // What was left has registry files but is not taken for a finished prefix.
    EXPECT_FALSE(Wine::prefixReady());

    // The next start: a launch waits (and says so) while the half-made prefix is completed.
    Wine::allowPrefixWork();
    ASSERT_TRUE(Wine::ensurePrefix()) << Process::lastError();
    EXPECT_EQ(waits(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(Wine::prefixReady());
    // Completed, not just marked: every file of a prefix made in one go is there too.
    std::vector<std::string> missing;
    const fs::path whole = fs::path(WineTestEnv::prefix()) / "drive_c/windows";
    for (const auto &entry : fs::recursive_directory_iterator(whole))
        if (entry.is_regular_file() && !fs::exists(prefix + "/drive_c/windows/" + fs::relative(entry.path(), whole).string()))
            missing.push_back(fs::relative(entry.path(), whole).string());
    EXPECT_TRUE(missing.empty()) << missing.size() << " files missing, the first " << missing.front();
    Process probe = Wine::start(kProbe, {"exit", "3"}, "");
    ASSERT_TRUE(probe.valid()) << Process::lastError();
    ASSERT_EQ(probe.wait(120000), Process::WaitResult::Ended);
    EXPECT_EQ(probe.exitCode(), 3u);
    // Ready: a further caller neither waits nor tells anyone.
    EXPECT_TRUE(Wine::ensurePrefix());
    EXPECT_EQ(waits().size(), 2u);
    // A quit stops only the making: a game the quit ended still copies its settings back
    // through Wine in a ready prefix.
    Wine::stopPrefixWork();
    EXPECT_TRUE(Wine::ensurePrefix());
    EXPECT_EQ(Wine::runTool({"reg", "query", "HKCU\\Software"}, 120000), std::optional<int>(0));
}

// A prefix left unmarked that this layer did not begin (an older version's, another program's)
// holds what others put there: it is completed in place, never removed.
TEST_F(WinePrefix, AnUnfinishedPrefixNotBegunHereIsCompletedInPlace)
{
    ASSERT_TRUE(Wine::preparePrefix()) << Process::lastError();
    ASSERT_TRUE(Wine::prefixReady());
    EXPECT_FALSE(fs::exists(prefix + ".tenrik-making")) << "the making's mark outlived it";
    Wine::killServer();
    fs::remove(prefix + "/.tenrik-ready");
    tenrik::test::writeBytes(prefix + "/drive_c/kept.txt", "someone's");
    ASSERT_FALSE(Wine::prefixReady());
    ASSERT_TRUE(Wine::preparePrefix()) << Process::lastError();
    EXPECT_TRUE(Wine::prefixReady());
    EXPECT_EQ(tenrik::test::readBytes(prefix + "/drive_c/kept.txt"), "someone's");
}

TEST_F(WinePrefix, WithoutWineNothingIsStartedAndNobodyWaits)
{
    Wine::setLauncher(tmp.file("nowhere/wine"));
    EXPECT_FALSE(Wine::preparePrefix());
    EXPECT_NE(Process::lastError().find("wine is not installed"), std::string::npos) << Process::lastError();
    EXPECT_FALSE(Wine::ensurePrefix());
    EXPECT_FALSE(Wine::prefixReady());
    EXPECT_TRUE(waits().empty()) << "nothing to wait for without Wine";
    EXPECT_FALSE(fs::exists(prefix));
    EXPECT_TRUE(programsInPrefix(prefix).empty());
    Wine::setLauncher({});
}
