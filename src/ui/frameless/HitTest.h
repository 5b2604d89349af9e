#pragma once
// The frameless window's hit-test rules as plain functions: which part of a window a point
// belongs to (a resize band, the caption that drags, or the client area). Pure, any thread.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

namespace frameless {

// The codes a hit test answers; the values are the classic non-client codes so that tables
// written against them read the same everywhere.
enum HitCode : int {
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
};

// Width of the resize band used for a side whose configured band is 0 or less (the usual
// window-frame size at 100 % scale).
inline constexpr int kSystemFrameSize = 4;

struct NonClientInput
{
    QPoint pos;          // the point in logical screen coordinates
    QRect frame;         // the window's frame geometry (right and bottom inclusive)
    QMargins bands;      // resize band widths (logical pixels, as the point)
    QSize systemFrame{kSystemFrameSize, kSystemFrameSize}; // fallback band widths (x, y)
    QSize minimumSize;   // the window's minimum size
    QSize maximumSize;   // the window's maximum size
};

// The hit code of a point. The border bands come first; when no single side or corner holds,
// captionTest (given the point in screen coordinates) decides between HTCAPTION and HTCLIENT;
// an empty captionTest counts as caption everywhere.
int nonClientHitTest(const NonClientInput &in, const std::function<bool(const QPoint &)> &captionTest);

// The edges a resize code stands for; empty for HTCLIENT and HTCAPTION.
Qt::Edges edgesOf(int code);

// The cursor shape shown over a resize band of that code (Qt::ArrowCursor otherwise).
Qt::CursorShape cursorOf(int code);

} // namespace frameless
