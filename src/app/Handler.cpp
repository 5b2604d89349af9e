#include "app/Handler.h"

#include "app/ThreadCheck.h"

#include <QCoreApplication>
#include <QThread>
#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

Q_DECLARE_METATYPE(std::function<void()>)

namespace {
std::atomic<Handler *> g_instance{nullptr};

std::mutex &handOffMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

Handler::Handler()
{
    TK_ASSERT_GUI_THREAD();
    qRegisterMetaType<std::function<void()>>();
    connect(this, &Handler::coming, this, &Handler::exec, Qt::QueuedConnection);
    g_instance.store(this);
}

Handler::~Handler()
{
    Handler *self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

Handler *Handler::instance()
{
    return g_instance.load();
}

void Handler::runInMain(std::function<void()> f)
{
    Handler *handler = g_instance.load();
    if (!handler) {
        SPDLOG_WARN("not initialized.");
        return;
    }
    handler->exec(std::move(f));
}

void Handler::exec(std::function<void()> f)
{
    if (!f)
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // A function queued from another thread was handed over under this mutex: taking it
        // orders what that thread did before the function runs, for ThreadSanitizer as well,
        // which does not see Qt's own lock on the posted calls.
        { std::lock_guard taken(handOffMutex()); }
        f();
        return;
    }
    std::lock_guard lock(handOffMutex());
    emit coming(std::move(f));
}
