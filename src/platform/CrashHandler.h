#pragma once
// Writes a dump file when the program crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and
// lets the signal end the process as usual. The handlers run on an alternate stack (so a stack
// overflow of the installing thread is caught too) and use only async-signal-safe calls: the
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
    // Installs the handlers; false when a handler cannot be installed.
    static bool install();
};

} // namespace platform
