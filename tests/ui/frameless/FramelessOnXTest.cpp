// Frameless windows as X maps them, on a server without a window manager (so nothing but the
// helper fits a maximised window): the maximised geometry and contents margins, the maximised
// signal, and a window at a scale factor of 2 (the program runs those cases again under
// QT_SCALE_FACTOR=2).
#include "FramelessWindows.h"
#include "UiWait.h"
#include "support/TestCopy.h"
#include "ui/frameless/FramelessHelper.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using tenrik::test::TitledWindow;

namespace {

bool atFactorTwo()
{
    return qFuzzyCompare(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
}

// Runs the current test again in a copy of this program under a scale factor of 2; true when it
// passed there. Its output is shown when it did not.
bool passesAtFactorTwo()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    const tenrik::test::TestCopyRun child = tenrik::test::runCurrentTestInCopy(env);
    if (!child.ended) {
        ADD_FAILURE() << "the run at a factor of 2 did not end";
        return false;
    }
    if (!child.passed())
        ADD_FAILURE() << "at a factor of 2:\n" << child.output.toStdString();
    return child.passed();
}

} // namespace

TEST(FramelessOnX, AMaximisedWindowCoversTheAvailableAreaAndItsContentsStayInIt)
{
    const struct
    {
        const char *name;
        QMargins room; // the maximised margins
    } cases[] = {{"no room", QMargins()}, {"room around", QMargins(5, 6, 7, 8)}};
    for (const auto &c : cases) {
        TitledWindow w;
        // The window's own margins (a dialog's drawn edge) stay under the added room.
        w.window.setContentsMargins(1, 1, 1, 1);
        w.helper->setMaximizedMargins(c.room);
        QSignalSpy maximized(w.helper, &FramelessHelper::maximizedChanged);
        const QRect normal(100, 120, 400, 300);
        w.window.setGeometry(normal);
        w.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window)) << c.name;
        ASSERT_TRUE(tenrik::test::waitUntil([&] { return w.window.geometry() == normal; })) << c.name;

        const QRect available = w.window.screen()->availableGeometry();
        w.window.showMaximized();
        EXPECT_TRUE(tenrik::test::waitUntil([&] { return w.window.geometry() == available.marginsAdded(c.room); }))
            << c.name;
        EXPECT_TRUE(w.window.isMaximized()) << c.name;
        EXPECT_EQ(w.window.contentsMargins(), QMargins(1, 1, 1, 1) + c.room) << c.name;
        // The strip begins where the available area does, whatever room lies around it.
        w.window.layout()->activate();
        EXPECT_EQ(w.strip->mapToGlobal(QPoint(0, 0)), available.topLeft() + QPoint(1, 1)) << c.name;
        ASSERT_EQ(maximized.count(), 1) << c.name;
        EXPECT_TRUE(maximized.at(0).at(0).toBool()) << c.name;

        w.window.showNormal();
        EXPECT_TRUE(tenrik::test::waitUntil([&] { return w.window.geometry() == normal; }))
            << c.name << ": " << w.window.geometry().x() << "," << w.window.geometry().y();
        EXPECT_EQ(w.window.contentsMargins(), QMargins(1, 1, 1, 1)) << c.name;
        ASSERT_EQ(maximized.count(), 2) << c.name;
        EXPECT_FALSE(maximized.at(1).at(0).toBool()) << c.name;
        // Showing it normal again is no change of state.
        w.window.showNormal();
        tenrik::test::spin(50);
        EXPECT_EQ(maximized.count(), 2) << c.name;
    }
}

TEST(FramelessOnX, AWindowAtAFactorOfTwoSaysSoOnceItExists)
{
    if (!atFactorTwo()) {
        EXPECT_TRUE(passesAtFactorTwo());
        // At 1 there is nothing to say.
        TitledWindow w;
        QSignalSpy scale(w.helper, &FramelessHelper::scaleFactorChanged);
        w.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        tenrik::test::spin(50);
        EXPECT_EQ(scale.count(), 0);
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TitledWindow w;
    QSignalSpy scale(w.helper, &FramelessHelper::scaleFactorChanged);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_EQ(scale.count(), 1);
    EXPECT_DOUBLE_EQ(scale.at(0).at(0).toDouble(), 2.0);
    tenrik::test::spin(50);
    EXPECT_EQ(scale.count(), 1) << "said once";
}

TEST(FramelessOnX, AtAFactorOfTwoTheStripAndTheBandsKeepTheirSize)
{
    if (!atFactorTwo()) {
        EXPECT_TRUE(passesAtFactorTwo());
        return;
    }
    TitledWindow w;
    w.window.move(100, 100);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    QWindow *win = w.window.windowHandle();
    // Below the 40-pixel strip the window's own background is client area: a press there does
    // not drag the window.
    const QPoint before = w.window.pos();
    QTest::mousePress(win, Qt::LeftButton, {}, QPoint(200, 60));
    QTest::mouseMove(win, QPoint(230, 90));
    QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(230, 90));
    tenrik::test::spin(50);
    EXPECT_EQ(w.window.pos(), before);
    // In the strip it does.
    QTest::mousePress(win, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseMove(win, QPoint(230, 45));
    QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_TRUE(tenrik::test::waitUntil([&] { return w.window.pos() == before + QPoint(30, 25); }))
        << w.window.pos().x() << "," << w.window.pos().y();

    // The right band is 3 pixels wide: 4 pixels in, a press is the window's own.
    const int width = w.window.width();
    QTest::mousePress(win, Qt::LeftButton, {}, QPoint(width - 4, 150));
    QTest::mouseMove(win, QPoint(width + 40, 150));
    QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(width + 40, 150));
    tenrik::test::spin(50);
    EXPECT_EQ(w.window.width(), width);
    QTest::mousePress(win, Qt::LeftButton, {}, QPoint(width - 2, 150));
    QTest::mouseMove(win, QPoint(width + 38, 150));
    QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(width + 38, 150));
    EXPECT_TRUE(tenrik::test::waitUntil([&] { return w.window.width() == width + 40; })) << w.window.width();
}
