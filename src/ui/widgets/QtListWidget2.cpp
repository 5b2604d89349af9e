/*
 * Makes a list widget scroll sideways with the wheel when horizontalWheel is set.
 */
#include "ui/widgets/QtListWidget2.h"

#include <QApplication>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

QtListWidget2::QtListWidget2(QWidget *parent) : QListWidget(parent)
{
}

void QtListWidget2::wheelEvent(QWheelEvent *event)
{
    if (!horizontalWheel) {
        QListWidget::wheelEvent(event);
        return;
    }
    const QPoint pixel = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // Swaps x and y of both deltas so vertical wheel turns drive the horizontal bar.
    QWheelEvent swapped(event->position(), event->globalPosition(), QPoint(pixel.y(), pixel.x()),
                        QPoint(angle.y(), angle.x()), event->buttons(), event->modifiers(), event->phase(),
                        event->inverted(), event->source(), QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(horizontalScrollBar(), &swapped);
    // The original event is accepted or not as the bar decided, so unhandled wheels still
    // propagate.
    event->setAccepted(swapped.isAccepted());
}
