// The window's thread (this test's main thread, the application's) and another program's hold
// on the library file: its calls are refused as busy after a short wait, however many it makes
// in a row and also while a thread of this program waits the hold out; calls off that thread
// still wait; and nothing is refused once the hold is over.
#include <gtest/gtest.h>

#include "WindowThreadEnv.h"
#include "db/DbUtil.h"
#include "support/LibraryState.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using tenrik::test::WindowThreadTest;
using tenrik::test::heldGame;
using tenrik::test::HeldLibrary;

namespace {

// What the window's thread may wait for a hold in one turn of its event loop.
constexpr qint64 kTurnLimitMs = 500;

class WindowWait : public WindowThreadTest
{
protected:
    void SetUp() override
    {
        WindowThreadTest::SetUp();
        ASSERT_TRUE(DbUtil::replace(heldGame(1)).ok());
    }
};

// The calls a screen makes, each answering its result.
const std::vector<std::pair<const char *, std::function<db::Result()>>> &windowCalls()
{
    static const std::vector<std::pair<const char *, std::function<db::Result()>>> all = {
        {"getById", [] { db::Game g; return DbUtil::getById(int64_t{1}, g); }},
        {"getAll", [] { std::vector<db::Game> rows; return DbUtil::getAll(rows); }},
        {"replace", [] { return DbUtil::replace(heldGame(2)); }},
        {"remove", [] { return DbUtil::remove<db::Game>(1); }},
        {"queryPage", [] { std::vector<db::DownloadTask> rows; return DbUtil::queryPage(0, rows); }},
        {"getEmulatorByType", [] { db::Emulator e; return DbUtil::getEmulatorByType(125, e); }},
    };
    return all;
}

TEST_F(WindowWait, CallsInARowAreRefusedAsBusyWithinATurnsWaitAndWorkOnceTheHoldIsOver)
{
    {
        HeldLibrary held(dbPath);
        ASSERT_EQ(held.refused(), "");
        QElapsedTimer all;
        all.start();
        // Twice every call, as a page that asks again and again would.
        for (int round = 0; round < 2; ++round) {
            for (const auto &[name, call] : windowCalls()) {
                QElapsedTimer one;
                one.start();
                const db::Result answer = call();
                EXPECT_LT(one.elapsed(), kTurnLimitMs) << name;
                EXPECT_TRUE(answer.failed()) << name << ": " << answer.describe();
                EXPECT_EQ(answer.fault(), db::Fault::Busy) << name;
            }
        }
        EXPECT_LT(all.elapsed(), kTurnLimitMs);
        // A hold says nothing of the file: it is not taken for damage.
        EXPECT_EQ(DbUtil::fileState(), DbUtil::FileState::Usable);
    }
    // The hold is over: at once, with whatever is left of the wait, every call goes through.
    for (const auto &[name, call] : windowCalls()) {
        const db::Result answer = call();
        EXPECT_FALSE(answer.failed()) << name << ": " << answer.describe();
    }
    db::Game back;
    EXPECT_TRUE(DbUtil::getById(int64_t{2}, back).found());
    EXPECT_TRUE(DbUtil::getById(int64_t{1}, back).missing());
}

TEST_F(WindowWait, AShortHoldIsWaitedOutOnTheWindowsThread)
{
    auto held = std::make_unique<HeldLibrary>(dbPath);
    ASSERT_EQ(held->refused(), "");
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        held.reset();
    });
    const db::Result written = DbUtil::replace(heldGame(3));
    release.join();
    EXPECT_TRUE(written.ok()) << written.describe();
}

TEST_F(WindowWait, TheWindowIsNotHeldWhileAnotherThreadWaitsOutAHold)
{
    auto held = std::make_unique<HeldLibrary>(dbPath);
    ASSERT_EQ(held->refused(), "");
    std::atomic<bool> started{false};
    db::Result workerWrote = db::Result::ofMissing();
    // The download worker's write, which may wait the hold out.
    std::thread worker([&] {
        started = true;
        workerWrote = DbUtil::replace(heldGame(4));
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the worker holds the file's turn
    QElapsedTimer clock;
    clock.start();
    db::Game g;
    const db::Result read = DbUtil::getById(int64_t{1}, g);
    EXPECT_LT(clock.elapsed(), kTurnLimitMs);
    EXPECT_TRUE(read.failed()) << read.describe();
    EXPECT_EQ(read.fault(), db::Fault::Busy);
    // A second later the hold ends; the worker, which may wait, gets its write through.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    held.reset();
    worker.join();
    EXPECT_TRUE(workerWrote.ok()) << workerWrote.describe();
    EXPECT_TRUE(DbUtil::getById(int64_t{4}, g).found());
}

} // namespace
