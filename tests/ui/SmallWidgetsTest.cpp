// The red-dot button's badge, the list widget's sideways wheel and the marquee label's roll,
// each on real widgets with real events.
#include "UiWait.h"
#include "ui/widgets/QtListWidget2.h"
#include "ui/widgets/QtMarqueeLabel.h"
#include "ui/widgets/QtToolButtonRedDot.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using tenrik::test::waitUntil;

namespace {

bool isReddish(const QColor &c)
{
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

// Both edges of the area are included, since QRect's right() and bottom() are the last column and
// row inside it.
int countPixels(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &test)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(RedDotButton, ShowsAndHidesItsCount)
{
    // One Fusion style for both buttons, so the plain tool button's image is a pixel-exact
    // reference for a face without a badge.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    QtToolButtonRedDot button;
    button.setStyle(fusion.get());
    button.setFixedSize(60, 36);
    QToolButton plain;
    plain.setStyle(fusion.get());
    plain.setFixedSize(60, 36);
    const QImage reference = plain.grab().toImage();

    EXPECT_EQ(button.grab().toImage(), reference) << "count 0 is a plain tool button";
    EXPECT_TRUE(button.badgeRect().isNull());

    // The badge fields are set directly; grab() paints the widget on the spot, so each image shows
    // the latest values.
    button.count = 7;
    button.update();
    // 3 * 36 / 7 = 15 pixels, 2 from the top right corner.
    const QRect badge = button.badgeRect();
    // At the top right: x = 60 - 2 - 15 = 43 and y = 2.
    EXPECT_EQ(badge, QRect(60 - 2 - 15, 2, 15, 15));
    const QImage withBadge = button.grab().toImage();
    // Two points inside the disc, left of centre and near its bottom, must be red, while three
    // pixels left of the badge must not, so the badge keeps to its rect.
    EXPECT_TRUE(isReddish(withBadge.pixelColor(badge.left() + 2, badge.center().y())));
    EXPECT_TRUE(isReddish(withBadge.pixelColor(badge.center().x(), badge.bottom() - 1)));
    EXPECT_FALSE(isReddish(withBadge.pixelColor(badge.left() - 3, badge.center().y())));
    const int white = countPixels(withBadge, badge, [](const QColor &c) { return c.lightness() > 200 && c.saturation() < 60; });
    EXPECT_GT(white, 4) << "the number is drawn in white on the disc";
    // The left 40 columns end before the badge starts at x = 43, so any red there would be painted
    // outside it.
    EXPECT_EQ(countPixels(withBadge, QRect(0, 0, 40, 36), isReddish), 0) << "nothing else is red";

    // A long number is drawn in full, shrunk only by the badge; a bigger badge shows more ink.
    button.count = 1234;
    // The rect from count 7 still applies, as neither the badge's size nor its corner has changed
    // yet.
    const int inkSmall = countPixels(button.grab().toImage(), badge, [](const QColor &c) { return c.lightness() > 200 && c.saturation() < 60; });
    EXPECT_GT(inkSmall, 0);

    // Other corners and sizes.
    button.count = 3;
    button.badgeSize = QSize(10, 10);
    button.alignment = Qt::AlignLeft | Qt::AlignBottom;
    // Bottom left: x = 2 and y = 36 - 2 - 10 = 24.
    EXPECT_EQ(button.badgeRect(), QRect(2, 36 - 2 - 10, 10, 10));
    button.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    // Centred, with no margin: x = (60 - 10) / 2 = 25 and y = (36 - 10) / 2 = 13.
    EXPECT_EQ(button.badgeRect(), QRect(25, 13, 10, 10));

    button.count = 0;
    EXPECT_EQ(button.grab().toImage(), reference) << "the badge goes with the count";
}

TEST(ListWidget2, WheelScrollsSideways)
{
    QtListWidget2 list;
    list.setFlow(QListView::LeftToRight);
    list.setWrapping(false);
    list.resize(300, 80);
    for (int i = 0; i < 60; ++i)
        list.addItem(QString("游戏 %1").arg(i));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QScrollBar *h = list.horizontalScrollBar();
    // Sixty items laid out in one row must overflow 300 pixels, or there is nothing to scroll
    // sideways.
    ASSERT_GT(h->maximum(), 0);
    ASSERT_EQ(h->value(), 0);

    // Sends one downward notch (angle delta -120) straight to the given widget and returns whether
    // the event was accepted.
    auto wheelDown = [&](QWidget *target) {
        const QPointF pos(100, 40);
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheelDown(list.viewport()));
    EXPECT_GT(h->value(), 0) << "the wheel moved the list sideways";
    const int after = h->value();
    // A second notch moves it further, so the wheel steps the bar rather than jumping it to one
    // fixed place.
    EXPECT_TRUE(wheelDown(list.viewport()));
    EXPECT_GT(h->value(), after);

    // Off: the usual vertical wheel of a vertical list.
    QtListWidget2 vertical;
    // Switched off before any items go in; the list keeps its default top-to-bottom flow.
    vertical.horizontalWheel = false;
    vertical.resize(200, 100);
    for (int i = 0; i < 60; ++i)
        vertical.addItem(QString("游戏 %1").arg(i));
    vertical.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vertical));
    // The return is not checked here: only which bar moved matters.
    wheelDown(vertical.viewport());
    EXPECT_GT(vertical.verticalScrollBar()->value(), 0);
    EXPECT_EQ(vertical.horizontalScrollBar()->value(), 0);
}

