/*
 * Runs a library change on the GUI thread and, while it reports Busy, schedules it again after a
 * short pause through a single-shot timer tied to the caller's context, until the storage's busy
 * timeout has passed. One shared Attempts record carries the callbacks, clock and patience across
 * those timer hops.
 */
#include "db/HoldRetry.h"

#include "db/DbUtil.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace HoldRetry {

namespace {

constexpr int kPauseMs = 200;

struct Attempts
{
    QPointer<QObject> context;
    std::function<db::Result()> attempt;
    std::function<void(const db::Result &)> done;
    QElapsedTimer clock;
    qint64 patienceMs = 0;
};

void next(const std::shared_ptr<Attempts> &attempts)
{
    // Checked again on every hop, so a context destroyed between attempts ends the chain without
    // calling done.
    if (!attempts->context)
        return;
    const db::Result result = attempts->attempt();
    if (result.failed() && result.fault() == db::Fault::Busy && attempts->clock.elapsed() < attempts->patienceMs) {
        // The lambda's copy of the shared_ptr keeps Attempts alive until the next try; only Busy
        // is retried, and any other failure or success reaches done at once.
        QTimer::singleShot(kPauseMs, attempts->context.data(), [attempts] { next(attempts); });
        return;
    }
    attempts->done(result);
}

} // namespace

void run(QObject *context, std::function<db::Result()> attempt, std::function<void(const db::Result &)> done)
{
    auto attempts = std::make_shared<Attempts>();
    attempts->context = context;
    attempts->attempt = std::move(attempt);
    attempts->done = std::move(done);
    attempts->patienceMs = DbUtil::storage().busyTimeout().count();
    attempts->clock.start();
    next(attempts);
}

} // namespace HoldRetry
