/*
 * Rolls the label's plain text by raising an offset on each timer tick and painting the text
 * shifted left. checkRoll starts or stops the timer from the text width against the label width,
 * and runs on startRoll and on each resize.
 */
#include "ui/widgets/QtMarqueeLabel.h"

#include <QPainter>
#include <QTextDocument>
#include <QTimerEvent>

QtMarqueeLabel::QtMarqueeLabel(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
}

QtMarqueeLabel::~QtMarqueeLabel()
{
    killRollTimer();
}

void QtMarqueeLabel::setSpeed(int speed)
{
    m_speed = speed;
}

void QtMarqueeLabel::startRoll()
{
    // Rich text is either declared as such, or guessed by mightBeRichText under AutoText.
    const bool rich = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
    m_rollRequested = !rich && pixmap().isNull();
    m_rolling = m_rollRequested;
    checkRoll();
}

void QtMarqueeLabel::stopRoll()
{
    m_rollRequested = false;
    m_rolling = false;
    killRollTimer();
}

void QtMarqueeLabel::killRollTimer()
{
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = -1;
    }
}

void QtMarqueeLabel::checkRoll()
{
    if (m_rollRequested) {
        const QFontMetrics fm(font());
        m_textWidth = fm.horizontalAdvance(text());
        // The roll needs text wider than the label. Otherwise the plain QLabel paints.
        if (width() < m_textWidth) {
            m_rolling = true;
            m_offset = 0;
            m_leadText = QStringLiteral(" ");
            m_leadWidth = fm.horizontalAdvance(m_leadText);
            killRollTimer();
            m_timerId = startTimer(m_speed, Qt::CoarseTimer);
            return;
        }
    }
    m_rolling = false;
    killRollTimer();
    update();
}

void QtMarqueeLabel::timerEvent(QTimerEvent *event)
{
    // While the label is hidden, ticks arrive but the offset holds.
    if (event->timerId() == m_timerId && m_timerId != -1 && isVisible()) {
        ++m_offset;
        // With width 100, text 300 and lead 4, offset 285 gives 305 > 304, so the offset becomes
        // -99 and the text re-enters at x 99.
        if (m_offset + 20 > m_leadWidth + m_textWidth)
            m_offset = 1 - width();
        update();
    }
    QLabel::timerEvent(event);
}

void QtMarqueeLabel::paintEvent(QPaintEvent *event)
{
    if (!m_rolling) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect().adjusted(-m_offset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_leadText + text());
}

void QtMarqueeLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    checkRoll();
}
