#pragma once
// What the window-level hit test asks of the widget side: the resize bands, the room around a
// maximised window, and whether a point belongs to the caption. GUI thread.
#include <QMargins>
#include <QPoint>

class NativeWindowTester
{
public:
    virtual QMargins draggableMargins() const = 0;
    virtual QMargins maximizedMargins() const = 0;
    // True when the point (window coordinates) drags the window.
    virtual bool hitTest(const QPoint &pos) const = 0;
    virtual ~NativeWindowTester() = default;
};
