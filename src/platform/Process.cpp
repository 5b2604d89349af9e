/*
 * Starts programs and tracks them through a State shared by every copy of a Process. start turns
 * backslashes into slashes, finds the file in the working folder or on PATH, hands PE executables
 * to Wine and spawns the rest through spawnRaw and posix_spawn. spawn then opens a pidfd to the
 * child and wraps it in State. wait polls that pidfd, and exitCode and terminate take State's
 * mutex, with reapLocked collecting the exit status just once. The text of the last failure is
 * kept per thread, and a State dropped unreaped leaves a detached thread to collect the child.
 */
#include "platform/Process.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include "platform/Pidfd.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/ChildOutputLog.h"
#include "platform/CommandLine.h"
#include "platform/TextConversion.h"
#include "platform/Wine.h"

// The child's environment when Spawn::environment is empty.
extern char **environ;

namespace platform {

struct Process::State
{
    pid_t pid = -1;
    int pidfd = -1;
    // Guards reaped, code and terminatedWith, which wait, exitCode, terminate and reapLocked read
    // and change from any thread.
    std::mutex mutex;
    bool reaped = false;
    // Ended and collected before it could be watched (the kernel collects children at once
    // while SIGCHLD is ignored): it ran, its exit status is gone.
    bool gone = false;
    // Meaningful only once reaped is true.
    uint32_t code = 0;
    // Set by the first successful terminate; later calls keep the first code.
    std::optional<uint32_t> terminatedWith;

    // Collects the exit status once the pidfd reports the end; the mutex is held.
    bool reapLocked()
    {
        if (reaped)
            return true;
        siginfo_t info{};
        // WNOHANG returns at once; si_pid 0 then means the child has not ended yet. A negative
        // pidfd (the gone case) makes waitid fail, so nothing is ever reaped.
        if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
                   WEXITED | WNOHANG) != 0)
            return false;
        if (info.si_pid == 0)
            return false; // still running
        reaped = true;
        // The terminate code wins only when a signal ended the child. If it exited on its own
        // before the kill landed, its own status stands. Without terminate, SIGTERM (15) gives 128
        // + 15 = 143.
        if (terminatedWith && info.si_code != CLD_EXITED)
            code = *terminatedWith;
        else if (info.si_code == CLD_EXITED)
            code = static_cast<uint32_t>(info.si_status);
        else
            code = 128u + static_cast<uint32_t>(info.si_status);
        return true;
    }

    // Runs when the last Process copy sharing this State goes away.
    ~State()
    {
        if (pidfd < 0)
            return;
        if (!reaped) {
            // Nobody waits any more: let a small thread collect the exit so no zombie is left.
            const int fd = pidfd;
            // The thread owns the copied fd: it blocks until the child ends, collects it and
            // closes the fd.
            std::thread([fd] {
                pollfd p{fd, POLLIN, 0};
                while (poll(&p, 1, -1) < 0 && errno == EINTR) {
                }
                siginfo_t info{};
                waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &info, WEXITED);
                close(fd);
            }).detach();
            return;
        }
        close(pidfd);
    }
};

