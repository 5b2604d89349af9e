#pragma once
// The state of a FramelessHelper and its answer to the caption question: inside the title strip,
// every point that is not on a clickable widget (or below one) drags the window. GUI thread.
#include "ui/frameless/NativeWindowTester.h"

#include <QPointer>
#include <QRect>
#include <QSet>

class QWidget;
class NativeWindowHelper;

class FramelessHelperPrivate : public NativeWindowTester
{
public:
    explicit FramelessHelperPrivate(QWidget *w) : widget(w) {}

    QMargins draggableMargins() const override { return draggable; }
    QMargins maximizedMargins() const override { return maximizedRoom; }
    bool hitTest(const QPoint &pos) const override;

    QWidget *widget = nullptr;
    QPointer<NativeWindowHelper> nativeHelper;
    QMargins draggable;
    QMargins maximizedRoom;
    int titleBarHeight = 0;
    QSet<QWidget *> captionWidgets;
    QSet<QWidget *> clickableWidgets;
    bool maximized = false;
    // The window's own contents margins while maximised (the room outside the available area
    // is added to them), and the geometries of a maximise the helper fitted itself.
    QMargins ownContentsMargins;
    bool contentsMarginsAdded = false;
    QRect fittedGeometry;
    QRect normalGeometry;
    bool fitWhenExposed = false;
};
