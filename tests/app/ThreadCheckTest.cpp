/*
 * Tests the thread checks. onGuiThread tells the application's thread from any other.
 * requireGuiThread and requireThread abort with a message naming the function when called on the
 * wrong thread. The TK_ASSERT_GUI_THREAD macro does the same, but only in builds with checks on.
 */
#include <gtest/gtest.h>

#include "app/ThreadCheck.h"

#include <QThread>

#include <thread>

TEST(ThreadCheckTest, TheGuiThreadIsTheApplicationsThread)
{
    EXPECT_TRUE(threadcheck::onGuiThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = threadcheck::onGuiThread(); }).join();
    EXPECT_FALSE(elsewhere);
    threadcheck::requireGuiThread("here");
    threadcheck::requireThread(QThread::currentThread(), "here");
    // A null thread is accepted without aborting.
    threadcheck::requireThread(nullptr, "no thread to match");
}

TEST(ThreadCheckDeathTest, AGuiThreadFunctionOnAnotherThreadAbortsNamingIt)
{
    // The threadsafe style re-runs the test binary for each death check, which suits a process
    // that already has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parentheses are escaped because the expected message is matched as a regular expression.
    EXPECT_DEATH(std::thread([] { threadcheck::requireGuiThread("void Page::refresh()"); }).join(),
                 "wrong thread. void Page::refresh\\(\\) must run on the GUI thread");
    QThread *gui = QThread::currentThread();
    EXPECT_DEATH(std::thread([gui] { threadcheck::requireThread(gui, "BackgroundJob::run"); }).join(),
                 "BackgroundJob::run must run on its owner's thread");
}

// The macro is what the code uses; it checks in debug and sanitizer builds only.
TEST(ThreadCheckDeathTest, TheMacroChecksWhereChecksAreOn)
{
    if (!TK_THREAD_CHECKS_ENABLED)
        GTEST_SKIP() << "thread checks are compiled out of this build (release without TENRIK_THREAD_CHECKS)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { TK_ASSERT_GUI_THREAD(); }).join(), "must run on the GUI thread");
}
