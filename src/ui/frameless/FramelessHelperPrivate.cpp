#include "ui/frameless/FramelessHelperPrivate.h"

#include <QWidget>

bool FramelessHelperPrivate::hitTest(const QPoint &pos) const
{
    if (!widget)
        return false;
    // The point and the strip's height are both in logical pixels: scaling the height would
    // make the page below the strip drag the window at a factor above 1.
    const int h = titleBarHeight;
    if (h == 0)
        return false;
    if (h > 0 && pos.y() >= h)
        return false;

    // The chain of widgets under the point, top-level first. childAt answers the deepest widget,
    // so the chain is completed through its parents: a clickable container then also takes the
    // clicks on its children. Deep enough for any real form.
    constexpr int kMaxLevels = 32;
    QWidget *chain[kMaxLevels];
    int levels = 0;
    QWidget *deepest = widget->childAt(pos);
    QWidget *reversed[kMaxLevels];
    int count = 0;
    for (QWidget *w = deepest; w && w != widget && count < kMaxLevels - 1; w = w->parentWidget())
        reversed[count++] = w;
    chain[levels++] = widget;
    while (count > 0)
        chain[levels++] = reversed[--count];
    if (levels <= 1)
        return true;
    for (int i = levels - 1; i >= 1; --i) {
        if (captionWidgets.contains(chain[i]))
            return true;
        if (clickableWidgets.contains(chain[i]))
            return false;
    }
    return true;
}
