#pragma once
// A change to the library made on the window's thread that met another program's hold on the
// file: tried again on that thread while the hold lasts, as long as work off the window's thread
// would wait for it, so that the window keeps answering meanwhile and a short hold (a backup, a
// second program reading the file) does not lose the change. GUI thread.
#include "db/Result.h"

#include <functional>

class QObject;

namespace HoldRetry {

// Runs attempt now and, while it fails as busy, again every fifth of a second, for as long as
// the library's calls off the window's thread wait for a hold; then done(its last answer).
// Nothing runs once `context` is gone.
void run(QObject *context, std::function<db::Result()> attempt, std::function<void(const db::Result &)> done);

} // namespace HoldRetry
