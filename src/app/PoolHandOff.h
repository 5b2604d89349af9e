#pragma once
// Work handed to a Qt thread pool, and the wait for it, in a way ThreadSanitizer can follow.
// Qt queues a job and reports the pool idle under locks of its own library, which is not
// instrumented, so the sanitizer would take what a job reads of the starting thread's writes,
// and what a waiter reads of a finished job's writes, for races. Here both hand-offs also pass
// a mutex of ours: the starting thread holds it while it gives the job to Qt and the job takes
// it before it runs; the job takes it again once it and its captures are done, and the waiter
// takes it after the pool's own wait. The order Qt gives is then one the sanitizer sees as
// well. The mutex is held for the hand-offs only. Any thread.
#include <functional>

class QThreadPool;

namespace PoolHandOff {

void start(QThreadPool *pool, std::function<void()> job, int priority = 0);
// QThreadPool::waitForDone (msecs < 0: no limit); true when every job has ended.
bool waitForDone(QThreadPool *pool, int msecs = -1);

} // namespace PoolHandOff
