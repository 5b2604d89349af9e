/*
 * Draws a row of star icons, one per unit of the count, and repaints only when setStarCount
 * changes the value; a count of zero or below paints nothing.
 */
#include "ui/gameitem/QtStarRating.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

QtStarRating::QtStarRating(QWidget *parent) : QWidget(parent) {}

void QtStarRating::setStarCount(int count)
{
    if (count == m_starCount)
        return;
    m_starCount = count;
    update();
}

QSize QtStarRating::sizeHint() const
{
    // Fits five stars: the fifth starts at x = 64 and ends at 76, inside the 80 hinted pixels.
    return {80, 16};
}

void QtStarRating::paintEvent(QPaintEvent *)
{
    if (m_starCount <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One rendering of the star for all of them; 2x for high-density screens.
    const QPixmap star = QIcon(QStringLiteral(":/icon/ic_star.svg")).pixmap(QSize(12, 12), 2.0);
    for (int i = 0; i < m_starCount; ++i)
        painter.drawPixmap(QRect(16 * i, height() / 2 - 6, 12, 12), star);
}
