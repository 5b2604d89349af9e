#include "app/BackgroundJob.h"

#include "app/PoolHandOff.h"
#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "platform/CrashHandler.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace BackgroundJob::detail {

Relay::Relay(QObject *owner)
    : m_owner(owner), m_link(std::make_shared<Link>())
{
    // Deliveries run on the owner's thread, so the relay lives there. On the main thread the
    // application object holds it: a relay whose job never reported (the program quit first)
    // goes with the application instead of leaking.
    QCoreApplication *app = QCoreApplication::instance();
    if (owner && owner->thread() != QThread::currentThread())
        moveToThread(owner->thread());
    else if (app && app->thread() == QThread::currentThread())
        setParent(app);
    m_link->relay = this;
}

Relay::~Relay()
{
    std::lock_guard lock(m_link->mutex);
    m_link->relay = nullptr;
}

void Relay::complete(const std::function<void(QObject *owner)> &fn)
{
    // The job posted this delivery while it held the link's mutex, after it made the result.
    // Taking the mutex here orders that before everything the owner's thread does with the
    // result, for ThreadSanitizer as well, which does not see Qt's own lock on the posted calls.
    { std::lock_guard taken(m_link->mutex); }
    // The relay is not the owner's child, so fn may destroy the owner (close a dialog, say).
    if (QObject *owner = m_owner.data())
        fn(owner);
    deleteLater();
}

bool deliver(const std::shared_ptr<Link> &link, std::function<void(QObject *owner)> fn)
{
    std::lock_guard lock(link->mutex);
    Relay *relay = link->relay;
    if (!relay)
        return false;
    // Posted to the relay: Qt drops the call unrun when the relay is destroyed first.
    QMetaObject::invokeMethod(relay, [relay, fn = std::move(fn)] { relay->complete(fn); }, Qt::QueuedConnection);
    return true;
}

void startOnPool(std::function<void()> job, int priority)
{
    PoolHandOff::start(
        TkUtil::threadPool(),
        [job = std::move(job)] {
            // A stack overflow in a job must still write the crash dump.
            platform::CrashHandler::protectThread();
            job();
        },
        priority);
}

bool runsInline()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() != app->thread();
}

void checkOwnerThread(const QObject *owner, const char *where)
{
    if (owner)
        TK_ASSERT_THREAD(owner->thread(), where);
}

} // namespace BackgroundJob::detail
