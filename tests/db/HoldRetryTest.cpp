// A change made on the window's thread while another program holds the library: tried again
// until the hold ends, with the window answering meanwhile, and told as refused only once the
// hold outlasts what work off the window's thread would wait.
#include <gtest/gtest.h>

#include "WindowThreadEnv.h"
#include "db/DbUtil.h"
#include "db/HoldRetry.h"
#include "support/LibraryState.h"
#include "support/StallMeter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using tenrik::test::WindowThreadTest;
using tenrik::test::heldGame;
using tenrik::test::HeldLibrary;
using tenrik::test::StallMeter;

namespace {

class HoldRetryTest : public WindowThreadTest
{
protected:
    void SetUp() override
    {
        WindowThreadTest::SetUp();
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(2000));
    }

    // Writes the row through HoldRetry while the file is held for `holdMs`; the answer given
    // to done, and how many attempts were made.
    std::optional<db::Result> writeDuringHold(int holdMs, int *attempts)
    {
        auto held = std::make_shared<HeldLibrary>(dbPath);
        EXPECT_EQ(held->refused(), "");
        QObject context;
        QTimer::singleShot(holdMs, &context, [&held] { held.reset(); });
        std::optional<db::Result> answer;
        QEventLoop loop;
        StallMeter stalls;
        stalls.start();
        HoldRetry::run(
            &context,
            [attempts] {
                ++*attempts;
                return DbUtil::replace(heldGame(1));
            },
            [&](const db::Result &result) {
                answer = result;
                loop.quit();
            });
        if (!answer) {
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_LT(stalls.stop(), 500) << "the window did not answer while the change was tried again";
        held.reset();
        return answer;
    }
};

TEST_F(HoldRetryTest, AChangeMetByAShortHoldIsMadeOnceItEnds)
{
    int attempts = 0;
    const std::optional<db::Result> answer = writeDuringHold(900, &attempts);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok()) << answer->describe();
    EXPECT_GT(attempts, 1);
    db::Game back;
    EXPECT_TRUE(DbUtil::getById(int64_t{1}, back).found());
}

TEST_F(HoldRetryTest, AHoldLongerThanTheWaitOffTheWindowsThreadIsToldAsBusy)
{
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(600));
    int attempts = 0;
    const std::optional<db::Result> answer = writeDuringHold(3000, &attempts);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->failed());
    EXPECT_EQ(answer->fault(), db::Fault::Busy);
    db::Game back;
    EXPECT_TRUE(DbUtil::getById(int64_t{1}, back).missing());
}

TEST_F(HoldRetryTest, AnAnswerOtherThanBusyIsGivenAtOnce)
{
    int attempts = 0;
    std::optional<db::Result> answer;
    QObject context;
    HoldRetry::run(
        &context,
        [&attempts] {
            ++attempts;
            return db::Result::ofFailure(db::Fault::Unwritable);
        },
        [&answer](const db::Result &result) { answer = result; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->fault(), db::Fault::Unwritable);
    EXPECT_EQ(attempts, 1);
}

} // namespace
