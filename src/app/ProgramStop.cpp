/*
 * Keeps the stop request in one atomic flag and tells platform::SocketWatch to stop or resume
 * along with it.
 */
#include "app/ProgramStop.h"

#include "platform/SocketWatch.h"

#include <atomic>

namespace {
std::atomic<bool> g_requested{false};
} // namespace

void ProgramStop::request()
{
    g_requested.store(true);
    platform::SocketWatch::stopAll();
}

bool ProgramStop::requested()
{
    return g_requested.load();
}

void ProgramStop::reset()
{
    g_requested.store(false);
    platform::SocketWatch::resume();
}
