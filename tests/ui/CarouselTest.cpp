// The carousel driven by its timer and by real mouse and key events: automatic advance with
// wrap or blank end, pause while hovered, arrows, indicators, keys, clicks on overlapping
// cards, the three layouts, and empty or shrinking lists that keep the index inside the list.
#include "UiWait.h"
#include "ui/widgets/QtCarousel.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using tenrik::test::waitUntil;

namespace {

const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};

QList<BannerItem> makeItems(int n)
{
    QList<BannerItem> items;
    for (int i = 0; i < n; ++i) {
        QPixmap p(40, 30);
        p.fill(kColours[i % 6]);
        items.append(BannerItem{p, QString("item %1").arg(i), QVariant(100 + i), QRect()});
    }
    return items;
}

// A carousel in a window with room around it, so the pointer can enter and leave it.
class CarouselTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(800, 400);
        m_carousel = new QtCarousel(&m_window);
        m_carousel->setGeometry(50, 50, 600, 240);
        m_outside = new QWidget(&m_window);
        m_outside->setGeometry(0, 320, 800, 80);
        QObject::connect(m_carousel, &QtCarousel::changed, [this](int i, QVariant v) { m_changed.emplace_back(i, v.toInt()); });
        QObject::connect(m_carousel, &QtCarousel::clicked, [this](int i, QVariant v) { m_clicked.emplace_back(i, v.toInt()); });
    }
    void show()
    {
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        QTest::mouseMove(m_outside, QPoint(5, 5));
        QCoreApplication::processEvents();
    }
    void moveInto(QPoint pos) { QTest::mouseMove(m_carousel, pos); }
    void leave() { QTest::mouseMove(m_outside, QPoint(10, 10)); }
    QColor pixel(QPoint pos) { return m_carousel->grab().toImage().pixelColor(pos); }
    QPoint centre(const QRect &r) { return QRectF(r).center().toPoint(); }

    QWidget m_window;
    QtCarousel *m_carousel = nullptr;
    QWidget *m_outside = nullptr;
    std::vector<std::pair<int, int>> m_changed;
    std::vector<std::pair<int, int>> m_clicked;
};

using Changes = std::vector<std::pair<int, int>>;

} // namespace

TEST_F(CarouselTest, AdvancesOnItsTimerAndWraps)
{
    m_carousel->interval = 60;
    m_carousel->layoutMode = 1;
    show();
    m_carousel->setItems(makeItems(3));
    EXPECT_EQ(m_carousel->currentIndex(), -1) << "setItems leaves the index to the first timeout";
    EXPECT_EQ(m_carousel->timerInterval(), 10);
    ASSERT_TRUE(waitUntil([&] { return m_changed.size() >= 4; }));
    EXPECT_EQ(Changes(m_changed.begin(), m_changed.begin() + 4), (Changes{{0, 100}, {1, 101}, {2, 102}, {0, 100}}));
    EXPECT_EQ(m_carousel->timerInterval(), 60);
    // The current picture fills the widget in the single-picture layout.
    const int now = m_carousel->currentIndex();
    EXPECT_EQ(pixel(QPoint(300, 120)), kColours[now]);
}

TEST_F(CarouselTest, WithoutLoopTheAdvanceEndsBlankButTheKeysStillWrap)
{
    m_carousel->interval = 30;
    m_carousel->layoutMode = 1;
    m_carousel->loop = false;
    show();
    m_carousel->setItems(makeItems(2));
    ASSERT_TRUE(waitUntil([&] { return m_changed.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == -1; }));
    tenrik::test::spin(100);
    EXPECT_EQ(m_changed.size(), 2u) << "the blank end emits nothing";
    EXPECT_FALSE(m_carousel->isTimerActive());
    EXPECT_NE(pixel(QPoint(300, 120)), kColours[0]);
    EXPECT_NE(pixel(QPoint(300, 120)), kColours[1]);

    // From none, Right selects the first item; from the last, Right wraps to the first.
    m_carousel->setFocus();
    QTest::keyClick(m_carousel, Qt::Key_Right);
    EXPECT_EQ(m_carousel->currentIndex(), 0);
    QTest::keyClick(m_carousel, Qt::Key_Right);
    QTest::keyClick(m_carousel, Qt::Key_Right);
    EXPECT_EQ(m_carousel->currentIndex(), 0);
    QTest::keyClick(m_carousel, Qt::Key_Left);
    EXPECT_EQ(m_carousel->currentIndex(), 1);
    EXPECT_EQ(m_changed.back(), std::make_pair(1, 101));
}

