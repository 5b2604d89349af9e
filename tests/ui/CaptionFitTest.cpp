// The cut-caption check the screenshots and the tour rely on, against what Qt really draws: a
// label's caption is cut exactly when, drawn with room to spare, its text reaches beyond the
// width under test.
#include "UiWait.h"
#include "ui/base/CaptionFit.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Whether the label's caption reaches beyond its width: drawn with 200 pixels more room (the
// text starts at the same place, as the label is left-aligned), dark ink lies there.
bool drawnCut(QLabel &label)
{
    const int width = label.width();
    label.setFixedWidth(width + 200);
    const QImage wide = label.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    label.setFixedWidth(width);
    for (int x = width; x < wide.width(); ++x)
        for (int y = 0; y < wide.height(); ++y)
            if (qGray(wide.pixel(x, y)) < 128)
                return true;
    return false;
}

struct Case
{
    const char *what;
    const char *styleSheet;
    // The label's width from the text's laid-out width (fractional) and its rounded-up width.
    std::function<int(qreal advance, int needed)> width;
    bool cut;
};

} // namespace

TEST(CaptionFit, ALabelCountsAsCutExactlyWhenItsCaptionIsDrawnCut)
{
    // Hinting off, as the program sets it: advances are fractional.
    QFont font = QApplication::font();
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(13);
    font.setBold(true);
    const QString text = QStringLiteral("Tenrik Emulator");
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    ASSERT_NE(advance, std::floor(advance)) << "the case needs a fractional width";
    const int needed = static_cast<int>(std::ceil(advance));
    const int halfX = QFontMetrics(font).horizontalAdvance(QLatin1Char('x')) / 2;
    ASSERT_GT(halfX, 0);

    const Case cases[] = {
        {"room to spare", "", [](qreal, int n) { return n + 2; }, false},
        {"several pixels short", "", [](qreal, int n) { return n - 6; }, true},
        // Padding gives the label a frame, and a label with a frame and no indent of its own
        // is indented by half an "x": the text no longer fits the padded room.
        {"padded, room for the text but not for the automatic indent", "padding-left: 6px;",
         [](qreal, int n) { return 6 + n + 1; }, true},
        {"padded with the indent accounted for", "padding-left: 6px;",
         [halfX](qreal, int n) { return 6 + halfX + n + 2; }, false},
        {"padded with no indent", "padding-left: 6px; qproperty-indent: 0;", [](qreal, int n) { return 6 + n + 2; }, false},
    };
    for (const Case &c : cases) {
        QLabel label(text);
        label.setFont(font);
        label.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; %1 }").arg(c.styleSheet));
        label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label.setFixedSize(c.width(advance, needed), 30);
        label.show();
        tenrik::test::spin(10);
        EXPECT_EQ(drawnCut(label), c.cut) << c.what << ": the case itself is wrong";
        EXPECT_EQ(CaptionFit::clipped(label), c.cut)
            << c.what << ": needs " << CaptionFit::needed(label) << ", room " << CaptionFit::room(label);
    }

    // The painter clips a text whose laid-out width exceeds its room by any fraction of a
    // pixel: the rounded-up width fits, the rounded-down one does not.
    QLabel label(text);
    label.setFont(font);
    label.setFixedWidth(needed);
    EXPECT_FALSE(CaptionFit::clipped(label));
    label.setFixedWidth(static_cast<int>(std::floor(advance)));
    EXPECT_TRUE(CaptionFit::clipped(label)) << "laid out in " << advance << " px";
}

TEST(CaptionFit, OnlyOneLineCaptionsCountAndButtonsNeedTheirTextsWidth)
{
    QLabel wrapped(QStringLiteral("a caption that wraps onto more lines"));
    wrapped.setWordWrap(true);
    QLabel rich(QStringLiteral("<b>a rich caption longer than its room</b>"));
    QLabel eliding(QStringLiteral("a caption that elides on purpose"));
    eliding.setProperty("shotMayClip", true);
    QLabel empty;
    for (QLabel *label : {&wrapped, &rich, &eliding, &empty}) {
        label->setFixedWidth(20);
        EXPECT_FALSE(CaptionFit::clipped(*label)) << label->text().toStdString();
    }
    // Centred text is not indented: a framed centred label has its whole padded room.
    QLabel centred(QStringLiteral("Centre"));
    centred.setStyleSheet(QStringLiteral("padding-left: 6px;"));
    centred.setAlignment(Qt::AlignCenter);
    centred.setFixedWidth(6 + CaptionFit::needed(centred));
    centred.show();
    tenrik::test::spin(10);
    EXPECT_FALSE(CaptionFit::clipped(centred));

    // A caption broken by its own line ends needs its widest line, drawn or not.
    QLabel lines(QStringLiteral("a short line\na second line that is the widest\nend"));
    lines.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
    lines.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int widest = static_cast<int>(std::ceil(QFontMetricsF(lines.font()).horizontalAdvance(QStringLiteral("a second line that is the widest"))));
    EXPECT_EQ(CaptionFit::needed(lines), widest);
    lines.setFixedSize(widest + 2, 80);
    lines.show();
    tenrik::test::spin(10);
    EXPECT_FALSE(drawnCut(lines)) << "the case itself is wrong";
    EXPECT_FALSE(CaptionFit::clipped(lines));
    lines.setFixedSize(widest - 6, 80);
    tenrik::test::spin(10);
    EXPECT_TRUE(drawnCut(lines)) << "the case itself is wrong";
    EXPECT_TRUE(CaptionFit::clipped(lines));

    QPushButton button(QStringLiteral("Download"));
    const int needed = CaptionFit::needed(button);
    ASSERT_GT(needed, 0);
    button.setFixedWidth(needed);
    EXPECT_FALSE(CaptionFit::clipped(button));
    button.setFixedWidth(needed - 1);
    EXPECT_TRUE(CaptionFit::clipped(button));
}
