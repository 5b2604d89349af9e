/*
 * Turns a point, the window's frame, its band widths and its size limits into a hit code, then
 * maps resize codes to the edges to drag and the cursor to show. The band test runs first, and
 * only a point that is not in a single side or corner reaches the caption callback. The edge and
 * cursor mappings take the same codes, so a code from nonClientHitTest feeds both directly.
 */
#include "ui/frameless/HitTest.h"

namespace frameless {

int nonClientHitTest(const NonClientInput &in, const std::function<bool(const QPoint &)> &captionTest)
{
    const QRect &r = in.frame;
    // A side whose configured band is 0 or negative falls back to the system frame size: with
    // bands (0, 8, 0, 8) and the default 4x4 frame, the left band is 4 and the top band 8.
    const int lw = in.bands.left() > 0 ? in.bands.left() : in.systemFrame.width();
    const int rw = in.bands.right() > 0 ? in.bands.right() : in.systemFrame.width();
    const int tw = in.bands.top() > 0 ? in.bands.top() : in.systemFrame.height();
    const int bw = in.bands.bottom() > 0 ? in.bands.bottom() : in.systemFrame.height();

    const bool top = in.pos.y() < r.top() + tw;
    const bool left = in.pos.x() < r.left() + lw;
    // right() and bottom() are inclusive: for a frame ending at right() 799 with a band of 4, x
    // must exceed 795, so x from 796 to 799 counts as the right band.
    const bool right = in.pos.x() > r.right() - rw;
    const bool bottom = in.pos.y() > r.bottom() - bw;

    // A dimension is resizable only when its minimum is strictly below its maximum, so a
    // fixed-size window answers HTCLIENT on every band.
    const bool resizeX = in.minimumSize.width() < in.maximumSize.width();
    const bool resizeY = in.minimumSize.height() < in.maximumSize.height();
    const bool both = resizeX && resizeY;

    // Each band sets one bit, and a corner sets two. Any other set falls through to the caption
    // test. For example, top and bottom together (1|8) on a window shorter than both bands is not
    // a side or a corner.
    const int set = (top ? 1 : 0) | (left ? 2 : 0) | (right ? 4 : 0) | (bottom ? 8 : 0);
    switch (set) {
    case 1: return resizeY ? HTTOP : HTCLIENT;
    case 2: return resizeX ? HTLEFT : HTCLIENT;
    case 4: return resizeX ? HTRIGHT : HTCLIENT;
    case 8: return resizeY ? HTBOTTOM : HTCLIENT;
    case 1 | 2: return both ? HTTOPLEFT : HTCLIENT;
    case 1 | 4: return both ? HTTOPRIGHT : HTCLIENT;
    case 8 | 2: return both ? HTBOTTOMLEFT : HTCLIENT;
    case 8 | 4: return both ? HTBOTTOMRIGHT : HTCLIENT;
    default: break;
    }
    if (!captionTest || captionTest(in.pos))
        return HTCAPTION;
    return HTCLIENT;
}

Qt::Edges edgesOf(int code)
{
    switch (code) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

Qt::CursorShape cursorOf(int code)
{
    switch (code) {
    case HTLEFT:
    case HTRIGHT: return Qt::SizeHorCursor;
    case HTTOP:
    case HTBOTTOM: return Qt::SizeVerCursor;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return Qt::SizeFDiagCursor;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace frameless
