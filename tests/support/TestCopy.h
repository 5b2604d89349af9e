#pragma once
// The current test run again, alone, in a copy of this test program with an environment of its
// own (and, when given, a function run in the child before it starts); its output is merged and
// kept for the test to show. Test thread.
#include <QByteArray>
#include <QProcessEnvironment>

#include <functional>

namespace tenrik::test {

struct TestCopyRun
{
    bool ended = false; // within the two minutes given; killed otherwise
    bool normalExit = false;
    int exitCode = -1;
    QByteArray output;
    // Ended with 0 and Google Test's word that its one test passed.
    bool passed() const;
};

TestCopyRun runCurrentTestInCopy(const QProcessEnvironment &env, const std::function<void()> &childModifier = {});

} // namespace tenrik::test
