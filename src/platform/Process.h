#pragma once
// A started program and what can be asked of it: a wait with or without a time limit, its exit
// code and its termination. It stands where a Windows process handle stands; copies share the one
// process. The process is held through a pidfd, so a process id reused by the system is never
// signalled. Thread affinity: any thread; one process may be waited for and terminated from
// different threads at once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Process
{
public:
    enum class WaitResult { Ended, Timeout, Failed };

    Process() = default;

    // Starts `file` in `workDir` (empty: the current folder) with `parameters` split by the
    // Windows command-line rules. A relative `file` is looked up in `workDir`, then on PATH;
    // backslashes count as separators. A Windows executable is run through Wine when Wine is
    // installed. On failure the result is empty and the log says why.
    static Process start(const std::wstring &file, const std::wstring &parameters,
                         const std::wstring &workDir);
    // The same with UTF-8 texts and the arguments already split.
    static Process start(const std::string &file, const std::vector<std::string> &args,
                         const std::string &workDir);
    // Starts a program that outlives this one and is never waited for (own session).
    static bool startDetached(const std::string &file, const std::vector<std::string> &args,
                              const std::string &workDir);

    // The bare start beneath the others: `program` (a path) with `argv` as given (argv[0]
    // included), no lookup and no Wine. An empty `environment` passes this process's own;
    // otherwise it is the child's whole environment ("NAME=value" entries).
    struct Spawn
    {
        std::string program;
        std::vector<std::string> argv;
        std::string workDir;
        std::vector<std::string> environment;
        bool detached = false; // own session, outlives this program
        // The child's standard input and output when not -1 (this process keeps its own copies).
        int stdinFd = -1;
        int stdoutFd = -1;
        // When not empty, what the child writes to its standard error, and to its standard
        // output unless stdoutFd is given, goes into this program's log under this name
        // (ChildOutputLog) instead of this program's terminal.
        std::string logOutputAs = {};
    };
    static Process spawn(const Spawn &spec);

    // Why the last start on the calling thread failed, as a short lower-case text ("cannot start
    // x.exe: it is a windows program and wine is not installed"); empty after a success.
    static std::string lastError();
    static void setLastError(std::string text);

    bool valid() const { return d != nullptr; }
    explicit operator bool() const { return valid(); }
    int pid() const;

    // timeoutMs < 0 waits without a limit. An empty process answers Failed.
    WaitResult wait(int timeoutMs = -1) const;
    // The exit code once the process has ended (128 + signal number when a signal ended it, the
    // code given to terminate when that ended it); empty while it runs.
    std::optional<uint32_t> exitCode() const;
    // Ends the process at once (SIGKILL); its exit code reads as `code`. False when it had
    // already ended or cannot be signalled.
    bool terminate(uint32_t code) const;

    // True when the file starts with the MZ header and a PE signature.
    static bool isWindowsExecutable(const std::string &path);
    // The full path of an executable found on PATH; empty when there is none.
    static std::string findInPath(const std::string &name);

private:
    struct State;
    explicit Process(std::shared_ptr<State> state) : d(std::move(state)) {}
    std::shared_ptr<State> d;
};

} // namespace platform
