// Test main for headless suites: a QCoreApplication so queued calls and event loops work.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/LogCapture.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    tenrik::test::installTestLogger();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
