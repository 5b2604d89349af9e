#include "ui/frameless/FramelessHelper.h"

#include "ui/frameless/FramelessHelperPrivate.h"
#include "ui/frameless/NativeWindowHelper.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

FramelessHelper::FramelessHelper(QWidget *widget) : QObject(widget), d(new FramelessHelperPrivate(widget))
{
    widget->installEventFilter(this);
    // A widget that already has its window (shown before the helper was made) gets its
    // window-level helper at once instead of waiting for a handle change that will not come.
    if (widget->windowHandle() && widget->internalWinId())
        createNativeHelper();
}

FramelessHelper::~FramelessHelper()
{
    // The window may outlive this object (for a moment while the widget is destroyed, or for
    // good when only the helper goes): its window-level helper goes too, so that nothing asks
    // the freed state and the window's clicks are its own again.
    delete d->nativeHelper.data();
    delete d;
}

void FramelessHelper::setDraggableMargins(const QMargins &margins) { d->draggable = margins; }
void FramelessHelper::setMaximizedMargins(const QMargins &margins) { d->maximizedRoom = margins; }
void FramelessHelper::addCaptionWidget(QWidget *widget) { d->captionWidgets.insert(widget); }
void FramelessHelper::addClickableWidget(QWidget *widget) { d->clickableWidgets.insert(widget); }
int FramelessHelper::titleBarHeight() const { return d->titleBarHeight; }
NativeWindowTester *FramelessHelper::tester() const { return d; }

void FramelessHelper::setTitleBarHeight(int value)
{
    if (value == d->titleBarHeight)
        return;
    d->titleBarHeight = value;
    emit titleBarHeightChanged(value);
}

void FramelessHelper::triggerMinimizeButtonAction() { d->widget->showMinimized(); }

void FramelessHelper::triggerMaximizeButtonAction()
{
    if (d->widget->windowState() & Qt::WindowMaximized)
        d->widget->showNormal();
    else
        d->widget->showMaximized();
}

void FramelessHelper::triggerCloseButtonAction() { d->widget->close(); }

void FramelessHelper::createNativeHelper()
{
    QWindow *window = d->widget->windowHandle();
    if (!window || d->nativeHelper)
        return;
    // Its exposure tells when a maximised window can be fitted.
    window->installEventFilter(this);
    auto *helper = new NativeWindowHelper(window);
    helper->setTester(d);
    helper->setWidget(d->widget);
    const double scale = window->screen() ? window->screen()->devicePixelRatio() : 1.0;
    helper->setScaleFactor(scale);
    if (window->flags() & Qt::FramelessWindowHint) {
        window->installEventFilter(helper);
        helper->updateWindowStyle();
    }
    d->nativeHelper = helper;
    connect(helper, &NativeWindowHelper::scaleFactorChanged, this, &FramelessHelper::scaleFactorChanged);
    if (!qFuzzyCompare(scale, 1.0))
        emit scaleFactorChanged(scale);
}

void FramelessHelper::fitMaximized()
{
    QWidget *w = d->widget;
    const QScreen *screen = w->screen();
    if (!screen)
        return;
    if (w->isMaximized()) {
        QWindow *window = w->windowHandle();
        // A window being mapped would take the position of its show back: fit it once it is.
        if (!window || !window->isExposed()) {
            d->fitWhenExposed = true;
            return;
        }
        const QRect target = screen->availableGeometry().marginsAdded(d->maximizedRoom);
        if (w->geometry() == target)
            return;
        if (!d->fittedGeometry.isValid())
            d->normalGeometry = w->geometry();
        d->fittedGeometry = target;
        // Through the window: the widget's own setGeometry would end the maximised state.
        window->setGeometry(target);
        return;
    }
    if (!d->fittedGeometry.isValid())
        return;
    // A window manager that maximised the window restores it too; without one nobody does.
    if (w->geometry() == d->fittedGeometry && d->normalGeometry.isValid())
        w->setGeometry(d->normalGeometry);
    d->fittedGeometry = QRect();
}

void FramelessHelper::updateContentsMargins()
{
    QWidget *w = d->widget;
    const QScreen *screen = w->screen();
    if (!w->isMaximized() || !screen) {
        if (d->contentsMarginsAdded) {
            d->contentsMarginsAdded = false;
            w->setContentsMargins(d->ownContentsMargins);
        }
        return;
    }
    if (!d->contentsMarginsAdded) {
        d->ownContentsMargins = w->contentsMargins();
        d->contentsMarginsAdded = true;
    }
    const QRect available = screen->availableGeometry();
    const QRect g = w->geometry();
    const QMargins outside(std::max(0, available.left() - g.left()), std::max(0, available.top() - g.top()),
                           std::max(0, g.right() - available.right()), std::max(0, g.bottom() - available.bottom()));
    const QMargins wanted = d->ownContentsMargins + outside;
    if (w->contentsMargins() != wanted)
        w->setContentsMargins(wanted);
}

bool FramelessHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && d->fitWhenExposed && watched == d->widget->windowHandle()
        && d->widget->windowHandle()->isExposed()) {
        d->fitWhenExposed = false;
        QMetaObject::invokeMethod(this, &FramelessHelper::fitMaximized, Qt::QueuedConnection);
    }
    if (watched == d->widget) {
        switch (event->type()) {
        case QEvent::WindowStateChange: {
            const bool maximized = d->widget->isMaximized();
            if (maximized != d->maximized) {
                d->maximized = maximized;
                emit maximizedChanged(maximized);
            }
            // Once the change is done: a window maximised while it is being shown takes the
            // geometry it was given for the show after this event.
            QMetaObject::invokeMethod(this, &FramelessHelper::fitMaximized, Qt::QueuedConnection);
            updateContentsMargins();
            break;
        }
        case QEvent::WinIdChange:
            if (!d->nativeHelper)
                createNativeHelper();
            break;
        case QEvent::Resize:
        case QEvent::Move:
            updateContentsMargins();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
