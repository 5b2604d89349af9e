// The hit-test rules of frameless windows, from tables, and the helper driving a real window.
#include "FramelessWindows.h"
#include "UiWait.h"
#include "ui/frameless/FramelessHelper.h"
#include "ui/frameless/HitTest.h"
#include "ui/frameless/NativeWindowTester.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace frameless;
using tenrik::test::TitledWindow;

namespace {

// One row of the border table: a point in screen coordinates, the window's minimum and maximum
// sizes, and the hit code nonClientHitTest must give for them; name is streamed into the failure
// message so a failing row can be found.
struct BorderCase
{
    const char *name;
    QPoint pos;
    QSize minSize;
    QSize maxSize;
    int expected;
};

// Equals Qt's QWIDGETSIZE_MAX, (1 << 24) - 1, the maximum size of a widget that has no limit; the
// cases below use it as the unbounded maximum.
constexpr int kMax = 16777215;

// A 400 x 300 window at (100, 50): right edge x = 499, bottom y = 349; bands of 3.
NonClientInput input(const QPoint &pos, QSize mn, QSize mx, QMargins bands = QMargins(3, 3, 3, 3))
{
    NonClientInput in;
    in.pos = pos;
    // Edges are inclusive: x runs 100..499 and y 50..349, so with bands of 3 the left band is x
    // 100..102, the right x 497..499, the top y 50..52 and the bottom y 347..349.
    in.frame = QRect(100, 50, 400, 300);
    in.bands = bands;
    in.minimumSize = mn;
    in.maximumSize = mx;
    return in;
}

} // namespace

TEST(HitTest, BordersFollowTheResizableDirections)
{
    // A direction is resizable when its minimum and maximum differ: fixed pins both, while onlyX
    // and minOnlyX keep the height at 300 and let the width range from 100 to kMax.
    const QSize any(0, 0), free(kMax, kMax), fixed(400, 300);
    const QSize onlyX(kMax, 300), minOnlyX(100, 300);
    // Every row passes an empty caption test, so a point outside the bands comes out as HTCAPTION;
    // (101, 51) lies in both the left and the top band and so counts as a corner.
    const BorderCase cases[] = {
        {"top", {250, 50}, any, free, HTTOP},
        {"top band inner edge", {250, 52}, any, free, HTTOP},
        {"just below top band", {250, 53}, any, free, HTCAPTION},
        {"left", {100, 200}, any, free, HTLEFT},
        {"right", {499, 200}, any, free, HTRIGHT},
        {"right band inner edge", {497, 200}, any, free, HTRIGHT},
        {"inside right band", {496, 200}, any, free, HTCAPTION},
        {"bottom", {250, 349}, any, free, HTBOTTOM},
        {"top left", {101, 51}, any, free, HTTOPLEFT},
        {"top right", {498, 51}, any, free, HTTOPRIGHT},
        {"bottom left", {101, 348}, any, free, HTBOTTOMLEFT},
        {"bottom right", {498, 348}, any, free, HTBOTTOMRIGHT},
        // A fixed-size dialog: every border point is client area.
        {"fixed top", {250, 50}, fixed, fixed, HTCLIENT},
        {"fixed left", {100, 200}, fixed, fixed, HTCLIENT},
        {"fixed corner", {101, 51}, fixed, fixed, HTCLIENT},
        {"fixed centre is caption", {250, 200}, fixed, fixed, HTCAPTION},
        // Resizable only horizontally: left and right work, top, bottom and corners do not.
        {"x-only left", {100, 200}, minOnlyX, onlyX, HTLEFT},
        {"x-only right", {499, 200}, minOnlyX, onlyX, HTRIGHT},
        {"x-only top", {250, 50}, minOnlyX, onlyX, HTCLIENT},
        {"x-only bottom", {250, 349}, minOnlyX, onlyX, HTCLIENT},
        {"x-only corner", {498, 348}, minOnlyX, onlyX, HTCLIENT},
    };
    for (const BorderCase &c : cases)
        EXPECT_EQ(nonClientHitTest(input(c.pos, c.minSize, c.maxSize), {}), c.expected) << c.name;
}

