// A small program the platform tests start: it sleeps, reports its arguments, holds the
// single-instance lock, or crashes on purpose, as its first argument says.
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/CrashHandler.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"

namespace {

int sleepFor(int argc, char **argv)
{
    const int ms = argc > 2 ? std::atoi(argv[2]) : 30000;
    const int code = argc > 3 ? std::atoi(argv[3]) : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return code;
}

// Writes the working folder, then every argument after argv[0], each ended by a NUL.
int reportArgs(int argc, char **argv, const char *out)
{
    FILE *f = std::fopen(out, "wb");
    if (!f)
        return 2;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    std::fwrite(cwd, 1, std::strlen(cwd) + 1, f);
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
    std::fclose(f);
    return 0;
}

int instance(int argc, char **argv)
{
    const auto started = std::chrono::steady_clock::now();
    platform::SingleInstance single(QStringLiteral("Tenrik"), QString::fromLocal8Bit(argv[2]));
    if (!single.tryAcquire()) {
        // How long the test and the wake-up took, for the test to check.
        std::printf("second %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count()));
        std::fflush(stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    single.listen();
    QObject::connect(&single, &platform::SingleInstance::wakeRequested, [] {
        std::printf("woken\n");
        std::fflush(stdout);
    });
    platform::Process child;
    if (argc > 3) {
        child = platform::Process::start(std::string(argv[3]), {"sleep", "30000"}, "");
        std::printf("child %d\n", child.pid());
    }
    std::printf("first\n");
    std::fflush(stdout);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}

// The crashes below are on purpose: in the sanitizer build nothing must report them before the
// program's own handler sees the signal.
#define TENRIK_CRASH_ON_PURPOSE __attribute__((no_sanitize("address", "undefined")))

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
struct Deep
{
    TENRIK_CRASH_ON_PURPOSE static int down(int n)
    {
        volatile char pad[4096];
        pad[0] = static_cast<char>(n);
        return down(n + 1) + pad[0];
    }
};
#pragma GCC diagnostic pop

volatile int g_zero = 0;
volatile int g_seven = 7;

TENRIK_CRASH_ON_PURPOSE int crash(char **argv)
{
    platform::CrashHandler::setDumpPath(argv[3]);
    platform::CrashHandler::setLogPath(argv[4]);
    platform::CrashHandler::install();
    const std::string kind = argv[2];
    if (kind == "segv") {
        volatile int *p = nullptr;
        *p = 1;
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "fpe") {
        std::printf("%d\n", g_seven / g_zero);
    } else if (kind == "overflow") {
        return Deep::down(0);
    } else if (kind == "thread-overflow") {
        // A thread the program starts overflows its own stack after asking for protection.
        int result = 0;
        std::thread([&result] {
            platform::CrashHandler::protectThread();
            result = Deep::down(0);
        }).join();
        return result;
    }
    return 3;
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *out = std::getenv("TENRIK_HELPER_ARGS_OUT"))
        return reportArgs(argc, argv, out);
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "sleep")
        return sleepFor(argc, argv);
    if (mode == "instance" && argc > 2)
        return instance(argc, argv);
    if (mode == "crash" && argc > 4)
        return crash(argv);
    return 2;
}