TEST_F(CarouselTest, HoverPausesAndLeavingResumes)
{
    m_carousel->interval = 80;
    show();
    m_carousel->setItems(makeItems(4));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == 0; }));
    ASSERT_TRUE(m_carousel->isTimerActive());

    moveInto(QPoint(300, 100));
    ASSERT_TRUE(waitUntil([&] { return !m_carousel->isTimerActive(); }));
    // A loaded machine may have advanced once more before the pointer arrived.
    const int pausedAt = m_carousel->currentIndex();
    const std::size_t changesWhileHovered = m_changed.size();
    tenrik::test::spin(300);
    EXPECT_EQ(m_changed.size(), changesWhileHovered) << "no advance while the pointer is over it";
    EXPECT_EQ(m_carousel->currentIndex(), pausedAt);

    leave();
    ASSERT_TRUE(waitUntil([&] { return m_carousel->isTimerActive(); }));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == (pausedAt + 1) % 4; }));
}

TEST_F(CarouselTest, ArrowsStepAndAreHighlightedUnderThePointer)
{
    m_carousel->autoPlay = false;
    m_carousel->layoutMode = 1;
    show();
    m_carousel->setItems(makeItems(3));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == 0; }));

    const QPoint left = centre(m_carousel->leftArrowRect());
    const QPoint right = centre(m_carousel->rightArrowRect());
    // Arrow mode 1: drawn only while hovered.
    const QColor bare = pixel(left + QPoint(10, 0));
    EXPECT_EQ(bare, kColours[0]);
    moveInto(QPoint(300, 100));
    ASSERT_TRUE(waitUntil([&] { return pixel(left + QPoint(10, 0)) != kColours[0]; }));
    const QColor faint = pixel(left + QPoint(10, 0));
    moveInto(left + QPoint(10, 0));
    QCoreApplication::processEvents();
    const QColor highlighted = pixel(left + QPoint(10, 0));
    EXPECT_LT(highlighted.lightness(), faint.lightness()) << "darker under the pointer (0.5 against 0.15)";

    QTest::mouseClick(m_carousel, Qt::LeftButton, {}, left);
    EXPECT_EQ(m_carousel->currentIndex(), 2) << "previous from the first wraps to the last";
    QTest::mouseClick(m_carousel, Qt::LeftButton, {}, right);
    QTest::mouseClick(m_carousel, Qt::LeftButton, {}, right);
    EXPECT_EQ(m_carousel->currentIndex(), 1);
    EXPECT_TRUE(m_clicked.empty()) << "an arrow's click is not a click on the picture";
    EXPECT_EQ(m_changed, (Changes{{0, 100}, {2, 102}, {0, 100}, {1, 101}}));

    // Arrow mode 2: neither drawn nor clickable; the click lands on the picture.
    m_carousel->arrowMode = 2;
    m_carousel->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(pixel(left + QPoint(10, 0)), kColours[1]);
    QTest::mouseClick(m_carousel, Qt::LeftButton, {}, left);
    EXPECT_EQ(m_carousel->currentIndex(), 1);
    EXPECT_EQ(m_clicked, (Changes{{1, 101}}));
}

TEST_F(CarouselTest, HoveringAnIndicatorSelectsItsItem)
{
    m_carousel->autoPlay = false;
    show();
    m_carousel->setItems(makeItems(5));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == 0; }));
    const QRect third = m_carousel->indicatorRect(2);
    EXPECT_EQ(third, QRect((600 - 100 + 4) / 2 + 40, 230, 16, 4));
    moveInto(centre(third));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == 2; }));
    EXPECT_EQ(m_changed.back(), std::make_pair(2, 102));
    // The current indicator is drawn at full strength, the others faint.
    const QImage image = m_carousel->grab().toImage();
    EXPECT_GT(image.pixelColor(centre(third)).lightness(), image.pixelColor(centre(m_carousel->indicatorRect(0))).lightness());

    // Another hover mode: indicators do not select.
    m_carousel->indicatorHoverSelection = 1;
    moveInto(centre(m_carousel->indicatorRect(4)));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_carousel->currentIndex(), 2);
}

