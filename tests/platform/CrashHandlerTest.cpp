/*
 * Starts a helper process that crashes in a chosen way, with a dump path and a log path. It then
 * checks the signal that ended the helper, the start and sections of the dump, and the lines added
 * to the log. It also checks that a dump path inside a missing folder is logged without the folder
 * being created. The last test checks in-process that protectThread gives each thread one
 * alternate signal stack and leaves other threads' stacks alone.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <filesystem>
#include <thread>

#include "platform/CrashHandler.h"

#include "support/SanitizerEnv.h"
#include "support/TempDir.h"

using tenrik::test::readBytes;
using tenrik::test::TempDir;

namespace {

// exitSignal stays 0 unless the process ended by a crash; finished is false when the wait ran out.
struct Crash
{
    int exitSignal = 0;
    bool finished = false;
};

// Runs the helper that crashes in the given way; returns the signal that ended it.
Crash crash(const std::string &kind, const std::string &dump, const std::string &log)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    tenrik::test::leaveFatalSignalsToTheProgram(env);
    p.setProcessEnvironment(env);
    // The helper takes four arguments: "crash", the crash kind, the dump path and the log path.
    p.start(QStringLiteral(TENRIK_TEST_HELPER),
            {QStringLiteral("crash"), QString::fromStdString(kind), QString::fromStdString(dump),
             QString::fromStdString(log)});
    Crash c;
    // The wait is 20 seconds; a hung helper gives finished == false instead of blocking the test.
    c.finished = p.waitForFinished(20000);
    // A normal exit leaves exitSignal at 0, which fails the signal check.
    if (p.exitStatus() == QProcess::CrashExit)
        c.exitSignal = p.exitCode(); // Qt reports the terminating signal here
    return c;
}

} // namespace

TEST(CrashHandler, CrashWritesTheDumpLogsAndEndsBySignal)
{
    TempDir tmp;
    const struct
    {
        const char *kind;
        int signal;
    } cases[] = {{"segv", SIGSEGV}, {"abort", SIGABRT}, {"fpe", SIGFPE}, {"overflow", SIGSEGV},
                 {"thread-overflow", SIGSEGV}};
    for (const auto &c : cases) {
        const std::string dump = tmp.file(std::string(c.kind) + "/Tenrik.dmp");
        const std::string log = tmp.file(std::string(c.kind) + "/tenrik.log");
        std::filesystem::create_directories(tmp.path() / c.kind);
        // An older dump is replaced, not appended to.
        tenrik::test::writeBytes(dump, std::string(100000, 'x'));
        // The log, unlike the dump, must keep this earlier line at its start: the crash lines are
        // appended.
        tenrik::test::writeBytes(log, "01-01 00:00:00.000 I | before\r\n");

        const Crash result = crash(c.kind, dump, log);
        ASSERT_TRUE(result.finished) << c.kind;
        EXPECT_EQ(result.exitSignal, c.signal) << c.kind;
        const std::string dumpText = readBytes(dump);
        // rfind with position 0 tests only whether the text starts with the header.
        EXPECT_EQ(dumpText.rfind("Tenrik crash dump\n", 0), 0u) << c.kind;
        EXPECT_NE(dumpText.find("backtrace:"), std::string::npos);
        EXPECT_NE(dumpText.find("memory map:"), std::string::npos);
        EXPECT_EQ(dumpText.find("xxxx"), std::string::npos);
        const std::string logText = readBytes(log);
        EXPECT_EQ(logText.rfind("01-01 00:00:00.000 I | before\r\n", 0), 0u);
        EXPECT_NE(logText.find(" E | crashed!\r\n"), std::string::npos) << logText;
        EXPECT_EQ(logText.find("CreateFile fail!"), std::string::npos);
    }
}

TEST(CrashHandler, UnusableDumpPathIsLoggedAndTheProcessStillEnds)
{
    TempDir tmp;
    const std::string log = tmp.file("tenrik.log");
    const Crash result = crash("segv", tmp.file("no-folder/Tenrik.dmp"), log);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitSignal, SIGSEGV);
    const std::string logText = readBytes(log);
    const size_t crashed = logText.find("crashed!");
    ASSERT_NE(crashed, std::string::npos) << logText;
    // The search starts at "crashed!", so the failure to open the dump must be logged after the
    // crash line.
    EXPECT_NE(logText.find("CreateFile fail!", crashed), std::string::npos) << logText;
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "no-folder"));
}

TEST(CrashHandler, ThreadGetsOneAlternateStackOfItsOwn)
{
    stack_t before{};
    // sigaltstack with a null new stack only reads the calling thread's current setting.
    ASSERT_EQ(sigaltstack(nullptr, &before), 0);
    std::thread([] {
        ASSERT_TRUE(platform::CrashHandler::protectThread());
        stack_t first{};
        ASSERT_EQ(sigaltstack(nullptr, &first), 0);
        EXPECT_FALSE(first.ss_flags & SS_DISABLE);
        // The stack must be enabled and at least 32 KiB.
        EXPECT_GE(first.ss_size, 32u * 1024u);
        // A thread of a pool asks at every job: the stack it has is kept.
        ASSERT_TRUE(platform::CrashHandler::protectThread());
        stack_t second{};
        ASSERT_EQ(sigaltstack(nullptr, &second), 0);
        EXPECT_EQ(second.ss_sp, first.ss_sp);
    }).join();
    // Another thread's stack is not this one's.
    stack_t after{};
    ASSERT_EQ(sigaltstack(nullptr, &after), 0);
    // After the thread ends, the main thread's address and enabled state must match what it had
    // before.
    EXPECT_EQ(after.ss_sp, before.ss_sp);
    EXPECT_EQ(after.ss_flags & SS_DISABLE, before.ss_flags & SS_DISABLE);
}
