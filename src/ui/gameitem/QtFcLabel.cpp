/*
 * Paints a cover label. It clips to a rounded shape and draws the picture either cropped to fill
 * the label or rounded and centred at pictureSize. The shaped result is cached in shapedPicture
 * until an owner clears it. Gradient tag chips are then drawn over it, at rectangles that tagRects
 * computes with the tag font.
 */
#include "ui/gameitem/QtFcLabel.h"

#include "ui/base/AppUtil2.h"
#include "ui/base/TkUtilGui.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kRadius = 8;
constexpr int kTagRadius = 4;
constexpr int kTagPixelSize = 12;
} // namespace

QtFcLabel::QtFcLabel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

QFont QtFcLabel::tagFont() const
{
    QFont f = font();
    f.setPixelSize(kTagPixelSize);
    return f;
}

QList<QRect> QtFcLabel::tagRects() const
{
    const QFontMetrics metrics(tagFont());
    const int textHeight = metrics.height();
    const int bottom = height() - 1;
    QList<QRect> rects;
    int x = 2;
    for (const QString &tag : tags) {
        const int w = metrics.horizontalAdvance(tag);
        // Rectangles include both corners: a tag of width w spans x to x+w+7, and the next chip
        // starts at x+w+10, leaving a two-pixel gap. Vertically, a 168-high label with text height
        // h gives chips from 160-h to 163.
        rects << QRect(QPoint(x, bottom - textHeight - 7), QPoint(x + w + 7, bottom - 4));
        x += w + 10;
    }
    return rects;
}

void QtFcLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QPainterPath clip;
    clip.addRoundedRect(rect(), kRadius, kRadius);
    if (!roundAllCorners) {
        // The lower half joins the rounded shape, so the bottom corners stay square.
        clip.setFillRule(Qt::WindingFill);
        // For height 168 this covers rows 84 to 167; with winding fill the union squares the
        // bottom corners. For an odd height of 5 it starts at 2 and spans 3 rows.
        clip.addRect(QRect(0, height() / 2, width(), height() - height() / 2));
    }
    painter.setClipPath(clip);

    if (!picture.isNull()) {
        if (!pictureSize.isValid()) {
            // The crop is made at the current size and reused; after a resize it is stretched into
            // rect() until shapedPicture is cleared.
            if (shapedPicture.isNull())
                shapedPicture = TkUtil::cropPixmap(size(), picture);
            painter.drawPixmap(rect(), shapedPicture);
        } else {
            // Centred by integer division: a 100-wide picture in a 272-wide label starts at x 86.
            const QRect target((width() - pictureSize.width()) / 2, (height() - pictureSize.height()) / 2,
                               pictureSize.width(), pictureSize.height());
            if (shapedPicture.isNull())
                shapedPicture = AppUtil2::roundPixmap(picture, pictureSize, kRadius);
            painter.drawPixmap(target, shapedPicture);
        }
    }

    if (tags.isEmpty())
        return;
    painter.setFont(tagFont());
    const QList<QRect> rects = tagRects();
    // rects come from the same font and the same tags, so indexes line up one to one.
    for (int i = 0; i < tags.size(); ++i) {
        const QRect chip = rects[i];
        QLinearGradient gradient(chip.topLeft(), chip.bottomRight());
        gradient.setColorAt(0, QColor("#2552FF"));
        gradient.setColorAt(1, QColor("#C86DFF"));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(chip, kTagRadius, kTagRadius);
        painter.setPen(Qt::white);
        painter.drawText(chip, Qt::AlignCenter, tags[i]);
    }
}
