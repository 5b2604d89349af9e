/*
 * A page bar whose layout holds the previous button first, the page buttons between, and the next
 * button last. updatePages grows or shrinks the middle to pageButtonCount for the current mode,
 * then relabels every button. Clicks change current, rebuild and emit the page. Mouse moves in the
 * bar turn a hovered "..." into "<<" or ">>".
 */
#include "ui/widgets/QtPagination.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QToolButton>

#include <cmath>

QtPagination::QtPagination(QWidget *parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    setAttribute(Qt::WA_MouseTracking);

    m_prev = new QToolButton(this);
    m_prev->setObjectName("btnPagePrev");
    m_next = new QToolButton(this);
    m_next->setObjectName("btnPageNext");
    for (QToolButton *b : {m_prev, m_next}) {
        b->setFixedSize(buttonSize(), buttonSize());
        b->setIconSize(QSize(buttonSize(), buttonSize()));
    }
    // Page buttons are later inserted between these two, and pageButtons reads layout items 1 to
    // count - 2.
    m_layout->addWidget(m_prev);
    m_layout->addWidget(m_next);
    connect(m_prev, &QToolButton::clicked, this, &QtPagination::onPrev);
    connect(m_next, &QToolButton::clicked, this, &QtPagination::onNext);
}

int QtPagination::pages() const
{
    if (pageSize <= 0 || total <= 0)
        return 0;
    // total 95 with pageSize 10 gives 10 pages.
    return static_cast<int>(std::ceil(static_cast<double>(total) / pageSize));
}

int QtPagination::mode() const
{
    const int n = pages();
    // With pagerCount 7 and 20 pages: current at most 4 is mode 2, below 17 is mode 3, and from 17
    // on is mode 4.
    if (pagerCount >= n)
        return 1;
    if (current <= pagerCount / 2 + 1)
        return 2;
    if (current < n - pagerCount / 2)
        return 3;
    return 4;
}

// With pagerCount 7, mode 3 shows 1, "...", current - 2 to current + 2, "...", last. Mode 2 shows
// 1 to 6, "...", last. Mode 4 shows 1, "...", 15 to 20.
int QtPagination::pageButtonCount() const
{
    switch (mode()) {
    case 1:
        return pages();
    case 3:
        return pagerCount + 2;
    default:
        return pagerCount + 1;
    }
}

QList<QToolButton *> QtPagination::pageButtons() const
{
    QList<QToolButton *> buttons;
    for (int i = 1; i < m_layout->count() - 1; ++i)
        buttons << static_cast<QToolButton *>(m_layout->itemAt(i)->widget());
    return buttons;
}

QSize QtPagination::sizeHint() const
{
    const int step = isSmall ? 28 : 36;
    // Each button adds its size plus the 4-pixel spacing, minus the last spacing. Nine 32-pixel
    // buttons give 320.
    return QSize(std::max(0, step * pageButtonCount() - 4), buttonSize());
}

