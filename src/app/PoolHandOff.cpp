/*
 * Routes each job start and each pool wait through one process-wide mutex, locked and released
 * around the hand-offs only.
 */
#include "app/PoolHandOff.h"

#include <QThreadPool>

#include <mutex>

namespace {

std::mutex &handOff()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void PoolHandOff::start(QThreadPool *pool, std::function<void()> job, int priority)
{
    std::lock_guard lock(handOff());
    pool->start(
        [job = std::move(job)]() mutable {
            { std::lock_guard taken(handOff()); }
            job();
            job = nullptr; // its captures go before the job counts as done
            { std::lock_guard done(handOff()); }
        },
        priority);
}

bool PoolHandOff::waitForDone(QThreadPool *pool, int msecs)
{
    const bool done = pool->waitForDone(msecs);
    { std::lock_guard taken(handOff()); }
    return done;
}
