// Test main for widget suites. The offscreen platform is chosen here because ctest's
// environment does not reach gtest's test discovery.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/BackgroundEnd.h"
#include "support/LogCapture.h"
#include "support/ProcessStateCheck.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    tenrik::test::installTestLogger();
    const tenrik::test::ProcessStateCheck *state = tenrik::test::ProcessStateCheck::install();
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    return tenrik::test::endBackgroundWork() && state->clean() ? result : 1;
}
