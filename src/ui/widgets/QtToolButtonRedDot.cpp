/*
 * Draws a tool button and then, while count is above 0, a filled circle with the count centred in
 * it. badgeRect places the circle from the public fields, and paintEvent calls it after the
 * button's own painting so that the badge lies on top.
 */
#include "ui/widgets/QtToolButtonRedDot.h"

#include <QPainter>

QtToolButtonRedDot::QtToolButtonRedDot(QWidget *parent) : QToolButton(parent)
{
}

// Edge flags move the square to one side; centre flags come later and override them. Example:
// height 28 gives 3 * 28 / 7 = 12; top right with margin 2 gives left 14 and top 2.
QRect QtToolButtonRedDot::badgeRect() const
{
    if (count <= 0)
        return QRect();
    QSize size = badgeSize;
    if (size.width() < 0 || size.height() < 0)
        size = QSize(3 * height() / 7, 3 * height() / 7);
    const QRect button = rect();
    QRect badge(button.topLeft(), size);
    if (alignment & Qt::AlignLeft)
        badge.moveLeft(button.left() + margin);
    if (alignment & Qt::AlignRight)
        badge.moveRight(button.right() - margin);
    if (alignment & Qt::AlignTop)
        badge.moveTop(button.top() + margin);
    if (alignment & Qt::AlignBottom)
        badge.moveBottom(button.bottom() - margin);
    if (alignment & Qt::AlignHCenter)
        badge.moveLeft(button.left() + (button.width() - badge.width()) / 2);
    if (alignment & Qt::AlignVCenter)
        badge.moveTop(button.top() + (button.height() - badge.height()) / 2);
    return badge;
}

void QtToolButtonRedDot::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (count <= 0)
        return;
    const QRect badge = badgeRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor);
    painter.drawEllipse(badge);

    // The digits scale with the badge: a 12-pixel badge gets 8-pixel text, and the size never
    // drops below 1 pixel.
    QFont font = painter.font();
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(std::max(1, badge.width() - 4));
    painter.setFont(font);
    painter.setPen(numberColor);
    painter.drawText(badge, Qt::AlignCenter, QString::number(count));
}
