#pragma once
// The translucent spinner (LoadingWidget2) over a window for the length of a scope, painted at
// once, with a text that can change while the scope works ("处理中 (3/10)"). The window may go
// away during the scope (the spinner, its child, goes with it); the guard then deletes nothing.
// GUI thread.
#include "ui/widgets/LoadingWidget2.h"

#include <QPointer>
#include <QString>

class LoadingWidget2;
class QWidget;

class WaitOverlay
{
public:
    // over: the window covered; null shows nothing. An empty text keeps "加载中".
    explicit WaitOverlay(QWidget *over, const QString &text = {});
    ~WaitOverlay();
    WaitOverlay(const WaitOverlay &) = delete;
    WaitOverlay &operator=(const WaitOverlay &) = delete;

    void setText(const QString &text);
    // The spinner's text; empty when there is none.
    QString text() const;
    LoadingWidget2 *widget() const { return m_overlay.data(); }

    // The window a page's waits cover: the top-level window of the page's parent (the page's
    // own window while it has no parent).
    static QWidget *windowOf(QWidget *page);

private:
    QPointer<LoadingWidget2> m_overlay;
};
