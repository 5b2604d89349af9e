/*
 * Writes a crash dump and one log line when the process receives a fatal signal, then lets the
 * default action end the process. install records the local time offset, loads the unwinder, gives
 * the installing thread an alternate stack and registers onCrash for five signals. protectThread
 * gives other threads an alternate stack of their own. The handler reads only the fixed path
 * buffers, which must be set before a crash to be used, and formats numbers itself, writing
 * through write().
 */
#include "platform/CrashHandler.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t kPathMax = 4096;
// Empty until set: with an empty log path the crash line goes to standard error, and with an empty
// dump path the dump's open fails.
char g_dumpPath[kPathMax];
char g_logPath[kPathMax];
long g_utcOffset = 0; // seconds east of UTC, taken at install: localtime is not signal-safe
int g_entered = 0; // set once, by the first crashing thread (atomic exchange: lock-free)

// Room for the handler when the crash is a stack overflow: SA_ONSTACK runs the handler here
// instead of on the exhausted stack.
constexpr size_t kAltStackSize = 64 * 1024;

// The alternate stack of a thread that asked for one; unmapped when the thread ends.
struct ThreadAltStack
{
    void *memory = nullptr;
    ~ThreadAltStack()
    {
        if (!memory)
            return;
        stack_t current{};
        // The alternate stack is switched off before unmapping only if it is still this memory, so
        // the thread is never left pointing at freed memory.
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(memory, kAltStackSize);
    }
};
thread_local ThreadAltStack t_altStack;

// Gives the calling thread an alternate stack unless it has one. `keep`: never freed (the
// installing thread, whose crashes during the process's own exit still need it).
bool giveAltStack(bool keep)
{
    stack_t current{};
    // An enabled alternate stack, whoever set it, is left in place.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return true; // this thread has one already
    void *memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(memory, kAltStackSize);
        return false;
    }
    // Memory that is not kept is recorded, so ThreadAltStack unmaps it when the thread exits.
    if (!keep)
        t_altStack.memory = memory;
    return true;
}

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Cuts the path to kPathMax - 1 bytes (4095) and always ends it with NUL.
void copyPath(char *out, const std::string &path)
{
    const size_t n = path.size() < kPathMax - 1 ? path.size() : kPathMax - 1;
    std::memcpy(out, path.data(), n);
    out[n] = '\0';
}

// --- signal-safe output ----------------------------------------------------------------------