TEST_F(CarouselTest, ThreeCardsOverlapAndBothReportAClick)
{
    m_carousel->autoPlay = false;
    show();
    m_carousel->setItems(makeItems(4));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == 0; }));
    m_carousel->grab(); // lays the cards out
    const auto &items = m_carousel->items();
    // w = 600, h = 240: the current card is (150, 0, 300, 240); its neighbours move by 150 and
    // lose 16 pixels at the top and bottom.
    EXPECT_EQ(items[0].rect, QRect(150, 0, 300, 240));
    EXPECT_EQ(items[3].rect, QRect(0, 16, 300, 208));
    EXPECT_EQ(items[1].rect, QRect(300, 16, 300, 208));
    EXPECT_TRUE(items[2].rect.isNull()) << "not shown";
    EXPECT_EQ(pixel(QPoint(300, 120)), kColours[0]) << "the current card on top";

    QTest::mouseClick(m_carousel, Qt::LeftButton, {}, QPoint(400, 120));
    EXPECT_EQ(m_clicked, (Changes{{0, 100}, {1, 101}})) << "the overlapping cards both report, lower index first";
}

TEST_F(CarouselTest, GalleryLayouts)
{
    m_carousel->autoPlay = false;
    m_carousel->layoutMode = 2;
    m_carousel->itemSize = QSize(100, 80);
    show();
    // Justified: five items fit into 600 pixels, spread evenly around the area's centre
    // (QRect::center: x 299).
    m_carousel->setItems(makeItems(5));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == 0; }));
    m_carousel->grab();
    auto items = m_carousel->items();
    EXPECT_EQ(items[0].rect, QRect(249, 0, 100, 80));
    EXPECT_EQ(items[1].rect, QRect(374, 0, 100, 80)); // gap (600 - 500) / 4 = 25
    EXPECT_EQ(items[2].rect, QRect(499, 0, 100, 80));
    EXPECT_EQ(items[4].rect, QRect(124, 0, 100, 80));
    EXPECT_EQ(items[3].rect, QRect(-1, 0, 100, 80));

    // Centred with at most three visible and arrows outside: one neighbour a side, spacing 16.
    m_carousel->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    m_carousel->maxVisible = 3;
    m_carousel->arrowPosition = 0;
    m_carousel->grab();
    items = m_carousel->items();
    EXPECT_EQ(m_carousel->pictureArea(), QRect(64, 0, 472, 240));
    EXPECT_EQ(items[0].rect, QRect(249, 0, 100, 80));
    EXPECT_EQ(items[1].rect, QRect(365, 0, 100, 80));
    EXPECT_EQ(items[4].rect, QRect(133, 0, 100, 80));
    EXPECT_TRUE(items[2].rect.isNull());
    EXPECT_TRUE(items[3].rect.isNull());

    // Side opacity darkens all but the current item.
    m_carousel->sideOpacity = 0.5f;
    const QImage image = m_carousel->grab().toImage();
    EXPECT_EQ(image.pixelColor(300, 40), kColours[0]);
    const QColor side = image.pixelColor(416, 40);
    EXPECT_NEAR(side.green(), 128, 3) << side.name().toStdString();

    // Two items: the second one stands right of the first, not left of it, so that the strip
    // reads in the list's order.
    m_carousel->sideOpacity = 1.0f;
    m_carousel->setCurrentIndex(-1);
    m_carousel->setItems(makeItems(2));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == 0; }));
    m_carousel->grab();
    items = m_carousel->items();
    EXPECT_EQ(items[0].rect, QRect(249, 0, 100, 80));
    EXPECT_EQ(items[1].rect, QRect(365, 0, 100, 80));

    // Without an item size, two items are never drawn.
    m_carousel->itemSize = QSize(-1, -1);
    m_carousel->setItems(makeItems(2));
    m_carousel->grab();
    for (const BannerItem &item : m_carousel->items())
        EXPECT_TRUE(item.rect.isNull());
}

