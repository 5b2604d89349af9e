// The picture dialog's size and start picture, stepping through the pictures by keys and
// arrows, and the QR dialog's picture through the image cache against the test service.
#include "CarouselProbe.h"
#include "DialogEnv.h"
#include "ModalDriver.h"
#include "ui/picture/PictureDialog.h"
#include "ui/picture/QrDialog.h"
#include "ui/widgets/QtCarousel.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

using tenrik::test::waitUntil;

namespace {

// Picture i is filled with kColours[i % 4], so the colour sampled in the carousel tells which
// picture is shown.
const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

// Only the first picture gets the given size, since the dialog is sized from it. A size with a
// zero side gives a null pixmap, which is left unfilled.
QList<BannerItem> pictures(int n, QSize first = QSize(1200, 800))
{
    QList<BannerItem> items;
    for (int i = 0; i < n; ++i) {
        QPixmap p(i == 0 ? first : QSize(640, 480));
        if (!p.isNull())
            p.fill(kColours[i % 4]);
        BannerItem item;
        item.picture = p;
        items << item;
    }
    return items;
}

class PictureDialogTest : public tenrik::test::DialogTest
{
protected:
    int availableHeight() const { return QGuiApplication::primaryScreen()->availableGeometry().height(); }
};

} // namespace

TEST(PictureDialogSize, FollowsTheFirstPicture)
{
    struct Case
    {
        QSize picture;
        int available;
        QSize expected;
    };
    // The table expects width capped at 600 and height at available - 50, keeping the aspect ratio
    // and truncating: 600x2000 with 1040 available caps the height at 990 and the width at 600 *
    // 990 / 2000 = 297, and 1920x1080 gives 600 * 1080 / 1920 = 337.5, so 337.
    const Case cases[] = {
        {{1200, 800}, 1040, {600, 400}},
        {{600, 2000}, 1040, {297, 990}},
        {{1920, 1080}, 1040, {600, 337}},
        {{600, 600}, 640, {590, 590}},
        // Without a width or a height there is no aspect ratio: a fixed size.
        {{0, 800}, 1040, {600, 400}},
        {{1200, 0}, 1040, {600, 400}},
        {{0, 0}, 1040, {600, 400}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PictureDialog::sizeFor(c.picture, c.available), c.expected) << c.picture.width() << "x" << c.picture.height();
}

TEST_F(PictureDialogTest, OpensAtThePictureAskedForAndSteps)
{
    // Computed from the real screen, so the check holds whatever screen the test runs on.
    const QSize expected = PictureDialog::sizeFor(QSize(1200, 800), availableHeight());
    for (int index : {0, 2, 3}) {
        PictureDialog dialog("超级马里奥兄弟", pictures(4), index, &m_window);
        EXPECT_EQ(dialog.size(), expected) << "from the first picture, whichever is shown first";
        EXPECT_EQ(dialog.windowTitle(), "超级马里奥兄弟");
        auto *carousel = dialog.findChild<QtCarousel *>("wigBanner");
        ASSERT_NE(carousel, nullptr);
        EXPECT_FALSE(carousel->loop);
        EXPECT_FALSE(carousel->autoPlay);
        EXPECT_EQ(carousel->layoutMode, 1);
        EXPECT_EQ(carousel->arrowMode, 0);
        dialog.show();
        // The carousel reaches the start index only after the dialog is shown, so the test waits
        // for it.
        ASSERT_TRUE(waitUntil([&] { return carousel->currentIndex() == index; })) << index;
        const QImage image = carousel->grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2 + 40), kColours[index]) << index;
        EXPECT_EQ(tenrik::test::litDot(carousel), index) << "the dot marks the picture shown";
    }

    // Keys go to the carousel; Right wraps from the last picture even without loop.
    PictureDialog dialog("魂斗罗", pictures(3), 2, &m_window);
    auto *carousel = dialog.findChild<QtCarousel *>("wigBanner");
    dialog.show();
    // Keyboard focus only goes to an active window, so the dialog must be active before keys are
    // sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(waitUntil([&] { return carousel->currentIndex() == 2; }));
    EXPECT_TRUE(carousel->hasFocus());
    // Every step moves the lit dot with the picture.
    const QPoint middle(carousel->width() / 2, carousel->height() / 2 + 40);
    const auto shows = [&](int index) {
        return carousel->currentIndex() == index && tenrik::test::litDot(carousel) == index
               && tenrik::test::colourAt(carousel, middle) == kColours[index];
    };
    EXPECT_TRUE(shows(2));
    // Keys go to whichever widget has focus, which the check above shows is the carousel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(shows(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(shows(2));
    // The arrows are drawn at all times and step too.
    QTest::mouseClick(carousel, Qt::LeftButton, {}, QRectF(carousel->leftArrowRect()).center().toPoint());
    EXPECT_TRUE(shows(1));
    QTest::mouseClick(carousel, Qt::LeftButton, {}, QRectF(carousel->rightArrowRect()).center().toPoint());
    EXPECT_TRUE(shows(2));
}

