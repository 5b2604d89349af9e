#include "web/ReplyDeadline.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/SocketWatch.h"

namespace {

struct DeadlineWatcher
{
    std::mutex mutex;
    std::condition_variable wake;
    std::multimap<ReplyDeadline::Clock::time_point, ReplyDeadline *> pending;
    bool running = false;
};

DeadlineWatcher &deadlineWatcher()
{
    // Never destroyed: its thread waits on it until the process ends.
    static auto *w = new DeadlineWatcher;
    return *w;
}

std::atomic<long long> &testLimitMs()
{
    static std::atomic<long long> ms{0};
    return ms;
}

std::chrono::milliseconds limitOr(std::chrono::milliseconds programs)
{
    const long long test = testLimitMs().load();
    return test > 0 ? std::chrono::milliseconds(test) : programs;
}

} // namespace

ReplyDeadline::ReplyDeadline(std::shared_ptr<platform::SocketWatch> watch, std::chrono::milliseconds limit)
    : m_watch(std::move(watch))
{
    DeadlineWatcher &w = deadlineWatcher();
    std::lock_guard lock(w.mutex);
    m_entry = w.pending.emplace(Clock::now() + limit, this);
    if (!w.running) {
        std::thread(&ReplyDeadline::watchAll).detach();
        w.running = true;
    }
    // The thread may be waiting for a later time than this one.
    if (m_entry == w.pending.begin())
        w.wake.notify_one();
}

ReplyDeadline::~ReplyDeadline()
{
    DeadlineWatcher &w = deadlineWatcher();
    std::lock_guard lock(w.mutex);
    if (!m_expired.load())
        w.pending.erase(m_entry);
}

void ReplyDeadline::watchAll()
{
    DeadlineWatcher &w = deadlineWatcher();
    std::unique_lock lock(w.mutex);
    for (;;) {
        if (w.pending.empty()) {
            w.wake.wait(lock);
            continue;
        }
        const auto first = w.pending.begin();
        // A copy: the entry may be erased while the lock is let go during the wait, and the
        // wait reads its time point again after waking.
        const Clock::time_point when = first->first;
        if (Clock::now() < when) {
            w.wake.wait_until(lock, when);
            continue;
        }
        // Under the lock: the request's deadline cannot end meanwhile.
        ReplyDeadline *due = first->second;
        w.pending.erase(first);
        due->m_expired = true;
        if (due->m_watch)
            due->m_watch->shutDown();
    }
}

std::chrono::milliseconds ReplyDeadline::replyLimit()
{
    return limitOr(std::chrono::seconds(30));
}

std::chrono::milliseconds ReplyDeadline::pictureLimit()
{
    return limitOr(std::chrono::seconds(60));
}

std::chrono::milliseconds ReplyDeadline::probeLimit()
{
    return limitOr(std::chrono::seconds(30));
}

void ReplyDeadline::setLimitForTests(std::chrono::milliseconds limit)
{
    testLimitMs() = limit.count();
}
