// The dialog base's title strip and the title-bar buttons.
#include "ThemeFiles.h"
#include "UiWait.h"
#include "ui/base/BaseDialog.h"
#include "ui/base/TitleBarCtrlWidget.h"
#include "ui/frameless/FramelessHelper.h"
#include "ui/frameless/NativeWindowTester.h"

#include <QLabel>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A dialog built the way every dialog of the program is: a form with "wigTitleBar" and a body.
class SampleDialog : public BaseDialog
{
public:
    // The flags are stored and the window title is set before initTitleBar runs, so the strip is
    // handed over with its height and the title already in place.
    explicit SampleDialog(QWidget *parent, bool ignoreEscape = false, bool closeDisabled = false)
        : BaseDialog(parent)
    {
        m_ignoreEscape = ignoreEscape;
        m_closeDisabled = closeDisabled;
        // 320 x 200 is the size the centring test computes the expected position from.
        resize(320, 200);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        bar = new QWidget(this);
        // The tests look up the title label and the buttons under this strip by name.
        bar->setObjectName("wigTitleBar");
        bar->setFixedHeight(40);
        v->addWidget(bar);
        // Stretch factor 1 gives the body all the height below the strip, so a point at y 100 lies
        // outside the 40 pixel strip.
        v->addWidget(new QWidget(this), 1);
        setWindowTitle("设置");
        initTitleBar(bar);
    }
    QWidget *bar;
    // Counts retranslateUi calls so the language-change test can see that exactly one arrives.
    int retranslated = 0;
    void retranslateUi() override { ++retranslated; }
};

// findChild searches all descendants, so buttons made inside the strip are found from the dialog;
// it returns null when no child has the name.
QToolButton *button(QWidget *root, const char *name)
{
    return root->findChild<QToolButton *>(name);
}

} // namespace

