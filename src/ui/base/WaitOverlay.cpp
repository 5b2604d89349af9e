/*
 * Shows a LoadingWidget2 popup over a window for the guard's lifetime and forwards text reads and
 * changes to it. The QPointer member turns null if the window deletes the popup first, so each
 * method checks it.
 */
#include "ui/base/WaitOverlay.h"

#include "ui/widgets/LoadingWidget2.h"

#include <QCoreApplication>
#include <QLabel>

WaitOverlay::WaitOverlay(QWidget *over, const QString &text)
{
    if (!over)
        return;
    m_overlay = LoadingWidget2::popup(over, text).release();
    // Pending events are processed so the spinner paints before the caller's blocking work starts.
    QCoreApplication::processEvents();
}

WaitOverlay::~WaitOverlay()
{
    delete m_overlay.data();
}

void WaitOverlay::setText(const QString &text)
{
    if (!m_overlay)
        return;
    if (auto *label = m_overlay->findChild<QLabel *>(QStringLiteral("lblLoading2")))
        label->setText(text);
}

QString WaitOverlay::text() const
{
    return m_overlay ? m_overlay->text() : QString();
}

QWidget *WaitOverlay::windowOf(QWidget *page)
{
    if (!page)
        return nullptr;
    QWidget *parent = page->parentWidget();
    return parent ? parent->window() : page->window();
}
