// The pagination bar: the button set of every layout mode, the clamped big steps of the "..."
// buttons, one signal set per click in the documented order, the hover texts of the gaps and
// auto-hide. Driven by real mouse events on a shown bar.
#include "UiWait.h"
#include "ui/widgets/QtPagination.h"

#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Texts of the page buttons in layout order, with "..." for each gap; the prev and next buttons
// are not among them.
QStringList texts(const QtPagination &bar)
{
    QStringList out;
    for (QToolButton *b : bar.pageButtons())
        out << b->text();
    return out;
}

// Texts of the checked page buttons; exactly one entry is expected whenever there are pages.
QStringList checked(const QtPagination &bar)
{
    QStringList out;
    for (QToolButton *b : bar.pageButtons())
        if (b->isChecked())
            out << b->text();
    return out;
}

QToolButton *buttonWithText(const QtPagination &bar, const QString &text)
{
    for (QToolButton *b : bar.pageButtons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A shown bar whose signals are recorded as "name:page" in emission order.
class PaginationTest : public ::testing::Test
{
protected:
    // The bar is shown and exposed before any case so that sizes, visibility and hover events
    // behave as on screen.
    void SetUp() override
    {
        m_window.resize(700, 60);
        m_bar = new QtPagination(&m_window);
        m_bar->move(10, 10);
        // record yields one slot per signal name, so the log interleaves all four signals in the
        // order they are emitted.
        auto record = [this](const char *name) {
            return [this, name](int page) { m_log << QString("%1:%2").arg(name).arg(page); };
        };
        QObject::connect(m_bar, &QtPagination::currentChanged, record("current"));
        QObject::connect(m_bar, &QtPagination::changed, record("changed"));
        QObject::connect(m_bar, &QtPagination::prevClicked, record("prev"));
        QObject::connect(m_bar, &QtPagination::nextClicked, record("next"));
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    // The public fields only take effect once updatePages rebuilds the buttons; adjustSize then
    // applies the new sizeHint, and processEvents lets the layout settle before the checks.
    void set(int total, int current, int pageSize = 10)
    {
        m_bar->total = total;
        m_bar->current = current;
        m_bar->pageSize = pageSize;
        m_bar->updatePages();
        m_bar->adjustSize();
        QCoreApplication::processEvents();
    }
    void click(QToolButton *button)
    {
        ASSERT_NE(button, nullptr);
        // Cleared first so the log holds only what this one click emitted.
        m_log.clear();
        // A real press and release at the button centre, so the bar handles it the way it handles
        // a user's click.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
        QCoreApplication::processEvents();
    }

    QWidget m_window;
    QtPagination *m_bar = nullptr;
    QStringList m_log;
};

} // namespace

TEST_F(PaginationTest, ButtonSetOfEveryMode)
{
    struct Case
    {
        int total;
        int pageSize;
        int current;
        int mode;
        const char *buttons;
        bool prevEnabled;
        bool nextEnabled;
    };
    // Pages are total / pageSize rounded up (101 items of 10 give 11). The table expects mode 1 to
    // list every page up to 7 pages, mode 2 near the start (first six, gap, last), mode 3 from
    // page 5 to total - 4 (first, gap, current +-2, gap, last) and mode 4 near the end; no items,
    // or a page size of 0, gives no buttons.
    const Case cases[] = {
        {0, 10, 1, 1, "", false, false},
        {5, 10, 1, 1, "1", false, false},
        {70, 10, 3, 1, "1 2 3 4 5 6 7", true, true},
        {100, 10, 10, 4, "1 ... 5 6 7 8 9 10", true, false},
        {101, 10, 1, 2, "1 2 3 4 5 6 ... 11", false, true},
        {200, 10, 1, 2, "1 2 3 4 5 6 ... 20", false, true},
        {200, 10, 4, 2, "1 2 3 4 5 6 ... 20", true, true},
        {200, 10, 5, 3, "1 ... 3 4 5 6 7 ... 20", true, true},
        {200, 10, 10, 3, "1 ... 8 9 10 11 12 ... 20", true, true},
        {200, 10, 16, 3, "1 ... 14 15 16 17 18 ... 20", true, true},
        {200, 10, 17, 4, "1 ... 15 16 17 18 19 20", true, true},
        {200, 10, 20, 4, "1 ... 15 16 17 18 19 20", true, false},
        {400, 40, 2, 2, "1 2 3 4 5 6 ... 10", true, true},
        {80, 10, 1, 2, "1 2 3 4 5 6 ... 8", false, true},
        {50, 0, 1, 1, "", false, false},
    };
    for (const Case &c : cases) {
        set(c.total, c.current, c.pageSize);
        const QString where = QString("total %1 size %2 page %3").arg(c.total).arg(c.pageSize).arg(c.current);
        EXPECT_EQ(m_bar->mode(), c.mode) << where.toStdString();
        EXPECT_EQ(texts(*m_bar).join(' '), QString(c.buttons)) << where.toStdString();
        // pageButtonCount must agree with the buttons actually built.
        EXPECT_EQ(m_bar->pageButtonCount(), m_bar->pageButtons().size()) << where.toStdString();
        const QStringList on = checked(*m_bar);
        // With no pages there is no current page, so no button may be checked.
        if (c.total > 0 && c.pageSize > 0)
            EXPECT_EQ(on, QStringList{QString::number(c.current)}) << where.toStdString();
        else
            EXPECT_TRUE(on.isEmpty()) << where.toStdString();
        EXPECT_EQ(m_bar->prevButton()->isEnabled(), c.prevEnabled) << where.toStdString();
        EXPECT_EQ(m_bar->nextButton()->isEnabled(), c.nextEnabled) << where.toStdString();
        // Buttons are 32 wide with 4 between them, so the width is 36 * n - 4: 9 buttons in mode 3
        // give 320. With no buttons, max keeps the width at 0 instead of -4.
        EXPECT_EQ(m_bar->sizeHint(), QSize(std::max(0, 36 * m_bar->pageButtonCount() - 4), 32)) << where.toStdString();
        for (QToolButton *b : m_bar->pageButtons()) {
            // Only the gap buttons carry a non-zero big step, negative for the left gap and
            // positive for the right.
            const int step = b->property(QtPagination::PROP_BIG_STEP).toInt();
            EXPECT_EQ(step != 0, b->text() == "...") << where.toStdString();
            EXPECT_EQ(b->size(), QSize(32, 32));
            EXPECT_TRUE(b->autoRaise());
        }
    }
    // Small buttons.
    m_bar->isSmall = true;
    set(200, 10);
    // Small buttons are 24 wide with the same 4 spacing; set(200, 10) is page 10 of 20, mode 3
    // with 9 buttons, so 28 * 9 - 4 = 248.
    EXPECT_EQ(m_bar->sizeHint(), QSize(28 * 9 - 4, 24));
    EXPECT_EQ(m_bar->pageButtons().first()->size(), QSize(24, 24));
    EXPECT_EQ(m_bar->prevButton()->size(), QSize(24, 24));
}

TEST_F(PaginationTest, BigStepsJumpAndClamp)
{
    struct Case
    {
        int current;
        const char *gap; // "left" or "right"
        int expected;
    };
    // A big step moves five pages and clamps to the ends: from page 5 leftwards gives 0, clamped
    // to 1; from page 16 rightwards gives 21, clamped to 20. Page 1 has no left gap, so only its
    // right gap is tried.
    const Case cases[] = {
        {10, "right", 15}, {10, "left", 5}, {5, "left", 1}, {16, "right", 20}, {1, "right", 6}, {20, "left", 15},
    };
    for (const Case &c : cases) {
        set(200, c.current);
        QToolButton *gap = nullptr;
        // The last matching button wins, but the table expects at most one gap on each side, so it
        // is the only candidate.
        for (QToolButton *b : m_bar->pageButtons()) {
            const int step = b->property(QtPagination::PROP_BIG_STEP).toInt();
            if ((step < 0 && QString(c.gap) == "left") || (step > 0 && QString(c.gap) == "right"))
                gap = b;
        }
        click(gap);
        EXPECT_EQ(m_bar->current, c.expected) << c.current << " " << c.gap;
        // A big step emits current then changed, and neither prev nor next.
        EXPECT_EQ(m_log, (QStringList{QString("current:%1").arg(c.expected), QString("changed:%1").arg(c.expected)}));
        EXPECT_EQ(checked(*m_bar), QStringList{QString::number(c.expected)});
    }
}

TEST_F(PaginationTest, EachClickSignalsOnceInOrder)
{
    set(200, 1);
    click(buttonWithText(*m_bar, "3"));
    EXPECT_EQ(m_log, (QStringList{"current:3", "changed:3"}));

    click(m_bar->nextButton());
    // The arrows emit prev or next between current and changed, each carrying the new page.
    EXPECT_EQ(m_log, (QStringList{"current:4", "next:4", "changed:4"}));
    EXPECT_EQ(texts(*m_bar).join(' '), "1 2 3 4 5 6 ... 20");

    click(m_bar->nextButton());
    EXPECT_EQ(m_log, (QStringList{"current:5", "next:5", "changed:5"}));
    EXPECT_EQ(texts(*m_bar).join(' '), "1 ... 3 4 5 6 7 ... 20") << "the middle mode adds a button";

    click(m_bar->prevButton());
    EXPECT_EQ(m_log, (QStringList{"current:4", "prev:4", "changed:4"}));

    // The current page clicked again reports the same page again.
    click(buttonWithText(*m_bar, "4"));
    // Clicking the page that is already current still emits both signals.
    EXPECT_EQ(m_log, (QStringList{"current:4", "changed:4"}));
    EXPECT_EQ(checked(*m_bar), QStringList{"4"}) << "a click does not leave the current page unchecked";

    // The last page button is removed by its own click (middle mode to end mode).
    set(200, 10);
    // Page 20's button belongs to mode 3's layout and is rebuilt away while its own click is
    // handled, because page 20 needs mode 4; the click must still finish with one set of signals.
    click(buttonWithText(*m_bar, "20"));
    EXPECT_EQ(m_log, (QStringList{"current:20", "changed:20"}));
    EXPECT_EQ(texts(*m_bar).join(' '), "1 ... 15 16 17 18 19 20");
    EXPECT_FALSE(m_bar->nextButton()->isEnabled());
    // Disabled at the end: a click does nothing.
    click(m_bar->nextButton());
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_EQ(m_bar->current, 20);
}

TEST_F(PaginationTest, GapsShowTheirDirectionWhileHovered)
{
    set(200, 10);
    QToolButton *left = nullptr;
    QToolButton *right = nullptr;
    for (QToolButton *b : m_bar->pageButtons()) {
        const int step = b->property(QtPagination::PROP_BIG_STEP).toInt();
        if (step < 0)
            left = b;
        else if (step > 0)
            right = b;
    }
    ASSERT_TRUE(left && right);
    // Hover texts change on enter and leave events, which arrive through the event loop, hence
    // waitUntil rather than an immediate check.
    QTest::mouseMove(right, QPoint(5, 5));
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return right->text() == ">>"; }));
    EXPECT_EQ(left->text(), "...");
    QTest::mouseMove(left, QPoint(5, 5));
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return left->text() == "<<"; }));
    EXPECT_EQ(right->text(), "...");
    // Moving onto a page button leaves the left gap, which must turn back to "...".
    QTest::mouseMove(buttonWithText(*m_bar, "10"), QPoint(5, 5));
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return left->text() == "..."; }));
    EXPECT_EQ(right->text(), "...");
}

