#pragma once
// Writes a dump file when the program crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and
// lets the signal end the process as usual. The handlers run on an alternate stack (so a stack
// overflow is caught too, on the installing thread and on every thread that called
// protectThread) and use only async-signal-safe calls: the
// dump (header, registers, backtrace, memory map) is written with plain writes, and the lines
// "crashed!" and "CreateFile fail!" go straight to the log file, without any lock.
// Configure and install from one thread at start-up; the handler then runs on the crashing one.
#include <string>

namespace platform {

class CrashHandler
{
public:
    CrashHandler() = delete;

    // The dump file, truncated by each crash. Set before install.
    static void setDumpPath(const std::string &path);
    // The log the crash lines are appended to (opened at the crash, so a rotated log is
    // followed). Empty: the standard error stream.
    static void setLogPath(const std::string &path);
    // Installs the handlers and gives the calling thread its alternate stack; false when a
    // handler or the stack cannot be set up.
    static bool install();
    // Gives the calling thread an alternate stack of its own, unless it has one, so a stack
    // overflow on it still writes the dump; freed when the thread ends. Threads the program
    // starts (pool jobs) call it first; cheap when the thread already has one. False when no
    // stack could be set up.
    static bool protectThread();
};

} // namespace platform
