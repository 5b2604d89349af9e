// The cover label's tag chips and corners and the star row, on grabbed pixels.
#include "ui/gameitem/QtFcLabel.h"
#include "ui/gameitem/QtStarRating.h"

#include "ThemeFiles.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The widget's own painting on a transparent canvas (no window background).
QImage grabbed(QWidget &widget)
{
    // ARGB32 filled with transparent lets alpha tell painted pixels from untouched ones: anything
    // the widget does not draw stays at alpha 0.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Only DrawChildren is passed, so DrawWindowBackground is off and the palette background is
    // not painted under the widget.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(QtFcLabel, TagChipsFollowOneAnotherTenPixelsApart)
{
    QtFcLabel label;
    label.resize(272, 168);
    label.tags = {"FC", "0.25M", "网络"};
    QFont font = label.font();
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QList<QRect> rects = label.tagRects();
    ASSERT_EQ(rects.size(), 3);
    // The first chip starts 2 pixels in. Each next one starts w + 10 later, and a chip is w + 8
    // wide, so chips sit 2 pixels apart.
    int x = 2;
    for (int i = 0; i < 3; ++i) {
        const int w = metrics.horizontalAdvance(label.tags[i]);
        EXPECT_EQ(rects[i].left(), x);
        EXPECT_EQ(rects[i].width(), w + 8);
        EXPECT_EQ(rects[i].height(), metrics.height() + 4);
        // QRect::bottom() is top + height - 1, so on a 168-high label a 4-pixel margin gives 168 -
        // 1 - 4 = 163.
        EXPECT_EQ(rects[i].bottom(), 168 - 1 - 4) << "4 pixels above the bottom edge";
        x += w + 10;
    }

    // The chips are painted: the middle of the first chip is not transparent.
    const QImage image = grabbed(label);
    EXPECT_GT(qAlpha(image.pixel(rects[0].left() + 2, rects[0].center().y())), 200);
}

TEST(QtFcLabel, CoverFillsOrIsCentredAndCornersFollowTheFlag)
{
    QImage red(40, 80, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QtFcLabel fill;
    fill.resize(100, 60);
    fill.picture = QPixmap::fromImage(red);
    QImage image = grabbed(fill);
    // A 40x80 picture cut to the 100:60 shape of the label keeps its width: 40 * 60 / 100 = 24
    // rows.
    EXPECT_EQ(fill.shapedPicture.size(), QSize(40, 24)) << "cropped to the label's aspect from the top";
    EXPECT_EQ(QColor(image.pixel(50, 30)), QColor(Qt::red));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "top corners rounded";
    EXPECT_EQ(qAlpha(image.pixel(0, 59)), 255) << "bottom corners square";

    fill.roundAllCorners = true;
    image = grabbed(fill);
    EXPECT_EQ(qAlpha(image.pixel(0, 59)), 0);

    QtFcLabel centred;
    centred.resize(268, 168);
    centred.pictureSize = QSize(70, 70);
    centred.picture = QPixmap::fromImage(red);
    image = grabbed(centred);
    EXPECT_EQ(centred.shapedPicture.size(), QSize(140, 140)) << "shaped at twice the size";
    // A 70x70 picture centred in 268x168 starts at ((268-70)/2, (168-70)/2) = (99, 49), so (134,
    // 84) is its middle.
    EXPECT_EQ(QColor(image.pixel(134, 84)), QColor(Qt::red));
    EXPECT_EQ(qAlpha(image.pixel(99 - 4, 84)), 0) << "left of the centred picture";
    EXPECT_EQ(qAlpha(image.pixel(99 + 1, 49 + 1)), 0) << "the picture's own rounded corner";
}

TEST(QtStarRating, StarsSixteenPixelsApart)
{
    ASSERT_TRUE(tenrik::test::useTheme("night"));
    QtStarRating rating;
    rating.resize(rating.sizeHint());
    EXPECT_EQ(rating.sizeHint(), QSize(80, 16));
    // Scans every column and keeps the largest x that holds any non-zero alpha, or -1 when nothing
    // was painted.
    auto rightmostPainted = [&] {
        const QImage image = grabbed(rating);
        int last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    last = x;
        return last;
    };
    EXPECT_EQ(rightmostPainted(), -1) << "no stars by default";
    rating.setStarCount(5);
    const int last = rightmostPainted();
    EXPECT_GE(last, 72);
    // The fifth star starts at 4 * 16 = 64. The range leaves room for antialiasing at its right
    // edge.
    EXPECT_LE(last, 75) << "five stars span 76 pixels";
    rating.setStarCount(0);
    EXPECT_EQ(rightmostPainted(), -1);
}