// Checks the frameless flag, the title label, which buttons the dialog strip shows, which parts of
// the strip drag the window, and that the close button rejects.
TEST(TitleBar, DialogStripShowsTitleAndOnlyTheCloseButton)
{
    SampleDialog d(nullptr);
    EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
    auto *title = d.bar->findChild<QLabel *>("lblTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "设置");
    d.setWindowTitle("另一个标题");
    // The label took the title during initTitleBar; a later setWindowTitle leaves it as it was.
    EXPECT_EQ(title->text(), "设置") << "the label copies the title once";

    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Visibility only means something once the dialog is shown, hence the wait for exposure before
    // these checks.
    EXPECT_FALSE(button(&d, "btnMin")->isVisible());
    EXPECT_FALSE(button(&d, "btnMax")->isVisible());
    EXPECT_TRUE(button(&d, "btnClose")->isVisible());
    EXPECT_EQ(button(&d, "btnClose")->toolTip(), "关闭");

    // The strip drags the dialog except on its labels and buttons.
    ASSERT_NE(d.framelessHelper(), nullptr);
    // The helper's title bar height matches the strip's fixed 40 pixels.
    EXPECT_EQ(d.framelessHelper()->titleBarHeight(), 40);
    NativeWindowTester *t = d.framelessHelper()->tester();
    // A point 20 pixels right of the label, at mid height of the strip, is empty strip and so
    // counts as a drag area.
    EXPECT_TRUE(t->hitTest(title->mapTo(&d, QPoint(title->width() + 20, 20))));
    EXPECT_FALSE(t->hitTest(title->mapTo(&d, title->rect().center())));
    QToolButton *close = button(&d, "btnClose");
    EXPECT_FALSE(t->hitTest(close->mapTo(&d, close->rect().center())));
    // (160, 100) is the middle of the 320 x 200 dialog, 60 pixels under the strip.
    EXPECT_FALSE(t->hitTest(QPoint(160, 100))) << "below the strip";

    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

// A dialog built with closeDisabled shows a disabled close button, and an Enter event does not
// swap its icon as it does in the hover test below.
TEST(TitleBar, CloseDisabledKeepsItsIconState)
{
    SampleDialog d(nullptr, false, true);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QToolButton *close = button(&d, "btnClose");
    EXPECT_FALSE(close->isEnabled());
    // cacheKey changes when the icon is replaced, so an equal key after Enter means no hover icon
    // was set.
    const qint64 before = close->icon().cacheKey();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(close, &enter);
    EXPECT_EQ(close->icon().cacheKey(), before) << "the icon was not replaced";
}

namespace {
QImage iconImage(const QIcon &icon)
{
    // Renders each icon at a fixed 16 x 16 in one pixel format, so two icons compare pixel by
    // pixel however each was loaded.
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}
} // namespace

TEST(TitleBar, CloseButtonSwapsIconOnHover)
{
    // The night theme supplies the resource icons that the images below are loaded from.
    ASSERT_TRUE(tenrik::test::useTheme("night"));
    SampleDialog d(nullptr);
    d.show();
    QToolButton *close = button(&d, "btnClose");
    const QImage normal = iconImage(QIcon(":/icon/ic_close.svg"));
    const QImage hover = iconImage(QIcon(":/icon/ic_close_hover.svg"));
    ASSERT_FALSE(normal.isNull());
    // If both files drew the same image, the swap could not be seen, so the test stops here.
    ASSERT_NE(normal, hover);
    EXPECT_EQ(iconImage(close->icon()), normal);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(close, &enter);
    EXPECT_EQ(iconImage(close->icon()), hover);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(close, &leave);
    EXPECT_EQ(iconImage(close->icon()), normal);
}

// With m_ignoreEscape set, Escape leaves the dialog open; without it, Escape closes it.
TEST(TitleBar, EscapeRejectsUnlessIgnored)
{
    SampleDialog plain(nullptr);
    plain.show();
    QTest::keyClick(&plain, Qt::Key_Escape);
    EXPECT_FALSE(plain.isVisible());

    SampleDialog sticky(nullptr, true);
    sticky.show();
    QTest::keyClick(&sticky, Qt::Key_Escape);
    EXPECT_TRUE(sticky.isVisible());
}

// The dialog's parent is a small child widget, yet it centres over that widget's top-level window.
// Example: top at (100, 100), 800 x 600, dialog 320 x 200 gives (100 + 240, 100 + 200) = (340,
// 300).
TEST(TitleBar, CentresOverTheParentWindowOnFirstShowOnly)
{
    QWidget top;
    top.setGeometry(100, 100, 800, 600);
    auto *inner = new QWidget(&top);
    inner->setGeometry(10, 10, 50, 50);
    top.show();
    SampleDialog d(inner);
    d.show();
    EXPECT_EQ(d.pos(), QPoint(top.x() + (top.width() - 320) / 2, top.y() + (top.height() - 200) / 2));
    d.hide();
    // Moved while hidden, the dialog keeps (5, 5) on the second show, so centring happens on the
    // first show only.
    d.move(5, 5);
    d.show();
    EXPECT_EQ(d.pos(), QPoint(5, 5));

    // With no parent the dialog is not moved, so the position set before showing stands.
    SampleDialog orphan(nullptr);
    orphan.move(7, 9);
    orphan.show();
    EXPECT_EQ(orphan.pos(), QPoint(7, 9)) << "no parent: the window system places it";
}

// One LanguageChange event sent to the dialog leads to one retranslateUi call.
TEST(TitleBar, LanguageChangeRetranslates)
{
    SampleDialog d(nullptr);
    QEvent e(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&d, &e);
    EXPECT_EQ(d.retranslated, 1);
}

// A TitleBarCtrlWidget inside a plain window drives that window: the max button toggles maximised
// and its tooltip follows the state, min minimises, and close hides.
TEST(TitleBar, ControlStripFollowsItsWindowState)
{
    QWidget window;
    window.resize(600, 400);
    auto *ctrl = new TitleBarCtrlWidget(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolButton *max = button(ctrl, "btnMax");
    EXPECT_EQ(max->toolTip(), "最大化");

    QTest::mouseClick(max, Qt::LeftButton);
    // Window state changes come back from the window system later, so each step waits up to 15
    // seconds instead of checking at once.
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return window.isMaximized(); }, 15000));
    EXPECT_TRUE(tenrik::test::waitUntil([&] { return max->toolTip() == "恢复"; }, 15000));

    QTest::mouseClick(max, Qt::LeftButton);
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return !window.isMaximized(); }, 15000));
    EXPECT_TRUE(tenrik::test::waitUntil([&] { return max->toolTip() == "最大化"; }, 15000));

    QTest::mouseClick(button(ctrl, "btnMin"), Qt::LeftButton);
    EXPECT_TRUE(tenrik::test::waitUntil([&] { return window.isMinimized(); }, 15000));

    // Close is checked without waiting, because the click is expected to hide the window at once.
    QTest::mouseClick(button(ctrl, "btnClose"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}
