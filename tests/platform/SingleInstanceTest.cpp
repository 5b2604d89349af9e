/*
 * Checks that one instance runs per run folder. A helper program started as a separate process
 * takes the lock and prints "first"; a later start wakes it and exits, printing "second". The
 * process helpers start the helper, read its output line by line and kill it with SIGKILL, so a
 * crash and an inherited child can be simulated. The in-process tests call tryAcquire, listen and
 * release directly and watch the wakeRequested signal.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>
#include <memory>

#include "platform/SingleInstance.h"
#include "support/TempDir.h"

using platform::SingleInstance;
using tenrik::test::TempDir;

namespace {

// Path of the helper program, taken from a compile-time definition.
const QString kHelper = QStringLiteral(TENRIK_TEST_HELPER);

// Starts the helper as an instance in `dir`; with a child program it also starts that.
std::unique_ptr<QProcess> startInstance(const QString &dir, const QString &child = QString())
{
    auto p = std::make_unique<QProcess>();
    QStringList args{QStringLiteral("instance"), dir};
    if (!child.isEmpty())
        args << child;
    // Only starts the process; callers read its output to learn whether it became the first.
    p->start(kHelper, args);
    return p;
}

// Reads the helper's output until a line equal to `line` arrives; returns everything read.
bool waitForLine(QProcess &p, const QByteArray &line, QByteArray *all = nullptr, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray seen;
    while (timer.elapsed() < ms) {
        while (p.canReadLine()) {
            const QByteArray l = p.readLine().trimmed();
            seen += l + '\n';
            if (all)
                *all = seen;
            // A match is the whole trimmed line, or the line followed by a space and more, so
            // "first" also matches "first 12".
            if (l == line || l.startsWith(line + ' '))
                return true;
        }
        // Gives up early only when the process has ended and no full line is left; otherwise it
        // polls in steps of 100 ms until the limit.
        if (!p.waitForReadyRead(100) && p.state() == QProcess::NotRunning && !p.canReadLine())
            break;
    }
    if (all)
        *all = seen;
    return false;
}

void killHard(QProcess &p)
{
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    // SIGKILL lets the process run no cleanup, as in a crash; the wait reaps it.
    p.waitForFinished(5000);
}

} // namespace

TEST(SingleInstance, SecondInstanceWakesTheFirstAndExits)
{
    TempDir tmp;
    const QString dir = QString::fromStdString(tmp.file("run"));
    auto first = startInstance(dir);
    ASSERT_TRUE(waitForLine(*first, "first"));

    auto second = startInstance(dir);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(second->waitForFinished(10000));
    // The program's own part (lock, wake-up, exit) takes milliseconds; the whole run also
    // holds the start of a process, which a loaded machine may slow down.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    const QList<QByteArray> said = second->readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[0], "second");
    // The second field of the output is a number that must stay below 1000.
    EXPECT_LT(said[1].toInt(), 1000);
    EXPECT_TRUE(waitForLine(*first, "woken"));

    // A first instance killed outright leaves nothing that stops the next start.
    killHard(*first);
    auto third = startInstance(dir);
    EXPECT_TRUE(waitForLine(*third, "first"));
    killHard(*third);
}

TEST(SingleInstance, ProgramsStartedByTheFirstDoNotHoldTheLock)
{
    TempDir tmp;
    const QString dir = QString::fromStdString(tmp.file("run"));
    auto first = startInstance(dir, kHelper);
    QByteArray out;
    ASSERT_TRUE(waitForLine(*first, "first", &out));
    // Takes the number after "child " (six characters) up to the line end: "child 4242\nfirst\n"
    // gives 4242.
    const int childPid = out.mid(out.indexOf("child ") + 6).split('\n').front().toInt();
    ASSERT_GT(childPid, 0);
    killHard(*first);
    // Signal 0 sends nothing and only checks that the process exists, so the child outlived its
    // killed parent.
    ASSERT_EQ(::kill(childPid, 0), 0) << "the child should still run";

    auto next = startInstance(dir);
    EXPECT_TRUE(waitForLine(*next, "first"));
    killHard(*next);
    ::kill(childPid, SIGKILL);
}

TEST(SingleInstance, InProcessLockAndWakeUp)
{
    TempDir tmp;
    const QString dir = QString::fromStdString(tmp.file("run"));
    SingleInstance first(QStringLiteral("Tenrik"), dir);
    ASSERT_TRUE(first.tryAcquire());
    ASSERT_TRUE(first.listen());
    QSignalSpy woken(&first, &SingleInstance::wakeRequested);

    SingleInstance second(QStringLiteral("Tenrik"), dir);
    EXPECT_FALSE(second.tryAcquire());
    // wait runs the event loop, which the first's listener needs in order to take the wake-up from
    // the second.
    EXPECT_TRUE(woken.wait(5000));

    // After the first lets go (the restart path) a new start is the first again.
    first.release();
    SingleInstance again(QStringLiteral("Tenrik"), dir);
    EXPECT_TRUE(again.tryAcquire());
}

TEST(SingleInstance, LockThatCannotBeCreatedRunsAsFirst)
{
    SingleInstance instance(QStringLiteral("Tenrik"), QStringLiteral("/proc/no-such-folder"));
    // A lock that cannot be created does not stop the start: the instance acts as first but has
    // nowhere to listen.
    EXPECT_TRUE(instance.tryAcquire());
    EXPECT_FALSE(instance.listen());
}

TEST(SingleInstance, LivesInTheUsersRuntimeFolder)
{
    TempDir tmp;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString run = QString::fromStdString(tmp.file("运行/user"));
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    {
        SingleInstance instance;
        EXPECT_EQ(instance.lockPath(), run + QStringLiteral("/Tenrik.lock"));
        EXPECT_EQ(instance.socketPath(), run + QStringLiteral("/Tenrik.sock"));
        EXPECT_TRUE(instance.tryAcquire());
        EXPECT_TRUE(QFile::exists(instance.lockPath()));
        SingleInstance other;
        EXPECT_FALSE(other.tryAcquire());
    }
    // isNull tells an unset variable from an empty one, so each is put back as it was.
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}
