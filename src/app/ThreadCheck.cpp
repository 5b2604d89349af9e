/*
 * Compares the calling thread with the application's thread or a given one and, on a mismatch,
 * logs, flushes, prints to stderr and aborts.
 */
#include "app/ThreadCheck.h"

#include <QCoreApplication>
#include <QThread>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>

namespace threadcheck {

namespace {

[[noreturn]] void fail(const char *where, const char *expected)
{
    SPDLOG_CRITICAL("wrong thread. {} must run on {}", where, expected);
    // Flushed before abort, because abort ends the process without the logger's usual shutdown.
    if (auto logger = spdlog::default_logger())
        logger->flush();
    std::fprintf(stderr, "wrong thread. %s must run on %s\n", where, expected);
    std::abort();
}

} // namespace

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void requireGuiThread(const char *where)
{
    if (!onGuiThread())
        fail(where, "the GUI thread");
}

void requireThread(const QThread *thread, const char *where)
{
    // A null thread passes the check.
    if (thread && QThread::currentThread() != thread)
        fail(where, "its owner's thread");
}

} // namespace threadcheck
