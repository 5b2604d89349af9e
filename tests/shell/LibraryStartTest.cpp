// A start while another program holds the library file: the schema sync on the window's thread
// gives up at once, and the start's box, worked out on the pool once the window has painted,
// says what is true by then: nothing when the hold has ended and the sync went through, "busy"
// while it lasts, "unwritable" only for a file that refuses writes.
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "shell/LibraryFileNotice.h"
#include "support/LibraryState.h"
#include "support/LockedFile.h"
#include "support/TempDir.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace tenrik::test;

namespace {

class LibraryStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_shared = DbUtil::filePath();
        m_library = m_tmp.file("tenrik.db");
        // A library of an older program: its tables are not in step yet, so the start must write.
        SQLite::Database(m_library, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec("CREATE TABLE Game (id INTEGER PRIMARY KEY, name TEXT)");
        DbUtil::initStorage(StrUtil::utf8ToWide(m_library));
    }
    void TearDown() override
    {
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
        DbUtil::initStorage(StrUtil::utf8ToWide(m_shared));
        // The window's allowance for holds, back in full for the next test.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }

    // The start's sync, on this (the window's) thread, while the file is held.
    void syncWhileHeld(HeldLibrary &held)
    {
        ASSERT_EQ(held.refused(), "");
        QElapsedTimer clock;
        clock.start();
        synced = DbUtil::init(&met);
        EXPECT_LT(clock.elapsed(), 500);
        EXPECT_FALSE(synced);
        EXPECT_EQ(met, db::Fault::Busy);
    }
    // The box's state as the pool works it out after the first paint.
    static DbUtil::FileState afterStart(bool synced, db::Fault met)
    {
        return std::async(std::launch::async, [=] { return LibraryFileNotice::stateAfterStart(synced, met); }).get();
    }
    bool tablesInStep()
    {
        db::Game game;
        return DbUtil::getById(int64_t{1}, game).missing();
    }

    TempDir m_tmp;
    std::string m_shared;
    std::string m_library;
    bool synced = true;
    db::Fault met = db::Fault::None;
};

TEST_F(LibraryStart, AHoldOverBeforeTheWindowPaintedIsNotTold)
{
    auto held = std::make_unique<HeldLibrary>(m_library);
    syncWhileHeld(*held);
    // The hold ends a moment after the window has painted, while the pool waits for it.
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        held.reset();
    });
    const DbUtil::FileState state = afterStart(synced, met);
    release.join();
    EXPECT_EQ(state, DbUtil::FileState::Usable);
    EXPECT_EQ(LibraryFileNotice::text(state, QString::fromStdString(m_library)), QString());
    EXPECT_TRUE(tablesInStep());
}

TEST_F(LibraryStart, AHoldThatLastsIsToldAsBusyNotAsUnwritable)
{
    HeldLibrary held(m_library);
    syncWhileHeld(held);
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(300));
    const DbUtil::FileState state = afterStart(synced, met);
    EXPECT_EQ(state, DbUtil::FileState::Busy);
    EXPECT_TRUE(LibraryFileNotice::text(state, QString::fromStdString(m_library)).startsWith("游戏库文件正被其他程序占用"));
}

TEST_F(LibraryStart, AFileThatRefusesWritesIsToldAsUnwritable)
{
    LockedFile locked(m_library);
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    synced = DbUtil::init(&met);
    EXPECT_FALSE(synced);
    EXPECT_EQ(met, db::Fault::Unwritable);
    EXPECT_EQ(afterStart(synced, met), DbUtil::FileState::Unwritable);
}

} // namespace