TEST(HitTest, CaptionTestDecidesOutsideTheBands)
{
    // (250, 200) is well inside every band, so the answer rests on the caption callback alone, and
    // that callback must receive the point unchanged, which seen checks.
    const NonClientInput in = input({250, 200}, {0, 0}, {kMax, kMax});
    EXPECT_EQ(nonClientHitTest(in, [](const QPoint &) { return true; }), HTCAPTION);
    EXPECT_EQ(nonClientHitTest(in, [](const QPoint &) { return false; }), HTCLIENT);
    QPoint seen;
    nonClientHitTest(in, [&seen](const QPoint &p) { seen = p; return true; });
    EXPECT_EQ(seen, QPoint(250, 200));
}

TEST(HitTest, ZeroBandFallsBackToTheSystemFrame)
{
    // Left band 0: the system frame (4) is used there; top band 10 is used as given.
    const QMargins bands(0, 10, 3, 3);
    const QSize mn(0, 0), mx(kMax, kMax);
    // The left band of 0 becomes 4, covering x 100..103: x 103 is the last resizing column and 104
    // is already caption; the top band of 10 covers y 50..59.
    EXPECT_EQ(nonClientHitTest(input({103, 200}, mn, mx, bands), {}), HTLEFT);
    EXPECT_EQ(nonClientHitTest(input({104, 200}, mn, mx, bands), {}), HTCAPTION);
    EXPECT_EQ(nonClientHitTest(input({250, 59}, mn, mx, bands), {}), HTTOP);
    EXPECT_EQ(nonClientHitTest(input({250, 60}, mn, mx, bands), {}), HTCAPTION);
}

TEST(HitTest, WindowNarrowerThanItsBandsFallsToTheCaptionTest)
{
    // The frame is only 4 wide (x 0..3), so bands of 3 overlap: left covers x 0..2 and right x
    // 1..3.
    NonClientInput in;
    in.frame = QRect(0, 0, 4, 100);
    in.bands = QMargins(3, 3, 3, 3);
    in.minimumSize = {0, 0};
    in.maximumSize = {kMax, kMax};
    in.pos = {2, 50}; // both left and right hold
    // With both sides claiming the point, no resize code is returned and the caption test, here
    // false, decides HTCLIENT.
    EXPECT_EQ(nonClientHitTest(in, [](const QPoint &) { return false; }), HTCLIENT);
}

TEST(HitTest, ResizeCodesNameTheirEdges)
{
    // edgesOf turns a resize code into the Qt edges a resize would move, and gives no edges for a
    // code that does not resize, such as HTCAPTION.
    EXPECT_EQ(edgesOf(HTBOTTOMRIGHT), Qt::BottomEdge | Qt::RightEdge);
    EXPECT_EQ(edgesOf(HTCAPTION), Qt::Edges());
}


TEST(FramelessHelperTest, CaptionIsTheStripOutsideClickableWidgets)
{
    // TitledWindow is 400 wide: the label covers x 0..79, the panel x 300..399 and its button x
    // 350..399, all in the 40-row strip; hitTest answers true where a press would drag.
    TitledWindow w;
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    NativeWindowTester *t = w.helper->tester();
    ASSERT_NE(t, nullptr);
    // The 3-pixel margins are the ones TitledWindow set; nothing sets maximised margins, so they
    // stay empty.
    EXPECT_EQ(t->draggableMargins(), QMargins(3, 3, 3, 3));
    EXPECT_EQ(t->maximizedMargins(), QMargins());

    EXPECT_FALSE(t->hitTest({20, 20})) << "on the clickable label";
    EXPECT_TRUE(t->hitTest({150, 20})) << "the gap beside the label";
    EXPECT_FALSE(t->hitTest({310, 20})) << "the clickable panel's bare area";
    EXPECT_FALSE(t->hitTest({370, 20})) << "a child of the clickable panel";
    EXPECT_TRUE(t->hitTest({150, 39})) << "last row of the strip";
    EXPECT_FALSE(t->hitTest({150, 40})) << "one pixel below the strip";

    // A caption widget wins over the clickable panel that contains it.
    w.helper->addCaptionWidget(w.panelButton);
    EXPECT_TRUE(t->hitTest({370, 20})) << "a caption widget inside a clickable one drags";
}