TEST_F(PaginationTest, AutoHideWithAtMostOnePage)
{
    // autoHide hides the bar with at most one page: 10 items of 10 make one page, 11 make two, 0
    // make none.
    m_bar->autoHide = true;
    set(10, 1);
    EXPECT_FALSE(m_bar->isVisible());
    set(11, 1);
    EXPECT_TRUE(m_bar->isVisible());
    set(0, 1);
    EXPECT_FALSE(m_bar->isVisible());
}

TEST_F(PaginationTest, IconsReplaceTheEndTexts)
{
    QTemporaryDir dir;
    QImage arrow(16, 16, QImage::Format_ARGB32);
    arrow.fill(Qt::gray);
    ASSERT_TRUE(arrow.save(dir.filePath("prev.png")));
    // Only prev gets an icon, so next must keep its ">" text. The icon is written to a real file
    // because prevIcon takes a path.
    m_bar->prevIcon = dir.filePath("prev.png");
    set(30, 2);
    EXPECT_EQ(m_bar->prevButton()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(m_bar->prevButton()->icon().isNull());
    EXPECT_EQ(m_bar->nextButton()->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(m_bar->nextButton()->text(), ">");
    // isFlat takes effect on the next set and turns off auto-raise on the page buttons.
    m_bar->isFlat = true;
    set(30, 2);
    EXPECT_FALSE(m_bar->pageButtons().first()->autoRaise());
}
