#pragma once
// Fixture of the tests of the window's thread (the test's main thread, the application's) and
// another program's hold on the library: a sound library file, work off the window's thread
// waiting a hold out as in the program, and the window's allowance for holds back in full
// after each test.
#include "DbTestEnv.h"
#include "db/DbUtil.h"

#include <chrono>
#include <thread>

namespace tenrik::test {

class WindowThreadTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(DbUtil::init());
        ASSERT_EQ(DbUtil::checkFile(), DbUtil::FileState::Usable);
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
    }
    void TearDown() override
    {
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
        // The allowance comes back at a quarter of the time passing.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        DbTest::TearDown();
    }
};

// A game row to store while the file is held.
inline db::Game heldGame(int64_t id)
{
    db::Game g;
    g.id = id;
    g.name = "游戏";
    g.filenames = {"rom.nes"};
    g.installed = true;
    return g;
}

} // namespace tenrik::test