TEST(FramelessHelperTest, TitleBarHeightZeroMeansNoCaption)
{
    TitledWindow w;
    int signalled = -1;
    QObject::connect(w.helper, &FramelessHelper::titleBarHeightChanged, [&](int v) { signalled = v; });
    // TitledWindow already set 40, so this call must leave the signal silent; the lambda keeps -1
    // until a real change happens.
    w.helper->setTitleBarHeight(40);
    EXPECT_EQ(signalled, -1) << "an equal height emits nothing";
    w.helper->setTitleBarHeight(0);
    EXPECT_EQ(signalled, 0);
    // With height 0, the gap beside the label, which was caption before, is no longer draggable.
    EXPECT_FALSE(w.helper->tester()->hitTest({150, 20}));
}

TEST(FramelessHelperTest, PressOnTheCaptionMovesTheWindow)
{
    TitledWindow w;
    w.window.move(200, 100);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    QWindow *win = w.window.windowHandle();
    ASSERT_NE(win, nullptr);
    const QPoint start = w.window.pos();

    // The offscreen platform refuses a system move, so the helper moves the window itself.
    QTest::mousePress(win, Qt::LeftButton, {}, QPoint(150, 20));
    // Moving from (150, 20) to (180, 45) is a drag of (30, 25), and the window's position must
    // follow it.
    QTest::mouseMove(win, QPoint(180, 45));
    // The same screen point, now that the window has moved under it.
    QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(150, 20));
    tenrik::test::spin(20);
    EXPECT_EQ(w.window.pos(), start + QPoint(30, 25));

    // A press on a clickable widget reaches the widget and moves nothing.
    int clicks = 0;
    QObject::connect(w.clientButton, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint before = w.window.pos();
    // The button's centre is mapped into window coordinates because the QWindow events take
    // window-local points.
    QTest::mouseClick(win, Qt::LeftButton, {}, w.clientButton->mapTo(&w.window, w.clientButton->rect().center()));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(w.window.pos(), before);
}

TEST(FramelessHelperTest, WindowOutlivingItsHelperGetsItsClicksBack)
{
    TitledWindow w;
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    QWindow *win = w.window.windowHandle();
    // With the helper deleted, the same caption drag that moved the window in the previous test
    // must leave it where it was.
    delete w.helper;
    const QPoint before = w.window.pos();
    QTest::mousePress(win, Qt::LeftButton, {}, QPoint(150, 20));
    QTest::mouseMove(win, QPoint(180, 45));
    QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(180, 45));
    tenrik::test::spin(20);
    EXPECT_EQ(w.window.pos(), before);
}

TEST(FramelessHelperTest, PressOnTheBorderResizesTheWindow)
{
    TitledWindow w;
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    QWindow *win = w.window.windowHandle();
    // x 399 is the right edge column of the 400-wide window, inside the 3-pixel band; dragging it
    // 50 pixels right makes the width 450.
    QTest::mousePress(win, Qt::LeftButton, {}, QPoint(399, 150));
    QTest::mouseMove(win, QPoint(449, 150));
    QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(449, 150));
    tenrik::test::spin(20);
    EXPECT_EQ(w.window.width(), 450);

    // Hovering a band shows the resize cursor; leaving it gives the normal cursor back.
    QTest::mouseMove(win, QPoint(449, 150));
    // At width 450 the right band is x 447..449, so 449 is on it; x 200 is in the client part
    // below the strip.
    EXPECT_EQ(w.window.cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(win, QPoint(200, 150));
    EXPECT_EQ(w.window.cursor().shape(), Qt::ArrowCursor);
}

TEST(FramelessHelperTest, CaptionDoubleClickMaximisesOnlyResizableWindows)
{
    TitledWindow w;
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 20));
    // waitUntil polls the state with a limit of 15000 instead of reading it once, right after the
    // click.
    EXPECT_TRUE(tenrik::test::waitUntil([&] { return w.window.isMaximized(); }, 15000));

    TitledWindow fixed;
    // setFixedSize makes the minimum equal the maximum, so nothing is resizable and the
    // double-click must not maximise; spin gives a queued maximise the chance to show.
    fixed.window.setFixedSize(400, 300);
    fixed.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixed.window));
    QTest::mouseDClick(fixed.window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 20));
    tenrik::test::spin(50);
    EXPECT_FALSE(fixed.window.isMaximized());
}
