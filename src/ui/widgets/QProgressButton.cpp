/*
 * Draws a push button that fills with a progress bar. setProgress records the target and emits
 * progressChange, which is delivered queued to onProgressChanged. The painted value therefore
 * changes only in the button's own thread, from its event loop, followed by a repaint.
 */
#include "ui/widgets/QProgressButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

QProgressButton::QProgressButton(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QProgressButton::progressChange, this, &QProgressButton::onProgressChanged, Qt::QueuedConnection);
}

void QProgressButton::setProgress(float progress)
{
    // The comparison is with the last target, not the painted value, so repeated equal calls emit
    // nothing.
    if (progress == m_targetProgress)
        return;
    m_targetProgress = progress;
    emit progressChange(progress);
}

void QProgressButton::onProgressChanged(float progress)
{
    m_progress = progress;
    update();
}

void QProgressButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QStyleOptionButton option;
    initStyleOption(&option);
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    // At 0 or below, or at 100 or above, the button paints as a plain one with no bar.
    if (m_progress <= 0 || m_progress >= 100) {
        style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
        return;
    }

    const QRect r = rect();
    QPainterPath clip;
    clip.addRoundedRect(r, 4, 4);
    painter.setClipPath(clip, Qt::ReplaceClip);
    painter.setPen(Qt::NoPen);
    // The track colour fills the whole rounded shape first, and the progress colour is painted
    // over its done part.
    painter.fillRect(r, m_trackColor);
    if (option.state & QStyle::State_Sunken)
        painter.setOpacity(0.7);
    else if (option.state & QStyle::State_MouseOver)
        painter.setOpacity(0.6);
    else
        painter.setOpacity(1.0);
    // The right edge moves left by the part not yet done; truncated toward zero.
    const int shift = static_cast<int>((m_progress - 100.0f) * static_cast<float>(r.width()) / 100.0f);
    // Worked example: width 80 at progress 25 gives shift (25-100)*80/100 = -60, so the bar fills
    // the leftmost 20 pixels; opacity is reset before the label so only the bar fades on hover or
    // press.
    painter.fillRect(r.adjusted(0, 0, shift, 0), m_progressColor);
    painter.setOpacity(1.0);
    style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
}
