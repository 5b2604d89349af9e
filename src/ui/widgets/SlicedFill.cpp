/*
 * Spreads a run of make calls over turns of the event loop, one object per owner, parented to it
 * so that it dies with it. start stops the current fill first, and each step queues the next one
 * with a zero timer.
 */
#include "ui/widgets/SlicedFill.h"

#include <QTimer>

#include <algorithm>

// Skips fills that have been stopped, because they stay children until deleteLater runs.
SlicedFill *SlicedFill::fillOf(const QObject *owner)
{
    for (QObject *child : owner->children()) {
        auto *fill = qobject_cast<SlicedFill *>(child);
        if (fill && !fill->m_stopped)
            return fill;
    }
    return nullptr;
}

SlicedFill::SlicedFill(QObject *owner, int count, int perTurn, Make make)
    : QObject(owner), m_count(count), m_perTurn(std::max(1, perTurn)), m_make(std::move(make))
{
}

void SlicedFill::start(QObject *owner, int count, int perTurn, Make make)
{
    stop(owner);
    if (count <= 0)
        return;
    auto *fill = new SlicedFill(owner, count, perTurn, std::move(make));
    fill->step();
}

void SlicedFill::stop(QObject *owner)
{
    if (SlicedFill *fill = fillOf(owner)) {
        fill->m_stopped = true;
        fill->deleteLater();
    }
}

bool SlicedFill::running(const QObject *owner)
{
    return fillOf(owner) != nullptr;
}

// Example: count 10 and perTurn 4 give turns of 4, 4 and 2 calls. A stop from inside make ends the
// loop at once.
void SlicedFill::step()
{
    const int end = std::min(m_count, m_next + m_perTurn);
    while (m_next < end && !m_stopped)
        m_make(m_next++);
    if (m_stopped)
        return;
    if (m_next < m_count) {
        QTimer::singleShot(0, this, &SlicedFill::step);
        return;
    }
    m_stopped = true;
    deleteLater();
}
