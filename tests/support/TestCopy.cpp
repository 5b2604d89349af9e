/*
 * Runs the current Google Test again in a child process of this same program, filtered to that one
 * test, with the given environment and optional child modifier, and collects its merged output and
 * exit state.
 */
#include "support/TestCopy.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace tenrik::test {

bool TestCopyRun::passed() const
{
    return ended && normalExit && exitCode == 0 && output.contains("[  PASSED  ] 1 test");
}

TestCopyRun runCurrentTestInCopy(const QProcessEnvironment &env, const std::function<void()> &childModifier)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    if (childModifier)
        copy.setChildProcessModifier(childModifier);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    TestCopyRun run;
    // A child still running after 120000 ms is killed and waited for, leaving ended false.
    run.ended = copy.waitForFinished(120000);
    if (!run.ended) {
        copy.kill();
        copy.waitForFinished();
    }
    run.normalExit = copy.exitStatus() == QProcess::NormalExit;
    run.exitCode = copy.exitCode();
    run.output = copy.readAll();
    return run;
}

} // namespace tenrik::test
