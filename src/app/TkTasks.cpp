#include "app/TkTasks.h"

#include "app/PoolHandOff.h"
#include "app/TkUtil.h"
#include "platform/CrashHandler.h"
#include "platform/XInput.h"

#include <spdlog/spdlog.h>

namespace {
std::atomic<TkTasks *> g_instance{nullptr};
constexpr int kPollEvery = 10;
constexpr uint32_t kPads = 4;
} // namespace

TkTasks::TkTasks(std::chrono::milliseconds period) : m_period(period)
{
}

TkTasks::~TkTasks()
{
    stop();
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_running; });
}

TkTasks *TkTasks::create()
{
    TkTasks *existing = g_instance.load();
    if (existing)
        return existing;
    // Never deleted: the loop may run until the process ends.
    auto *tasks = new TkTasks;
    g_instance.store(tasks);
    return tasks;
}

TkTasks *TkTasks::instance()
{
    return g_instance.load();
}

void TkTasks::start()
{
    {
        std::lock_guard lock(m_mutex);
        // Cleared here, not when the loop begins: a stop that comes before the pool runs the
        // job must still end it.
        m_stop.store(false);
        if (m_running)
            return;
        m_running = true;
    }
    PoolHandOff::start(TkUtil::threadPool(), [this] { doWork(); });
}

void TkTasks::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
}

bool TkTasks::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void TkTasks::doWork()
{
    // Runs for the life of the program: a stack overflow here must still write the dump.
    platform::CrashHandler::protectThread();
    SPDLOG_DEBUG("doWork begin");
    for (int n = 0; !m_stop.load(); ++n) {
        if (n % kPollEvery == 0) {
            uint32_t mask = 0;
            int32_t count = 0;
            for (uint32_t i = 0; i < kPads && !m_stop.load(); ++i) {
                XINPUT_STATE state;
                if (XInputGetState(i, &state) == XINPUT_SUCCESS) {
                    mask |= 1u << i;
                    ++count;
                }
            }
            if (!m_stop.load() && mask != m_padMask) {
                m_padMask = mask;
                m_padCount.store(count);
                emit gamepadsChanged(count);
            }
        }
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, m_period, [this] { return m_stop.load(); });
    }
    SPDLOG_DEBUG("doWork end");
    // Notified under the lock: the destructor may free the object as soon as it can lock.
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_wake.notify_all();
}