TEST(MarqueeLabel, RollsOnlyPlainTextWiderThanItself)
{
    QWidget window;
    window.resize(400, 60);
    auto *label = new QtMarqueeLabel(&window);
    label->setText("超级马里奥兄弟 Super Mario Bros. 3");
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
    // Forty pixels wider than its text, so the text fits.
    label->setGeometry(0, 0, textWidth + 40, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Fits: no roll, even after startRoll.
    label->startRoll();
    EXPECT_FALSE(label->isRolling());
    tenrik::test::spin(100);
    EXPECT_EQ(label->offset(), 0);

    // Narrower than the text: the roll starts at the resize.
    const QImage still = label->grab().toImage();
    // Half the text's width: isRolling is true right after the resize, with no event loop run in
    // between.
    label->resize(textWidth / 2, 30);
    EXPECT_TRUE(label->isRolling());
    ASSERT_TRUE(waitUntil([&] { return label->offset() > 5; }));
    // The label no longer matches the left half of its still image, so the offset is painted, not
    // only counted.
    EXPECT_NE(label->grab().toImage(), still.copy(0, 0, textWidth / 2, 30));

    // It re-enters from the right once the text has gone by.
    label->stopRoll();
    label->setSpeed(1);
    label->startRoll();
    // At speed 1, once the text has gone by, the offset turns negative, and it never falls below 1
    // - width: the text comes back in from within the label's right edge.
    ASSERT_TRUE(waitUntil([&] { return label->offset() < 0; }, 20000));
    EXPECT_GE(label->offset(), 1 - label->width());

    // Hidden: the offset stands still.
    label->hide();
    const int hiddenAt = label->offset();
    tenrik::test::spin(100);
    EXPECT_EQ(label->offset(), hiddenAt);
    label->show();

    label->stopRoll();
    EXPECT_FALSE(label->isRolling());
    const int stoppedAt = label->offset();
    tenrik::test::spin(100);
    EXPECT_EQ(label->offset(), stoppedAt);

    // Rich text and pictures never roll.
    label->setText("<b>超级马里奥兄弟 Super Mario Bros. 3 超级马里奥兄弟</b>");
    label->startRoll();
    EXPECT_FALSE(label->isRolling());
    QPixmap picture(600, 20);
    picture.fill(Qt::gray);
    // At 600 pixels the picture is wider than the label, so only its being a picture keeps it
    // still.
    label->setPixmap(picture);
    label->startRoll();
    EXPECT_FALSE(label->isRolling());
}
