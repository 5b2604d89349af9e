/*
 * Tests BackgroundJob's two entry points with a real Qt event loop on the test thread. run hands a
 * pool result to a done callback on the owner's thread, and wait spins a local loop until the
 * result returns. Jobs that must outlive an owner or a loop are held at a Gate that the test opens
 * later. Each test that leaves pool work behind ends with drainPool, so no job touches the locals
 * of a test that has already finished.
 */
#include <gtest/gtest.h>

#include "app/BackgroundJob.h"
#include "app/PoolHandOff.h"
#include "app/TkUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Processes events in slices of up to 20 ms until the condition holds or timeoutMs passes. It then
// checks once more, so a condition that became true during the last slice still counts; it returns
// false only on timeout.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A gate a job waits at until the test opens it.
class Gate
{
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Blocks the calling pool thread until open has been called; the predicate lets a call made
    // after open return at once and also covers spurious wakeups.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Waits up to 20 s for every pool job to end, then processes this thread's events twice, so
// deliveries queued by those jobs are handled before the test's locals are destroyed.
void drainPool()
{
    ASSERT_TRUE(PoolHandOff::waitForDone(TkUtil::threadPool(), 20000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(BackgroundJobTest, RunDeliversTheResultOnTheOwnersThread)
{
    QObject owner;
    std::thread::id workThread;
    QThread *doneThread = nullptr;
    int received = 0;
    BackgroundJob::run(
        &owner, [&workThread] {
            workThread = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            doneThread = QThread::currentThread();
            received = value;
        });
    ASSERT_TRUE(spinUntil([&] { return received != 0; }));
    EXPECT_EQ(received, 42);
    EXPECT_EQ(doneThread, QThread::currentThread());
    EXPECT_NE(workThread, std::this_thread::get_id()) << "the work ran on the pool";
    drainPool();
}

TEST(BackgroundJobTest, OwnerOnAThreadOfItsOwnGetsItThere)
{
    QThread worker;
    worker.start();
    // The owner lives on worker, so run is called from a lambda queued onto worker's thread, and
    // done must arrive there rather than on the test thread.
    auto *owner = new QObject;
    owner->moveToThread(&worker);
    std::atomic<QThread *> doneThread{nullptr};
    std::atomic<bool> done{false};
    QMetaObject::invokeMethod(owner, [owner, &doneThread, &done] {
        BackgroundJob::run(owner, [] { return std::string("x"); }, [&](const std::string &value) {
            doneThread = QThread::currentThread();
            done = value == "x";
        });
    });
    ASSERT_TRUE(spinUntil([&] { return done.load(); }));
    EXPECT_EQ(doneThread.load(), &worker);
    // Deletes the owner on its own thread and blocks until that is done, so it is gone before quit
    // stops worker's loop.
    QMetaObject::invokeMethod(owner, [owner] { delete owner; }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    drainPool();
}

TEST(BackgroundJobTest, OwnerDeletedWhileTheJobRunsReceivesNothing)
{
    auto owner = std::make_unique<QObject>();
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> finished{false};
    bool delivered = false;
    BackgroundJob::run(
        owner.get(), [gate, &finished] {
            gate->pass();
            finished = true;
            return 1;
        },
        [&delivered](int) { delivered = true; });
    // The owner is destroyed while the job is still held at the gate, so the done callback must be
    // dropped when the job finishes; the job itself still runs to its end.
    owner.reset();
    gate->open();
    drainPool();
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(delivered);
}

TEST(BackgroundJobTest, DoneMayDestroyItsOwner)
{
    auto *owner = new QObject;
    QPointer<QObject> watch(owner);
    // Done deletes the same owner it was delivered for; the test passes if the owner ends up
    // deleted without a crash.
    BackgroundJob::run(owner, [] {}, [owner](std::monostate) { delete owner; });
    ASSERT_TRUE(spinUntil([&] { return watch.isNull(); }));
    drainPool();
}

TEST(BackgroundJobTest, WaitKeepsEventsRunningAndReturnsTheResult)
{
    QObject owner;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    const auto result = BackgroundJob::wait(&owner, [] {
        QThread::msleep(300);
        return std::string("done");
    });
    timer.stop();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "done");
    // A 10 ms timer during a 300 ms job gives about 30 ticks while the loop runs; requiring more
    // than 3 is a loose bound that still tells a running loop from a blocked thread.
    EXPECT_GT(ticks, 3) << "a blocked thread would not have ticked";
    const auto nothing = BackgroundJob::wait(nullptr, [] {});
    EXPECT_TRUE(nothing.has_value());
}

TEST(BackgroundJobTest, OwnerDestroyedDuringTheWaitEndsItEmpty)
{
    auto *owner = new QObject;
    auto gate = std::make_shared<Gate>();
    // The owner dies 50 ms in while the job waits at the gate, so wait must return because the
    // owner was destroyed, not because the job finished.
    QTimer::singleShot(50, [owner] { delete owner; });
    const auto result = BackgroundJob::wait(owner, [gate] {
        gate->pass();
        return 7;
    });
    EXPECT_FALSE(result.has_value()) << "the wait ended with the owner, not with the job";
    gate->open();
    drainPool();
}

TEST(BackgroundJobTest, LoopLeftEarlyDropsTheLateResult)
{
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> finished{false};
    // Quitting the application leaves every running loop of this thread.
    QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
    const auto result = BackgroundJob::wait(nullptr, [gate, &finished] {
        gate->pass();
        finished = true;
        return std::make_unique<int>(5); // move-only results are fine
    });
    EXPECT_FALSE(result.has_value());
    // exec resets the quit state the exit left behind.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // The job was still held at the gate when wait returned empty; opening the gate lets it
    // finish, and its result is then discarded.
    gate->open();
    drainPool();
    EXPECT_TRUE(finished.load());
}

TEST(BackgroundJobTest, NestedWaitsReturnInsideOut)
{
    std::vector<std::string> order;
    // The timer fires inside the outer wait's loop and starts a longer inner wait. The outer wait
    // cannot return until the inner one has returned, so "inner" is recorded first even though the
    // outer job finishes after 100 ms.
    QTimer::singleShot(20, [&] {
        const auto inner = BackgroundJob::wait(nullptr, [] {
            QThread::msleep(400);
            return 2;
        });
        EXPECT_EQ(inner, std::optional<int>(2));
        order.push_back("inner");
    });
    const auto outer = BackgroundJob::wait(nullptr, [] {
        QThread::msleep(100);
        return 1;
    });
    order.push_back("outer");
    EXPECT_EQ(outer, std::optional<int>(1));
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST(BackgroundJobTest, WaitFromPoolThreadsRunsInlineEvenWhenThePoolIsFull)
{
    QThreadPool *pool = TkUtil::threadPool();
    const int threads = pool->maxThreadCount();
    std::atomic<int> inlineRuns{0};
    std::atomic<int> done{0};
    // One job per pool thread fills the pool. If a nested wait queued its work on the pool, it
    // would wait for a thread that never frees, so each nested wait must run its job inline on the
    // calling thread.
    for (int i = 0; i < threads; ++i) {
        PoolHandOff::start(pool, [&] {
            const auto caller = std::this_thread::get_id();
            const auto ran = BackgroundJob::wait(nullptr, [caller] { return std::this_thread::get_id() == caller; });
            if (ran && *ran)
                ++inlineRuns;
            ++done;
        });
    }
    ASSERT_TRUE(spinUntil([&] { return done.load() == threads; }));
    EXPECT_EQ(inlineRuns.load(), threads);
}