TEST_F(CarouselTest, EmptyAndShrinkingListsKeepTheIndexInside)
{
    m_carousel->autoPlay = false;
    m_carousel->arrowMode = 2;
    show();
    // Empty: arrows drawn even in mode 2, navigation does nothing.
    const QPoint left = centre(m_carousel->leftArrowRect());
    const QImage empty = m_carousel->grab().toImage();
    EXPECT_NE(empty.pixelColor(left), empty.pixelColor(QPoint(300, 5))) << "an arrow circle is drawn";
    m_carousel->setFocus();
    QTest::keyClick(m_carousel, Qt::Key_Left);
    QTest::keyClick(m_carousel, Qt::Key_Right);
    EXPECT_EQ(m_carousel->currentIndex(), -1);
    EXPECT_TRUE(m_changed.empty());

    // Previous with no current item selects the last one.
    m_carousel->layoutMode = 1;
    m_carousel->setItems(makeItems(3));
    QTest::keyClick(m_carousel, Qt::Key_Left);
    EXPECT_EQ(m_carousel->currentIndex(), 2);
    EXPECT_EQ(m_changed.back(), std::make_pair(2, 102));

    // A shorter list: the old index lies beyond it and painting must not reach outside.
    m_carousel->setItems(makeItems(5));
    m_carousel->setCurrentIndex(4);
    EXPECT_EQ(m_carousel->currentIndex(), 4);
    m_carousel->setItems(makeItems(2));
    EXPECT_GE(m_carousel->currentIndex(), -1);
    EXPECT_LT(m_carousel->currentIndex(), 2);
    for (int mode : {0, 1, 2}) {
        m_carousel->layoutMode = mode;
        m_carousel->grab();
    }
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == 0; })) << "the first advance starts over";
    m_carousel->setCurrentIndex(9);
    EXPECT_EQ(m_carousel->currentIndex(), 1) << "limited to the list";
    m_carousel->setCurrentIndex(-7);
    EXPECT_EQ(m_carousel->currentIndex(), -1);

    // clear: empty again, no timer.
    m_carousel->clear();
    EXPECT_EQ(m_carousel->currentIndex(), -1);
    EXPECT_TRUE(m_carousel->items().isEmpty());
    EXPECT_FALSE(m_carousel->isTimerActive());
}

TEST_F(CarouselTest, OneItemReselectedOnceAfterLeaving)
{
    m_carousel->interval = 50;
    show();
    m_carousel->setItems(makeItems(1));
    ASSERT_TRUE(waitUntil([&] { return m_changed.size() == 1; }));
    EXPECT_FALSE(m_carousel->isTimerActive()) << "one item: no automatic restart";
    moveInto(QPoint(300, 100));
    QCoreApplication::processEvents();
    leave();
    ASSERT_TRUE(waitUntil([&] { return m_changed.size() == 2; }));
    EXPECT_EQ(m_changed[1], std::make_pair(0, 100));
    tenrik::test::spin(200);
    EXPECT_EQ(m_changed.size(), 2u);
    EXPECT_FALSE(m_carousel->isTimerActive());
}

TEST_F(CarouselTest, PointingHandOnlyOverClickablePictures)
{
    m_carousel->autoPlay = false;
    m_carousel->layoutMode = 1;
    show();
    m_carousel->setItems(makeItems(2));
    ASSERT_TRUE(waitUntil([&] { return m_carousel->currentIndex() == 0; }));
    m_carousel->grab();
    moveInto(QPoint(300, 100));
    EXPECT_EQ(m_carousel->cursor().shape(), Qt::PointingHandCursor);
    moveInto(QPoint(310, 100));
    QObject::disconnect(m_carousel, &QtCarousel::clicked, nullptr, nullptr);
    moveInto(QPoint(300, 100));
    EXPECT_EQ(m_carousel->cursor().shape(), Qt::ArrowCursor) << "nobody listens to clicks";
}
