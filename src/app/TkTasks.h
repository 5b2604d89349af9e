#pragma once
// The background task loop: a job on the program's pool that wakes every period (200 ms) and on
// every tenth wake-up asks which XInput pads 0 to 3 answer, emitting gamepadsChanged (from the
// pool thread) when that set changes. One process-wide instance, created by TkUtil::initEnv,
// started by the main window, stopped by the shutdown. start/stop: any thread.
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TkTasks : public QObject
{
    Q_OBJECT
public:
    // The period is a test seam; the program uses 200 ms.
    explicit TkTasks(std::chrono::milliseconds period = std::chrono::milliseconds(200));
    // Stops the loop and waits for it to leave, so the pool never runs on a dead object.
    ~TkTasks() override;

    // Creates the process-wide instance (once) and answers it.
    static TkTasks *create();
    // The process-wide instance; null before create.
    static TkTasks *instance();

    // Clears the stop flag and queues the loop on the program's pool (priority 0); nothing more
    // when the loop already runs.
    void start();
    // Asks the loop to end; it leaves within one pad poll.
    void stop();
    bool stopped() const { return m_stop.load(); }
    bool running() const;

    // The loop itself; returns when the stop flag is set.
    void doWork();

    // Pads connected at the last report.
    int32_t padCount() const { return m_padCount.load(); }

signals:
    void gamepadsChanged(int num);

private:
    const std::chrono::milliseconds m_period;
    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_padCount{0};
    // Bit i set when pad i answered at the last report; written by the loop only.
    uint32_t m_padMask = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
};
