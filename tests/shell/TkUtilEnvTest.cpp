#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"

#include "app/Config.h"
#include "app/PoolHandOff.h"
#include "app/ProgramStop.h"
#include "app/RunningGame.h"
#include "app/TkTasks.h"
#include "app/TkUtil.h"
#include "db/DbUtil.h"
#include "db/Session.h"
#include "download/DownloadMgr.h"
#include "download/DownloadRecords.h"
#include "download/TaskStatus.h"
#include "platform/Process.h"
#include "shell/TkUtilEnv.h"

#include <QThreadPool>

#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;
using tenrik::test::writeBytes;

namespace {

class TkUtilEnv : public ::testing::Test
{
protected:
    void SetUp() override { guitest::ensureEnvironment(); }
};

} // namespace

// initEnv and unInitEnv act on process-wide singletons: one test, in order.
TEST_F(TkUtilEnv, EnvironmentStartsAndShutsDown)
{
    Config &config = Config::instance();
    config.LastInteriorVersion = L"old";
    writeBytes(guitest::home().file("app/tmp/scratch"), "x");
    writeBytes(guitest::home().file("app/cache/ABC"), "x");
    {
        LogCapture log;
        TkUtil::initEnv();
        EXPECT_TRUE(log.contains("I | init env"));
        EXPECT_TRUE(log.contains("I | system info. {\"bit\":"));
        EXPECT_TRUE(log.contains("\"maxThreadCount\":"));
        EXPECT_TRUE(log.contains("\"version\":\"1.0.6-" + TkUtil::buildId() + "\""));
    }
    EXPECT_TRUE(fs::is_empty(guitest::home().file("app/tmp")));
    EXPECT_TRUE(fs::is_empty(guitest::home().file("app/cache"))) << "a new build drops the cache";
    const std::string build = TkUtil::buildId();
    EXPECT_EQ(config.LastInteriorVersion, std::wstring(build.begin(), build.end()));
    EXPECT_NE(tenrik::test::readBytes(guitest::home().file("app/tenrik.cfg")).find("LastInteriorVersion=" + TkUtil::buildId()),
              std::string::npos);
    ASSERT_NE(DownloadMgr::instance(), nullptr);
    ASSERT_NE(TkTasks::instance(), nullptr);
    EXPECT_GE(QThreadPool::globalInstance()->maxThreadCount(), 4);
    EXPECT_EQ(TkUtil::threadPool()->maxThreadCount(), QThreadPool::globalInstance()->maxThreadCount());

    // The same build again leaves the cache alone.
    writeBytes(guitest::home().file("app/cache/ABC"), "x");
    TkUtil::initEnv();
    EXPECT_TRUE(fs::exists(guitest::home().file("app/cache/ABC")));
    EXPECT_EQ(DownloadMgr::create(), DownloadMgr::instance());

    // A launch job waits for its game and copies the configuration back afterwards; the
    // shutdown ends the game first, so the job finishes inside the pool wait.
    const platform::Process game = platform::Process::start("sleep", {"60"}, "");
    ASSERT_TRUE(game.valid());
    RunningGame::set(game);
    std::atomic<bool> copiedBack{false};
    PoolHandOff::start(TkUtil::threadPool(), [&] {
        game.wait();
        copiedBack = true;
    });
    TkTasks::instance()->start();
    // A download record the library refused lives in memory only; the file takes writes again
    // by the quit.
    auto refuseRecords = [](bool refuse) {
        DbUtil::storage().write([refuse](db::orm::Session &s) {
            s.exec(refuse ? "CREATE TRIGGER refuse_record BEFORE INSERT ON DownloadTask "
                            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                          : "DROP TRIGGER refuse_record");
        });
    };
    db::DownloadTask unsaved;
    unsaved.id = 4242;
    unsaved.name = L"魂斗罗";
    unsaved.status = PAUSE;
    unsaved.item_type = ITEM_GAME;
    unsaved.tid = 1000001;
    refuseRecords(true);
    DownloadRecords::instance().store(unsaved);
    refuseRecords(false);
    ASSERT_TRUE(DownloadRecords::instance().hasKept());
    LogCapture log;
    TkUtil::unInitEnv();
    // The shutdown's last try wrote it.
    EXPECT_FALSE(DownloadRecords::instance().hasKept());
    db::DownloadTask written;
    EXPECT_TRUE(DbUtil::getById(unsaved.id, written).found());
    EXPECT_TRUE(DownloadRecords::instance().drop(unsaved.id).ok());
    EXPECT_TRUE(copiedBack.load());
    EXPECT_EQ(game.exitCode(), std::optional<uint32_t>(0));
    EXPECT_FALSE(RunningGame::get().valid());
    EXPECT_TRUE(TkTasks::instance()->stopped());
    EXPECT_TRUE(DownloadMgr::instance()->stopRequested());
    // The rest of the background work is asked to end too (requests on the network, the tidy).
    EXPECT_TRUE(ProgramStop::requested());
    ProgramStop::reset();
    const std::string text = log.text();
    const auto first = text.find("I | pool wait for done. ");
    const auto done = text.find("I | pool wait for done. done, 0-");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(done, std::string::npos) << text;
    EXPECT_LT(text.find("running game terminated"), first);
}