void put(int fd, const char *s, size_t n)
{
    // Writes may be partial: the loop goes on from where a write stopped, retries interruptions,
    // and gives up on an error or a zero-byte write.
    while (n > 0) {
        const ssize_t w = write(fd, s, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void put(int fd, const char *s)
{
    put(fd, s, std::strlen(s));
}

void putDec(int fd, unsigned long long v, int width = 0)
{
    char buf[24];
    int i = sizeof buf;
    // Digits are built from the right, and width pads with zeros: putDec(fd, 7, 2) writes 07, and
    // zero writes 0.
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
        --width;
    } while (v || width > 0);
    put(fd, buf + i, sizeof buf - static_cast<size_t>(i));
}

void putHex(int fd, unsigned long long v)
{
    char buf[18];
    int i = sizeof buf;
    // Sixteen hex digits plus 0x fit the 18 bytes. There is no padding, so 255 writes 0xff.
    do {
        buf[--i] = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v);
    buf[--i] = 'x';
    buf[--i] = '0';
    put(fd, buf + i, sizeof buf - static_cast<size_t>(i));
}

// One line in the log's own layout: "MM-DD HH:MM:SS.mmm E | text".
void logLine(const char *text)
{
    int fd = 2;
    // The log file is opened for each line in append mode and closed afterwards; with no path, or
    // when the open fails, the line goes to standard error.
    if (g_logPath[0])
        fd = open(g_logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fd = 2;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    long long secs = static_cast<long long>(ts.tv_sec) + g_utcOffset;
    long long days = secs / 86400;
    long long rem = secs % 86400;
    // Before 1970 the remainder is negative; borrowing a day keeps rem in 0..86399.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    days += 719468;
    // Days are counted from 1 March of year 0, so a leap day falls at the end of a year. era
    // counts 400-year cycles of 146097 days, and doy and mp count days and months from March.
    // Example: the epoch gives days 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which
    // is day 1, month 1.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    putDec(fd, static_cast<unsigned long long>(month), 2);
    put(fd, "-");
    putDec(fd, static_cast<unsigned long long>(day), 2);
    put(fd, " ");
    putDec(fd, static_cast<unsigned long long>(rem / 3600), 2);
    put(fd, ":");
    putDec(fd, static_cast<unsigned long long>(rem / 60 % 60), 2);
    put(fd, ":");
    putDec(fd, static_cast<unsigned long long>(rem % 60), 2);
    put(fd, ".");
    putDec(fd, static_cast<unsigned long long>(ts.tv_nsec / 1000000), 3);
    put(fd, " E | ");
    put(fd, text);
    put(fd, "\r\n");
    if (fd != 2)
        close(fd);
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void writeDump(int fd, int sig, const siginfo_t *info, const void *context)
{
    put(fd, "Tenrik crash dump\n");
    put(fd, "signal: ");
    putDec(fd, static_cast<unsigned>(sig));
    put(fd, " ");
    put(fd, signalName(sig));
    put(fd, "\ncode: ");
    putDec(fd, static_cast<unsigned>(info ? info->si_code : 0));
    put(fd, "\naddress: ");
    putHex(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    put(fd, "\npid: ");
    putDec(fd, static_cast<unsigned long long>(getpid()));
    put(fd, "\nthread: ");
    putDec(fd, static_cast<unsigned long long>(syscall(SYS_gettid)));
    // Registers come from the interrupted context on x86-64 and AArch64 only; on other
    // architectures the heading stays empty.
    put(fd, "\n\nregisters:\n");
#if defined(__x86_64__)
    if (context) {
        static const struct
        {
            const char *name;
            int index;
        } regs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX},
                    {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},
                    {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10},
                    {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14},
                    {"r15", REG_R15}, {"eflags", REG_EFL}};
        const auto *uc = static_cast<const ucontext_t *>(context);
        for (const auto &r : regs) {
            put(fd, r.name);
            put(fd, " ");
            putHex(fd, static_cast<unsigned long long>(uc->uc_mcontext.gregs[r.index]));
            put(fd, "\n");
        }
    }
#elif defined(__aarch64__)
    if (context) {
        const auto *uc = static_cast<const ucontext_t *>(context);
        put(fd, "pc ");
        putHex(fd, uc->uc_mcontext.pc);
        put(fd, "\nsp ");
        putHex(fd, uc->uc_mcontext.sp);
        put(fd, "\n");
        for (int i = 0; i < 31; ++i) {
            put(fd, "x");
            putDec(fd, static_cast<unsigned>(i));
            put(fd, " ");
            putHex(fd, uc->uc_mcontext.regs[i]);
            put(fd, "\n");
        }
    }
#else
    (void)context;
#endif
    put(fd, "\nbacktrace:\n");
    void *frames[64];
    // The frames are taken inside the handler, so its own frames are among them;
    // backtrace_symbols_fd writes to the descriptor without allocating.
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, fd);
    put(fd, "\nmemory map:\n");
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buf[4096];
        ssize_t r;
        while ((r = read(maps, buf, sizeof buf)) > 0)
            put(fd, buf, static_cast<size_t>(r));
        close(maps);
    }
}

void onCrash(int sig, siginfo_t *info, void *context)
{
    // Only the first crash writes a dump; any later one, on another thread or inside the handler,
    // goes straight to the default action.
    if (__atomic_exchange_n(&g_entered, 1, __ATOMIC_SEQ_CST) == 0) {
        // Mode 0600 makes the dump readable by the user only, and O_TRUNC replaces an earlier dump
        // at the same path.
        const int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        logLine("crashed!");
        if (fd < 0) {
            logLine("CreateFile fail!");
        } else {
            writeDump(fd, sig, info, context);
            close(fd);
        }
    }
    // Back to the default action: the signal, raised again or re-triggered by the faulting
    // instruction when this handler returns, ends the process with its usual status.
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void CrashHandler::setDumpPath(const std::string &path)
{
    copyPath(g_dumpPath, path);
}

void CrashHandler::setLogPath(const std::string &path)
{
    copyPath(g_logPath, path);
}

bool CrashHandler::install()
{
    // Take what is not signal-safe now: the local time offset and the unwinder's first load.
    const time_t now = time(nullptr);
    tm local{};
    // tm_gmtoff is read once, here, so every crash line uses the offset in force at install.
    if (localtime_r(&now, &local))
        g_utcOffset = local.tm_gmtoff;
    void *frames[2];
    backtrace(frames, 2);

    bool ok = giveAltStack(true);
    for (int sig : kSignals) {
        struct sigaction sa{};
        sa.sa_sigaction = onCrash;
        sigemptyset(&sa.sa_mask);
        // SA_RESETHAND restores the default action on entry, so the same signal raised inside the
        // handler ends the process instead of entering the handler again.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        // sigaction is called before "&& ok", so every signal is registered even after one fails;
        // the result is false if any step failed.
        ok = sigaction(sig, &sa, nullptr) == 0 && ok;
    }
    return ok;
}

bool CrashHandler::protectThread()
{
    // The stack belongs to the calling thread only and is freed through t_altStack when that
    // thread exits.
    return giveAltStack(false);
}

} // namespace platform
