#pragma once
// Background work bound to an owner object. The work runs on the program's pool
// (TkUtil::threadPool, with the crash handler's stack for the thread); its result comes back on
// the owner's thread, and only while the owner lives: a page, dialog or window closed in the
// meantime receives nothing, and nothing touches it or a wait that is over.
//
//   // Fire and forget; `done` runs later on this (the owner's) thread, unless `this` is gone.
//   BackgroundJob::run(this, [id] { return DbUtil::loadSomething(id); },
//                      [this](Something value) { show(value); });
//
//   // Wait here while the window keeps handling events; empty when `this` was destroyed
//   // during the wait or the wait was left early (the application is quitting).
//   if (const auto value = BackgroundJob::wait(this, [id] { return fetch(id); }))
//       show(*value);
//
// The work must not touch the owner or any widget and must not throw; it gets copies of what
// it needs. A work returning void gives std::monostate. Call run and wait on the owner's thread.
// wait called anywhere but on the application's main thread (a pool thread above all) runs the
// work inline on the calling thread instead: a pool thread that waited for another pool thread
// could wait forever when the pool is full.
#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace BackgroundJob {

template <class Work>
using ResultOf = std::conditional_t<std::is_void_v<std::invoke_result_t<Work &>>, std::monostate,
                                    std::invoke_result_t<Work &>>;

namespace detail {

class Relay;

// What a pool job holds of its relay: cleared (under the lock) when the relay goes, so a late
// job never posts to a destroyed object.
struct Link
{
    std::mutex mutex;
    Relay *relay = nullptr;
};

// Lives on the owner's thread, apart from the owner (so a delivery may destroy the owner), and
// runs one delivery there while the owner lives, then removes itself. A child of the
// application object when it lives on the main thread, so none outlives the application.
class Relay : public QObject
{
public:
    explicit Relay(QObject *owner);
    ~Relay() override;
    const std::shared_ptr<Link> &link() const { return m_link; }
    // The owner's thread: runs fn with the owner when it still lives, then deletes the relay.
    void complete(const std::function<void(QObject *owner)> &fn);

private:
    QPointer<QObject> m_owner;
    std::shared_ptr<Link> m_link;
};

// Any thread: queues fn to the relay's thread; false (and fn dropped) when the relay is gone.
bool deliver(const std::shared_ptr<Link> &link, std::function<void(QObject *owner)> fn);
// Queues the job on the program's pool.
void startOnPool(std::function<void()> job, int priority);
// True where wait must run its work inline: off the application's main thread, or without an
// application.
bool runsInline();
// Debug builds: the call is on the owner's thread.
void checkOwnerThread(const QObject *owner, const char *where);

template <class Work>
ResultOf<Work> invoke(Work &work)
{
    if constexpr (std::is_void_v<std::invoke_result_t<Work &>>) {
        work();
        return std::monostate{};
    } else {
        return work();
    }
}

} // namespace detail

// Queues work on the pool and returns at once; done(result) runs on the owner's thread after
// the work, unless the owner was destroyed first (the result is then dropped). The owner is
// required (without one nothing is delivered).
template <class Work, class Done>
void run(QObject *owner, Work work, Done done, int priority = 0)
{
    detail::checkOwnerThread(owner, "BackgroundJob::run");
    auto *relay = new detail::Relay(owner);
    auto job = [link = relay->link(), work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<ResultOf<Work>>(detail::invoke(work));
        detail::deliver(link, [result, done](QObject *) mutable { done(std::move(*result)); });
    };
    detail::startOnPool(std::function<void()>(std::move(job)), priority);
}

// Runs work on the pool while the calling thread waits in a local event loop (its events keep
// being handled; nested waits return inside out). The result, or empty when the owner was
// destroyed during the wait or the loop was left before the result came (a late result is
// dropped). owner may be null: then only the end of the wait itself matters.
template <class Work>
std::optional<ResultOf<Work>> wait(QObject *owner, Work work, int priority = 0)
{
    if (detail::runsInline())
        return detail::invoke(work);
    detail::checkOwnerThread(owner, "BackgroundJob::wait");

    // Both live in this frame; the delivery below touches them only while the loop exists,
    // that is while this call has not returned.
    std::optional<ResultOf<Work>> result;
    QEventLoop loop;
    bool ownerGone = false;
    if (owner) {
        QObject::connect(owner, &QObject::destroyed, &loop, [&loop, &ownerGone] {
            ownerGone = true;
            loop.quit();
        });
    }
    // The relay's owner is the loop: a result arriving after the wait is over finds it gone.
    auto *relay = new detail::Relay(&loop);
    auto job = [link = relay->link(), work = std::move(work), slot = &result, target = &loop]() mutable {
        auto value = std::make_shared<ResultOf<Work>>(detail::invoke(work));
        detail::deliver(link, [value, slot, target](QObject *) mutable {
            slot->emplace(std::move(*value));
            target->quit();
        });
    };
    detail::startOnPool(std::function<void()>(std::move(job)), priority);
    loop.exec();
    if (ownerGone)
        return std::nullopt;
    return result;
}

} // namespace BackgroundJob
