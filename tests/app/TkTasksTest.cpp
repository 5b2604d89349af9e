#include <gtest/gtest.h>

#include "app/TkTasks.h"
#include "platform/XInput.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Pads that answer are the bits of a mask the test changes at will.
class FakePads : public platform::XInputBackend
{
public:
    FakePads() { platform::setXInputBackend(this); }
    ~FakePads() override { platform::setXInputBackend(nullptr); }

    std::atomic<uint32_t> mask{0};
    std::atomic<int> queries{0};

    uint32_t getState(uint32_t userIndex, XINPUT_STATE *) override
    {
        ++queries;
        return mask.load() & (1u << userIndex) ? XINPUT_SUCCESS : XINPUT_NOT_CONNECTED;
    }
    uint32_t setState(uint32_t, XINPUT_VIBRATION *) override { return XINPUT_NOT_CONNECTED; }
};

// The counts the loop reported, taken on its own thread.
class Reports
{
public:
    explicit Reports(TkTasks &tasks)
    {
        QObject::connect(&tasks, &TkTasks::gamepadsChanged, &tasks, [this](int num) {
            std::lock_guard lock(m_mutex);
            m_values.push_back(num);
        }, Qt::DirectConnection);
    }
    std::vector<int> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    bool waitForCount(size_t n) const
    {
        QElapsedTimer timer;
        timer.start();
        while (values().size() < n && timer.elapsed() < 5000)
            QThread::msleep(5);
        return values().size() >= n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_values;
};

bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 15000)
        QThread::msleep(5);
    return condition();
}

} // namespace

TEST(TkTasks, ReportsTheNumberOfPadsWhenTheirSetChanges)
{
    FakePads pads;
    TkTasks tasks(2ms);
    Reports reports(tasks);
    pads.mask = 0b0011;
    tasks.start();

    // Two pads at start: reported at the first poll.
    ASSERT_TRUE(reports.waitForCount(1));
    EXPECT_EQ(reports.values()[0], 2);
    EXPECT_EQ(tasks.padCount(), 2);

    // One pad unplugged.
    pads.mask = 0b0001;
    ASSERT_TRUE(reports.waitForCount(2));
    EXPECT_EQ(reports.values()[1], 1);

    // The one pad moves from index 0 to index 1: same count, still a change.
    pads.mask = 0b0010;
    ASSERT_TRUE(reports.waitForCount(3));
    EXPECT_EQ(reports.values()[2], 1);

    pads.mask = 0;
    ASSERT_TRUE(reports.waitForCount(4));
    EXPECT_EQ(reports.values()[3], 0);
    EXPECT_EQ(tasks.padCount(), 0);
}

TEST(TkTasks, NoPadsAtStartIsNoChange)
{
    FakePads pads;
    TkTasks tasks(1ms);
    Reports reports(tasks);
    tasks.start();
    // Several polls of four pads each.
    ASSERT_TRUE(waitUntil([&] { return pads.queries.load() >= 4 * 5; }));
    EXPECT_TRUE(reports.values().empty());
    EXPECT_EQ(tasks.padCount(), 0);
}

TEST(TkTasks, StopEndsTheLoopAndAStopRightAfterStartIsNotLost)
{
    FakePads pads;
    // A long period: the loop can only end this quickly when the stop wakes it.
    TkTasks tasks(std::chrono::milliseconds(60000));
    tasks.start();
    EXPECT_FALSE(tasks.stopped());
    tasks.stop();
    EXPECT_TRUE(tasks.stopped());
    EXPECT_TRUE(waitUntil([&] { return !tasks.running(); }));

    // A later start clears the flag and runs the loop again.
    tasks.start();
    EXPECT_FALSE(tasks.stopped());
    EXPECT_TRUE(waitUntil([&] { return pads.queries.load() > 0; }));
    EXPECT_TRUE(tasks.running());
    tasks.stop();
    EXPECT_TRUE(waitUntil([&] { return !tasks.running(); }));
}

TEST(TkTasks, DestructionStopsAndWaitsForTheLoop)
{
    FakePads pads;
    auto tasks = std::make_unique<TkTasks>(std::chrono::milliseconds(60000));
    tasks->start();
    ASSERT_TRUE(waitUntil([&] { return pads.queries.load() > 0; }));
    tasks.reset(); // must return (and leave no loop running on freed memory)
    SUCCEED();
}

TEST(TkTasks, SingletonIsCreatedOnce)
{
    EXPECT_EQ(TkTasks::instance(), nullptr);
    TkTasks *tasks = TkTasks::create();
    EXPECT_EQ(TkTasks::create(), tasks);
    EXPECT_EQ(TkTasks::instance(), tasks);
    EXPECT_FALSE(tasks->stopped());
    EXPECT_EQ(tasks->padCount(), 0);
}