void QtPagination::updatePages()
{
    // Set again below only for the buttons that become gaps in this pass.
    m_leftGap = nullptr;
    m_rightGap = nullptr;
    const int n = pageButtonCount();
    const int pageCount = pages();
    const int P = pagerCount;
    const int c = current;
    const int size = buttonSize();

    // New buttons go right after the previous button.
    while (m_layout->count() - 2 < n) {
        auto *button = new QToolButton(this);
        button->setCheckable(true);
        // Plain moves over a button go on to the bar only from a widget that tracks them.
        button->setMouseTracking(true);
        connect(button, &QToolButton::clicked, this, [this, button] { onPageButtonClicked(button); });
        m_layout->insertWidget(1, button);
    }
    // Surplus buttons are taken from just before the next button.
    while (m_layout->count() - 2 > n) {
        QWidget *extra = m_layout->itemAt(m_layout->count() - 2)->widget();
        m_layout->removeWidget(extra);
        // Later: the button removed may be the one whose click is being handled.
        extra->hide();
        extra->deleteLater();
    }

    const int count = n + 2;
    const int m = mode();
    for (int j = 0; j < count; ++j) {
        auto *button = static_cast<QToolButton *>(m_layout->itemAt(j)->widget());
        // Buttons are reused, so the previous jump mark is cleared first.
        button->setProperty(PROP_BIG_STEP, 0);
        button->setFixedSize(size, size);
        button->setIconSize(QSize(size, size));
        QString text;
        if (j == 0) {
            styleEndButton(button, prevText, prevIcon);
        } else if (j == count - 1) {
            styleEndButton(button, nextText, nextIcon);
        } else if (j == 1) {
            text = QStringLiteral("1");
        } else if (m == 1) {
            text = QString::number(j);
        } else if (m == 2) {
            if (j == count - 2) {
                text = QString::number(pageCount);
            } else if (j == count - 3) {
                text = QStringLiteral("...");
                button->setProperty(PROP_BIG_STEP, 1);
                m_rightGap = button;
            } else {
                text = QString::number(j);
            }
        } else if (m == 3) {
            if (j == 2) {
                text = QStringLiteral("...");
                button->setProperty(PROP_BIG_STEP, -1);
                m_leftGap = button;
            } else if (j == count - 3) {
                text = QStringLiteral("...");
                button->setProperty(PROP_BIG_STEP, 1);
                m_rightGap = button;
            } else if (j == count - 2) {
                text = QString::number(pageCount);
            } else {
                // P 7 and current 10 give pages 8 to 12 on j 3 to 7.
                text = QString::number(c + j - P / 2 - 2);
            }
        } else {
            if (j == 2) {
                text = QStringLiteral("...");
                button->setProperty(PROP_BIG_STEP, -1);
                m_leftGap = button;
            } else {
                text = QString::number(pageCount + j - P - 1);
            }
        }
        if (j != 0 && j != count - 1)
            button->setText(text);
        // Checked state comes from comparing the label with the current page.
        button->setChecked(button->text() == QString::number(c));
        button->setAutoRaise(!isFlat);
    }

    m_prev->setVisible(true);
    // Both ends disable at their limit or when there are no pages.
    m_prev->setEnabled(!(c == 1 || pageCount < 1));
    m_next->setVisible(true);
    m_next->setEnabled(!(c == pageCount || pageCount < 1));
    setVisible(!(autoHide && n <= 1));
    // Uses the cursor's present position so a gap under the pointer keeps its arrows after the
    // rebuild.
    refreshGapTexts(mapFromGlobal(QCursor::pos()));
    updateGeometry();
}

void QtPagination::styleEndButton(QToolButton *button, const QString &text, const QString &icon)
{
    if (icon.isEmpty()) {
        button->setIcon(QIcon());
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
        button->setIcon(QIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

void QtPagination::onPageButtonClicked(QToolButton *button)
{
    // A gap jumps pagerCount - 2 pages, so with 7 and current 10 the right gap goes to 15 and the
    // left one to 5.
    const int step = button->property(PROP_BIG_STEP).toInt();
    if (step != 0)
        current += step * (pagerCount - 2);
    else
        current = button->text().toInt();
    if (current <= 0)
        current = 1;
    // Runs after the low clamp, so with no pages current ends at 0.
    if (current > pages())
        current = pages();
    updatePages();
    emit currentChanged(current);
    emit changed(current);
}

void QtPagination::onPrev()
{
    // Stops at page 1, and onNext stops at pages(). currentChanged is emitted before the
    // button-specific signal.
    current = std::max(1, current - 1);
    updatePages();
    emit currentChanged(current);
    emit prevClicked(current);
    emit changed(current);
}

void QtPagination::onNext()
{
    current = std::min(pages(), current + 1);
    updatePages();
    emit currentChanged(current);
    emit nextClicked(current);
    emit changed(current);
}

void QtPagination::refreshGapTexts(const QPoint &pos)
{
    if (m_leftGap)
        m_leftGap->setText(m_leftGap->geometry().contains(pos) ? QStringLiteral("<<") : QStringLiteral("..."));
    if (m_rightGap)
        m_rightGap->setText(m_rightGap->geometry().contains(pos) ? QStringLiteral(">>") : QStringLiteral("..."));
}

void QtPagination::mouseMoveEvent(QMouseEvent *event)
{
    // Position is in bar coordinates, the same ones as the buttons' geometry.
    refreshGapTexts(event->position().toPoint());
}

void QtPagination::leaveEvent(QEvent *event)
{
    // The pointer left the bar: no gap is hovered any more.
    refreshGapTexts(QPoint(-1, -1));
    QWidget::leaveEvent(event);
}
