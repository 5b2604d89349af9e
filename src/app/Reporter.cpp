/*
 * Keeps the installed sink as a shared pointer under a mutex; report logs warnings and errors,
 * then copies the pointer and calls the sink.
 */
#include "app/Reporter.h"

#include "app/ThreadCheck.h"
#include "common/QtFormat.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

namespace {

// Shared so that a report holds its sink even while setSink replaces it.
std::mutex g_mutex;
std::shared_ptr<const Reporter::Sink> g_sink;

std::shared_ptr<const Reporter::Sink> currentSink()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_sink;
}

} // namespace

void Reporter::setSink(Sink sink)
{
    TK_ASSERT_GUI_THREAD();
    // An empty function is stored as a null pointer, which is what hasSink and report test for.
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(next);
}

bool Reporter::hasSink()
{
    return currentSink() != nullptr;
}

void Reporter::report(Kind kind, const QString &text, QObject *context)
{
    if (kind == Kind::Warning)
        SPDLOG_WARN("{}", text);
    else if (kind == Kind::Error)
        SPDLOG_ERROR("{}", text);
    // The sink is called outside the lock, so it may itself report without deadlocking.
    if (const auto sink = currentSink())
        (*sink)(kind, text, context);
}
