/*
 * Tests Handler, which runs functions on the GUI thread. While no Handler exists, runInMain drops
 * the function and logs a warning. On the GUI thread it calls the function directly, and from a
 * pool thread it queues functions in order until the event loop delivers them. Handler::instance
 * points at the live Handler, so these tests rely on none existing at the start and on the scoped
 * one clearing it when destroyed.
 */
#include <gtest/gtest.h>

#include "app/Handler.h"
#include "app/PoolHandOff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// Runs the event loop until the condition holds or fifteen seconds have passed.
template <class F>
bool spinUntil(F condition)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass processes events for at most 20 ms so calls queued to this thread get delivered;
    // the condition is checked once more at the end, so success right at the deadline still
    // counts.
    while (!condition() && timer.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Captures what the default logger writes while it lives.
class LogCapture
{
public:
    // Swaps the process-wide default logger for one writing into m_out, and the destructor puts
    // the previous one back.
    LogCapture() : m_old(spdlog::default_logger())
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_out);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    }
    ~LogCapture() { spdlog::set_default_logger(m_old); }
    std::string text() const { return m_out.str(); }

private:
    std::ostringstream m_out;
    std::shared_ptr<spdlog::logger> m_old;
};

} // namespace

TEST(Handler, BeforeCreationFunctionsAreDroppedWithAWarning)
{
    // Relies on no Handler having been made yet in this process.
    ASSERT_EQ(Handler::instance(), nullptr);
    LogCapture log;
    bool ran = false;
    Handler::runInMain([&] { ran = true; });
    // Processing events shows the function was dropped, not merely queued for later.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_NE(log.text().find("not initialized."), std::string::npos);
}

TEST(Handler, OnTheGuiThreadTheFunctionRunsBeforeRunInMainReturns)
{
    Handler handler;
    EXPECT_EQ(Handler::instance(), &handler);
    bool ran = false;
    Handler::runInMain([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Handler, FromAPoolThreadFunctionsRunLaterOnTheGuiThreadInOrder)
{
    Handler handler;
    QThread *const gui = QThread::currentThread();
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> wrongThread{false};
    std::atomic<bool> returnedBeforeRun{false};
    std::atomic<int> queued{0};

    QThreadPool pool;
    PoolHandOff::start(&pool, [&] {
        for (int i = 0; i < 5; ++i) {
            Handler::runInMain([&, i] {
                if (QThread::currentThread() != gui)
                    wrongThread = true;
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
            ++queued;
        }
        // The GUI thread is blocked in waitForDone below, so nothing can have run yet.
        std::lock_guard lock(mutex);
        returnedBeforeRun = order.empty();
    });
    // waitForDone blocks the GUI thread without running its event loop, so the queued functions
    // stay pending until spinUntil below.
    PoolHandOff::waitForDone(&pool);
    EXPECT_EQ(queued.load(), 5);
    EXPECT_TRUE(returnedBeforeRun.load());

    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 5;
    }));
    EXPECT_FALSE(wrongThread.load());
    // Functions sent from one thread run in the order they were sent.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Handler, AfterTheHandlerIsGoneFunctionsAreDroppedAgain)
{
    {
        Handler handler;
    }
    // Destroying the Handler clears the instance pointer.
    EXPECT_EQ(Handler::instance(), nullptr);
    LogCapture log;
    bool ran = false;
    Handler::runInMain([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_NE(log.text().find("not initialized."), std::string::npos);
}
