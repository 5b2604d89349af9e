// Toasts: size, colours per theme, position, lifetime, and where a toast without a window goes.
#include "UiWait.h"
#include "ui/base/MainWindowRef.h"
#include "ui/widgets/QtToast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QSize expectedSize(const QWidget &w, const QString &text)
{
    QFont f = w.font();
    f.setPixelSize(16);
    const QFontMetrics fm(f);
    return QSize(fm.horizontalAdvance(text) + 72, fm.height() + 32);
}

QList<QtToast *> toastsOf(QWidget *parent)
{
    return parent->findChildren<QtToast *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// An empty text still gets the fixed padding, so the width is exactly 72; expectedSize then has to
// agree on both sides for empty and non-empty text alike.
TEST(QtToastTest, SizeFollowsTheText)
{
    QWidget parent;
    QtToast empty("", QtToast::Info, 1, &parent);
    EXPECT_EQ(empty.width(), 72);
    EXPECT_EQ(empty.size(), expectedSize(empty, ""));
    QtToast zh("下载完成：超级马里奥", QtToast::Success, 1, &parent);
    EXPECT_EQ(zh.size(), expectedSize(zh, "下载完成：超级马里奥"));
    // A loose bound: ten glyphs at 16 pixels must add more than five glyphs' width beyond the
    // padding, whatever the font's exact advances are.
    EXPECT_GT(zh.width(), 72 + 16 * 5);
}

TEST(QtToastTest, ColoursPerTheme)
{
    struct Case
    {
        int type;
        int theme;
        const char *fill;
        const char *text;
    };
    // The text colour is checked through style() alone, while the fill is read off a painted
    // toast; each toast is destroyed at the end of its iteration, so the shared parent never holds
    // more than one.
    const Case cases[] = {
        {QtToast::Info, 2, "#202121", "#909399"},    {QtToast::Success, 2, "#1c2518", "#67c23a"},
        {QtToast::Warning, 2, "#292218", "#E6A23C"}, {QtToast::Error, 2, "#2b1d1d", "#f56c6c"},
        {QtToast::Info, 1, "#ffffff", "#707276"},    {QtToast::Error, 1, "#ffffff", "#f56c6c"},
        {QtToast::Warning, 0, "#ffffff", "#E6A23C"}, // follow-the-system still uses the light table
    };
    QWidget parent;
    parent.resize(600, 300);
    for (const Case &c : cases) {
        EXPECT_EQ(QColor(QtToast::style(c.type, c.theme).text), QColor(c.text)) << c.type << "/" << c.theme;
        QtToast toast("a", c.type, c.theme, &parent);
        const QImage img = toast.grab().toImage();
        // Right of the centred text and inside the rounded border: the fill.
        EXPECT_EQ(QColor(img.pixel(img.width() - 12, img.height() / 2)), QColor(c.fill)) << c.type << "/" << c.theme;
        // The icon is painted at (16, 16): its badge differs from the fill.
        EXPECT_NE(QColor(img.pixel(18 + 2, 26)), QColor(c.fill)) << "icon missing for " << c.type;
    }
    EXPECT_EQ(QtToast::style(QtToast::Warning, 2).icon, ":/icon/ic_warn_24px.svg");
}

TEST(QtToastTest, SlidesInCentredRestsAndDeletesItself)
{
    // The animations follow the clock, so on a loaded machine the event loop may wake late and
    // find them further on: only what the clock allows is checked.
    QElapsedTimer life;
    // Set by the destroyed signal to the milliseconds since the toast was made; it stays -1 if the
    // toast never goes.
    qint64 lived = -1;
    QWidget parent;
    parent.resize(640, 400);
    parent.show();
    life.start();
    QtToast::success(&parent, "保存成功", 1);
    const auto toasts = toastsOf(&parent);
    ASSERT_EQ(toasts.size(), 1);
    QPointer<QtToast> toast = toasts.first();
    QObject::connect(toast, &QObject::destroyed, [&] { lived = life.elapsed(); });
    EXPECT_EQ(toast->type(), QtToast::Success);
    // The centred x, by the same integer division: a 200-wide toast on the 640-wide parent rests
    // at (640 - 200) / 2 = 220.
    const int x = (640 - toast->width()) / 2;
    EXPECT_LT(toast->y(), 8) << "starts above the parent's top edge";

    // Waiting on the pointer and the full position together means the slide-in has ended; the
    // pointer is checked first since the toast may already be deleted.
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return toast && toast->pos() == QPoint(x, 8); }, 10000));
    tenrik::test::spin(1500);
    // The resting position is only checked while the clock says slide plus duration has not
    // passed, so a late wake-up cannot fail a toast that rightly moved on.
    if (life.elapsed() < QtToast::kSlideMs + QtToast::kDuration) {
        ASSERT_FALSE(toast.isNull()) << "still resting";
        EXPECT_EQ(toast->pos(), QPoint(x, 8));
    }
    EXPECT_TRUE(tenrik::test::waitUntil([&] { return toast.isNull(); }, 20000)) << "gone after about 3.2 s";
    // Two slides, in and out, plus the rest: a lower bound only, since the deletion may run late
    // but never early.
    EXPECT_GE(lived, 2 * QtToast::kSlideMs + QtToast::kDuration) << "slid in, rested and slid out";
}

TEST(QtToastTest, NarrowParentGivesNegativeX)
{
    QWidget parent;
    parent.resize(60, 200);
    parent.show();
    QtToast::warning(&parent, "这是一条很长的警告信息", 2);
    const QPointer<QtToast> toast = toastsOf(&parent).first();
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return toast && toast->y() == 8; }, 10000));
    // The toast is centred by the same formula and not clamped to the parent: a 300-wide toast on
    // the 60-wide parent sits at (60 - 300) / 2 = -120.
    EXPECT_EQ(toast->x(), (60 - toast->width()) / 2);
    EXPECT_LT(toast->x(), 0);
}

TEST(QtToastTest, WithoutParentGoesToTheMainWindowOrOnlyToTheLog)
{
    // Made with new so the test can delete it by hand below and see the main window reference
    // clear itself.
    auto *main = new QWidget;
    main->resize(800, 600);
    main->show();
    MainWindowRef::set(main);
    QtToast::error(nullptr, "网络错误 {x}", 2);
    ASSERT_EQ(toastsOf(main).size(), 1);
    // The text comes back exactly as given, braces included.
    EXPECT_EQ(toastsOf(main).first()->text(), "网络错误 {x}");

    // The main window is gone: the reference clears itself and the toast only reaches the log.
    delete main;
    EXPECT_EQ(MainWindowRef::get(), nullptr);
    // Counting every widget before and after shows no toast was made anywhere, not only that none
    // went to a known parent.
    const int before = QApplication::allWidgets().size();
    QtToast::info(nullptr, "nobody sees this", 1);
    EXPECT_EQ(QApplication::allWidgets().size(), before);
}

TEST(QtToastTest, SeveralToastsOverlap)
{
    QWidget parent;
    parent.resize(500, 300);
    parent.show();
    // Two toasts with the same text at once: neither replaces the other, and both rest at the same
    // point, one over the other.
    QtToast::info(&parent, "一", 1);
    QtToast::info(&parent, "一", 1);
    const auto toasts = toastsOf(&parent);
    ASSERT_EQ(toasts.size(), 2);
    const QPointer<QtToast> first = toasts[0], second = toasts[1];
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return first && second && first->y() == 8 && second->y() == 8; }, 10000));
    EXPECT_EQ(first->pos(), second->pos());
}
