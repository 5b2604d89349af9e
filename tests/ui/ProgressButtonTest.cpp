// The progress button: one signal per new value, painted after the event loop runs, a fill in
// proportion to the value on the grabbed pixels, and a plain push button outside (0, 100).
#include "UiWait.h"
#include "ui/widgets/QProgressButton.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor kTrack("#4A4A5C");
const QColor kDone("#956BFF");

// A button of a fixed size in the plain Fusion style, so the pixels are the widget's own.
class ProgressButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_style.reset(QStyleFactory::create("Fusion"));
        m_button.setStyle(m_style.get());
        m_button.setText("获取");
        m_button.setFixedSize(101, 32);
    }
    QImage paintAt(float value)
    {
        m_button.setProgress(value);
        QCoreApplication::processEvents();
        return m_button.grab().toImage();
    }
    // The first column from the left whose pixel in a row above the text is not the done colour.
    static int filledWidth(const QImage &image)
    {
        const int y = 5; // below the corners' rounding, above the text
        int x = 0;
        while (x < image.width() && image.pixelColor(x, y) == kDone)
            ++x;
        return x;
    }

    std::unique_ptr<QStyle> m_style;
    QProgressButton m_button;
};

} // namespace

TEST_F(ProgressButtonTest, SignalsEachNewValueOnceAndPaintsItLater)
{
    QSignalSpy spy(&m_button, &QProgressButton::progressChange);
    m_button.setProgress(0);
    EXPECT_EQ(spy.count(), 1) << "the first value is a change even when it is 0";
    m_button.setProgress(0);
    EXPECT_EQ(spy.count(), 1);
    m_button.setProgress(30);
    m_button.setProgress(30);
    m_button.setProgress(40);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(m_button.shownProgress(), 0) << "painted only once the event loop delivers it";
    QCoreApplication::processEvents();
    EXPECT_EQ(m_button.shownProgress(), 40);
}

TEST_F(ProgressButtonTest, FillFollowsTheValue)
{
    struct Case
    {
        float value;
        int filled; // columns of the done colour from the left edge
    };
    // 101 pixels: the right edge moves left by (value - 100) * 101 / 100, truncated.
    const Case cases[] = {{50, 51}, {1, 2}, {25, 26}, {99.5f, 101}, {75.3f, 77}};
    for (const Case &c : cases) {
        const QImage image = paintAt(c.value);
        EXPECT_EQ(filledWidth(image), c.filled) << c.value;
        // Right of the fill, above the text: the track.
        if (c.filled < 100) {
            EXPECT_EQ(image.pixelColor(c.filled + 1, 5), kTrack) << c.value;
        }
        EXPECT_EQ(image.pixelColor(0, 16), kDone) << c.value;
    }
}

TEST_F(ProgressButtonTest, PlainButtonOutsideTheOpenRange)
{
    QPushButton plain;
    plain.setStyle(m_style.get());
    plain.setText("获取");
    plain.setFixedSize(101, 32);
    const QImage reference = plain.grab().toImage();
    for (float value : {0.0f, 100.0f, 150.0f, -5.0f}) {
        paintAt(50); // a bar first, so a plain face is a real change
        const QImage image = paintAt(value);
        EXPECT_EQ(image, reference) << value;
        EXPECT_EQ(filledWidth(image), 0) << value;
    }
}

TEST_F(ProgressButtonTest, HoverAndPressLightenTheFill)
{
    QWidget window;
    auto *button = new QProgressButton(&window);
    button->setStyle(m_style.get());
    button->setText("获取");
    button->setGeometry(10, 10, 101, 32);
    window.resize(200, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    button->setProgress(50);
    QCoreApplication::processEvents();
    ASSERT_EQ(button->grab().toImage().pixelColor(10, 5), kDone);

    QTest::mouseMove(button, QPoint(50, 16));
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return button->underMouse(); }));
    const QColor hovered = button->grab().toImage().pixelColor(10, 5);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 16));
    const QColor pressed = button->grab().toImage().pixelColor(10, 5);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 16));

    // The done colour over the track at 0.6 (hover) and 0.7 (pressed).
    auto blend = [](double a) {
        return QColor(qRound(kDone.red() * a + kTrack.red() * (1 - a)), qRound(kDone.green() * a + kTrack.green() * (1 - a)),
                      qRound(kDone.blue() * a + kTrack.blue() * (1 - a)));
    };
    auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(near(hovered, blend(0.6))) << hovered.name().toStdString();
    EXPECT_TRUE(near(pressed, blend(0.7))) << pressed.name().toStdString();
}