TEST_F(PictureDialogTest, EmptyOrOutOfRangeInputStaysSafe)
{
    // An empty list falls back to the fixed 600 x 400 size and leaves the carousel with no current
    // index, -1.
    PictureDialog empty("空", {}, 0, &m_window);
    EXPECT_EQ(empty.size(), QSize(600, 400));
    empty.show();
    // spin lets the show and any deferred index change run before the check.
    tenrik::test::spin(50);
    EXPECT_EQ(empty.findChild<QtCarousel *>()->currentIndex(), -1);

    // Index 7 of two pictures is clamped to the last one, index 1.
    PictureDialog zero("零", pictures(2, QSize(0, 0)), 7, &m_window);
    EXPECT_EQ(zero.size(), QSize(600, 400));
    auto *carousel = zero.findChild<QtCarousel *>();
    zero.show();
    ASSERT_TRUE(waitUntil([&] { return carousel->currentIndex() == 1; })) << "an index past the end shows the last picture";
    // Grabbing forces a paint of the null pictures, which must not crash.
    zero.grab();
}

TEST_F(PictureDialogTest, QrPictureComesOnceThroughTheCache)
{
    const std::string path = "/images/tksbnew.jpg";
    m_service.addFile(path, tenrik::test::encodedPicture(QSize(258, 258), "JPG", Qt::white));
    // The QR address points at the test service, so each fetch of it is counted there.
    EXPECT_EQ(QrDialog::qrUrl(), m_service.url() + path);
    // The second opening finds the picture already in the image cache, so the service count must
    // stay at 1.
    for (int opening = 1; opening <= 2; ++opening) {
        QrDialog dialog(&m_window);
        EXPECT_EQ(dialog.windowTitle(), "购买手柄");
        auto *qr = dialog.findChild<QLabel *>("lblQr");
        EXPECT_EQ(qr->size(), QSize(300, 300));
        EXPECT_EQ(dialog.findChild<QLabel *>("lblWxScan")->text(), "微信扫一扫");
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !qr->pixmap().isNull(); })) << "opening " << opening;
        // Shaped for the label: twice its size, corners rounded.
        EXPECT_EQ(qr->pixmap().size(), QSize(600, 600));
        // A fully transparent top-left pixel shows the rounded corner.
        EXPECT_EQ(qr->pixmap().toImage().pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(m_service.count(path), 1u) << "opening " << opening << ": the second comes from the cache";

        // A language change keeps the picture.
        dialog.retranslateUi();
        EXPECT_FALSE(qr->pixmap().isNull());
        EXPECT_EQ(dialog.windowTitle(), "购买手柄");
    }
}

TEST_F(PictureDialogTest, QrFailureLeavesTheCaptionAndAClosedDialogDropsTheReply)
{
    const std::string path = "/images/tksbnew.jpg";
    tenrik::test::Fault missing;
    missing.httpStatus = 404;
    m_service.setFault(path, missing);
    {
        QrDialog dialog(&m_window);
        dialog.show();
        // Waits until the request reaches the service, then spin gives the failing reply time to
        // be handled before the checks.
        ASSERT_TRUE(waitUntil([&] { return m_service.count(path) == 1; }));
        tenrik::test::spin(200);
        auto *qr = dialog.findChild<QLabel *>("lblQr");
        EXPECT_TRUE(qr->pixmap().isNull());
        EXPECT_TRUE(dialog.findChild<QLabel *>("lblWxScan")->isVisible());
    }

    // Closed before the picture arrives: the late delivery finds no label and does nothing.
    m_service.clearFaults();
    tenrik::test::Fault slow;
    slow.delayMs = 300;
    m_service.addFile(path, tenrik::test::encodedPicture(QSize(100, 100), "JPG", Qt::white));
    // The reply is held back 300 ms, so the dialog is destroyed at the end of the block before the
    // picture arrives.
    m_service.setFault(path, slow);
    {
        QrDialog dialog(&m_window);
        dialog.show();
    }
    // The second request is counted once the service sees it; spinning 600 ms then outlasts the
    // 300 ms delay, so the late reply is delivered after the dialog is gone, and the test passes
    // only if that delivery does nothing.
    ASSERT_TRUE(waitUntil([&] { return m_service.count(path) == 2; }));
    tenrik::test::spin(600);
}