namespace {

// Lets Windows-style paths work: "bin\\x.exe" becomes "bin/x.exe".
std::string slashes(std::string path)
{
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

bool isRegularFile(const std::string &path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where the program file is: relative names belong to the working folder; a bare name not found
// there is searched on PATH, as the Windows shell does.
std::string resolve(const std::string &file, const std::string &workDir)
{
    // An empty name stays empty, which start reports as a failure.
    if (file.empty())
        return {};
    if (file.front() == '/')
        return file;
    const std::string inDir = workDir.empty() ? file : workDir + "/" + file;
    if (isRegularFile(inDir))
        return inDir;
    // Only a bare name is searched on PATH; "sub/x" is looked for in the working folder only.
    if (file.find('/') == std::string::npos) {
        std::string found = Process::findInPath(file);
        if (!found.empty())
            return found;
    }
    // Nothing was found, so the working-folder path is returned and the spawn error names it.
    return inDir;
}

// Per thread, so starts on different threads don't overwrite each other's reasons.
thread_local std::string t_lastError;

// Starts the program; the errno of the failure, or 0.
int spawnRaw(const Process::Spawn &spec, pid_t *pid)
{
    // Without arguments the program path becomes argv[0].
    std::vector<std::string> argvStore = spec.argv;
    if (argvStore.empty())
        argvStore.push_back(spec.program);
    std::vector<char *> argv;
    for (std::string &a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Copies give writable char buffers for the char* arrays posix_spawn takes.
    std::vector<std::string> envStore = spec.environment;
    std::vector<char *> envp;
    for (std::string &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The pipe that carries the child's output into the log; both ends close on exec, the
    // child's copies made by dup2 stay open.
    int output[2] = {-1, -1};
    if (!spec.logOutputAs.empty() && pipe2(output, O_CLOEXEC) != 0)
        return errno;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!spec.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, spec.workDir.c_str());
    // stdout goes to stdoutFd when given, else to the log pipe; stderr goes to the pipe whenever
    // logging is asked for.
    if (spec.stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, spec.stdinFd, STDIN_FILENO);
    if (spec.stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, spec.stdoutFd, STDOUT_FILENO);
    else if (output[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (output[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and nothing blocked, whatever the threads of
    // this process have set up.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Resets every signal to its default in the child, so an ignored SIGCHLD or SIGPIPE here is
    // not inherited.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (spec.detached)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    // posix_spawn returns the error number itself rather than setting errno.
    const int rc = posix_spawn(pid, spec.program.c_str(), &actions, &attr, argv.data(),
                               spec.environment.empty() ? environ : envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (output[1] >= 0) {
        // The parent drops its write end so the reader sees end-of-file once the child and its
        // copies close theirs. The read end is handed to ChildOutputLog only when the spawn
        // succeeded.
        close(output[1]);
        if (rc == 0)
            ChildOutputLog::follow(output[0], spec.logOutputAs);
        else
            close(output[0]);
    }
    return rc;
}

} // namespace

Process Process::start(const std::wstring &file, const std::wstring &parameters,
                       const std::wstring &workDir)
{
    std::vector<std::string> args;
    // Parameters are split by the Windows command-line rules, then each argument is converted to
    // UTF-8.
    for (const std::wstring &a : CommandLine::split(parameters))
        args.push_back(TextConversion::utf8(a));
    return start(TextConversion::utf8(file), args, TextConversion::utf8(workDir));
}

Process Process::start(const std::string &file, const std::vector<std::string> &args,
                       const std::string &workDir)
{
    const std::string dir = slashes(workDir);
    const std::string path = resolve(slashes(file), dir);
    if (path.empty()) {
        setLastError("cannot start a program without a name");
        SPDLOG_ERROR("cannot start a program without a name");
        return {};
    }
    // A PE file is run through Wine instead of being executed directly.
    if (isWindowsExecutable(path))
        return Wine::start(path, args, dir);
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    // No environment of its own (this process's is passed) and not detached.
    return spawn({path, argv, dir, {}, false});
}

Process Process::spawn(const Spawn &spec)
{
    pid_t pid = -1;
    if (const int rc = spawnRaw(spec, &pid); rc != 0) {
        setLastError("cannot start " + spec.program + ": " + std::strerror(rc));
        SPDLOG_ERROR("cannot start {}: {}", spec.program, std::strerror(rc));
        return {};
    }
    setLastError({});
    // A detached start always yields an empty Process, so startDetached judges success by
    // lastError instead.
    if (spec.detached) {
        // Nobody waits for it: collect it should it end while we still run.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return {};
    }
    auto state = std::make_shared<State>();
    state->pid = pid;
    // Only we reap the child, so its id is still ours here, unless the kernel collected it
    // on its own: SIGCHLD ignored, and the program already ended.
    state->pidfd = pidfd::open(pid);
    if (state->pidfd < 0 && errno == ESRCH) {
        SPDLOG_INFO("process {} ended before it could be watched", pid);
        state->gone = true;
        return Process(std::move(state));
    }
    // The child can't be watched: it is killed and collected at once so no untracked process is
    // left.
    if (state->pidfd < 0) {
        SPDLOG_ERROR("cannot watch process {}: {}", pid, std::strerror(errno));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        state->pid = -1;
        return {};
    }
    // Keeps the pidfd out of programs started later.
    fcntl(state->pidfd, F_SETFD, FD_CLOEXEC);
    return Process(std::move(state));
}

bool Process::startDetached(const std::string &file, const std::vector<std::string> &args,
                            const std::string &workDir)
{
    const std::string dir = slashes(workDir);
    const std::string path = resolve(slashes(file), dir);
    if (path.empty()) {
        setLastError("cannot start a program without a name");
        return false;
    }
    if (isWindowsExecutable(path))
        return Wine::startDetached(path, args, dir);
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    spawn({path, argv, dir, {}, true});
    // The returned Process is empty either way; spawn cleared lastError on success.
    return lastError().empty();
}

std::string Process::lastError()
{
    return t_lastError;
}

void Process::setLastError(std::string text)
{
    t_lastError = std::move(text);
}

int Process::pid() const
{
    return d ? d->pid : -1;
}

Process::WaitResult Process::wait(int timeoutMs) const
{
    if (!d)
        return WaitResult::Failed;
    {
        std::lock_guard lock(d->mutex);
        // Already collected by an earlier wait or exitCode.
        if (d->reaped)
            return WaitResult::Ended;
    }
    // As for a program the kernel collected while we watched it: ended, nothing to read.
    if (d->gone)
        return WaitResult::Failed;
    pollfd p{d->pidfd, POLLIN, 0};
    int rc;
    // A negative limit polls without end, retrying after signal interruptions.
    if (timeoutMs < 0) {
        while ((rc = poll(&p, 1, -1)) < 0 && errno == EINTR) {
        }
    } else {
        // Keep to the limit even when signals interrupt the poll.
        struct timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            struct timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The limit is re-measured after each interruption: with timeoutMs 1000 and an
            // interruption at 300 ms, the next poll gets 700 ms.
            const long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL
                                      + (now.tv_nsec - start.tv_nsec) / 1000000LL;
            const long long left = timeoutMs - elapsed;
            // A limit already used up still polls once with 0, so an ended child is still seen.
            rc = poll(&p, 1, static_cast<int>(left < 0 ? 0 : left));
            if (rc >= 0 || errno != EINTR)
                break;
        }
    }
    if (rc < 0)
        return WaitResult::Failed;
    if (rc == 0)
        return WaitResult::Timeout;
    std::lock_guard lock(d->mutex);
    // A readable pidfd means the child ended; reapLocked collects it without blocking.
    return d->reapLocked() ? WaitResult::Ended : WaitResult::Failed;
}

std::optional<uint32_t> Process::exitCode() const
{
    if (!d)
        return std::nullopt;
    std::lock_guard lock(d->mutex);
    // Empty while the child runs, and always empty for a process that was gone before it could be
    // watched.
    if (!d->reapLocked())
        return std::nullopt;
    return d->code;
}

bool Process::terminate(uint32_t code) const
{
    if (!d)
        return false;
    std::lock_guard lock(d->mutex);
    if (d->reaped)
        return false;
    // Signalling through the pidfd cannot reach another process that reused the id.
    if (pidfd::sendSignal(d->pidfd, SIGKILL) != 0)
        return false;
    if (!d->terminatedWith)
        d->terminatedWith = code;
    return true;
}

bool Process::isWindowsExecutable(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Files shorter than 64 bytes are not taken for PE.
    unsigned char head[64] = {};
    bool pe = false;
    if (pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) && head[0] == 'M'
        && head[1] == 'Z') {
        // The little-endian 32-bit offset at 0x3C points to the "PE\0\0" signature; bytes 80 00 00
        // 00 give 0x80.
        const uint32_t offset = head[0x3C] | (head[0x3D] << 8) | (head[0x3E] << 16)
                                | (static_cast<uint32_t>(head[0x3F]) << 24);
        unsigned char sig[4] = {};
        pe = pread(fd, sig, 4, offset) == 4 && std::memcmp(sig, "PE\0\0", 4) == 0;
    }
    close(fd);
    return pe;
}

std::string Process::findInPath(const std::string &name)
{
    const char *env = std::getenv("PATH");
    // Fallback search list when PATH is unset.
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The `<=` also visits the entry after the last colon; empty entries are skipped rather than
    // meaning the current folder.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            // A candidate must be a regular file this process may execute.
            if (isRegularFile(candidate) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

} // namespace platform
