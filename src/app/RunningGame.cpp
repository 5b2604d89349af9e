/*
 * Keeps one process handle in a global behind a mutex; each method copies it in or out under the
 * lock and then works on the copy.
 */
#include "app/RunningGame.h"

#include <mutex>

namespace {
std::mutex g_mutex;
platform::Process g_process;
} // namespace

void RunningGame::set(const platform::Process &process)
{
    std::lock_guard lock(g_mutex);
    g_process = process;
}

void RunningGame::clear()
{
    std::lock_guard lock(g_mutex);
    g_process = platform::Process();
}

platform::Process RunningGame::get()
{
    std::lock_guard lock(g_mutex);
    return g_process;
}

bool RunningGame::isRunning()
{
    const platform::Process process = get();
    return process.valid() && !process.exitCode().has_value();
}

bool RunningGame::terminate(uint32_t exitCode)
{
    platform::Process process;
    {
        std::lock_guard lock(g_mutex);
        process = g_process;
        // Cleared in the same locked step, so of two concurrent callers only one gets the process;
        // the other finds no handle and returns false.
        g_process = platform::Process();
    }
    if (!process.valid())
        return false;
    process.terminate(exitCode);
    return true;
}
