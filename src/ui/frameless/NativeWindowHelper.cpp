/*
 * Watches its QWindow's events through an event filter and turns mouse input into moves and
 * resizes done by the window system. Each press, hover and double-click first asks
 * nonClientHitTest, which combines the window's geometry and size limits with the tester's bands
 * and caption answer. A left press on a band or the caption records the press point and
 * geometries, then calls startSystemMove or startSystemResize. Only when that call returns false
 * does m_drag start a manual drag. Later moves apply to the recorded state, and a left release
 * ends the drag. Hover moves with no button set or clear the resize cursor on m_widget.
 */
#include "ui/frameless/NativeWindowHelper.h"

#include "ui/frameless/HitTest.h"
#include "ui/frameless/NativeWindowTester.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

// Parented to the window, so it is destroyed with it. It still has to be installed as the window's
// event filter for eventFilter to receive anything.
NativeWindowHelper::NativeWindowHelper(QWindow *window) : QObject(window), m_window(window) {}

NativeWindowHelper::~NativeWindowHelper() = default;

void NativeWindowHelper::updateWindowStyle()
{
    // The window keeps its frameless flag; there are no native styles to apply here. Only the
    // handle is tracked so that a re-created window is noticed.
    if (!m_window)
        return;
    const quintptr handle = static_cast<quintptr>(m_window->winId());
    // A zero handle (none created yet), or the same handle as before, changes nothing.
    if (handle == 0 || handle == m_handle)
        return;
    m_handle = handle;
}

int NativeWindowHelper::nonClientHitTest(const QPoint &globalPos) const
{
    frameless::NonClientInput in;
    in.pos = globalPos;
    in.frame = m_window->frameGeometry();
    // Qt gives every position here in logical pixels, the units the margins are set in: they
    // need no scaling (scaled, a band would cover twice its width at a factor of 2).
    in.bands = m_tester ? m_tester->draggableMargins() : QMargins();
    in.minimumSize = m_window->minimumSize();
    in.maximumSize = m_window->maximumSize();
    // The callback copies the tester and window pointers and exists only when there is a tester.
    // Without one, the empty callback makes every point outside the bands count as caption.
    NativeWindowTester *tester = m_tester;
    QWindow *window = m_window;
    std::function<bool(const QPoint &)> caption;
    if (tester)
        caption = [tester, window](const QPoint &p) { return tester->hitTest(window->mapFromGlobal(p)); };
    return frameless::nonClientHitTest(in, caption);
}

bool NativeWindowHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::WinIdChange:
    case QEvent::Show:
        updateWindowStyle();
        break;
    case QEvent::MouseButtonPress:
        if (onPress(static_cast<QMouseEvent *>(event)))
            return true;
        break;
    case QEvent::MouseMove:
        if (onMove(static_cast<QMouseEvent *>(event)))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        // Only a release that ends a manual drag is consumed. Releases after a move or resize done
        // by the window system pass on.
        if (m_drag != Drag::None && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_drag = Drag::None;
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        if (nonClientHitTest(e->globalPosition().toPoint()) != frameless::HTCAPTION)
            break;
        const QSize mn = m_window->minimumSize(), mx = m_window->maximumSize();
        // Only a window resizable both ways maximises; the double-click is swallowed otherwise.
        if (mn.width() < mx.width() && mn.height() < mx.height()) {
            // Toggles on the window's current state, so a second caption double-click restores
            // what the first one maximised.
            if (m_window->windowStates() & Qt::WindowMaximized)
                m_window->showNormal();
            else
                m_window->showMaximized();
        }
        return true;
    }
    case QEvent::Leave:
        setBandCursor(frameless::HTCLIENT);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool NativeWindowHelper::onPress(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return false;
    const QPoint global = e->globalPosition().toPoint();
    const int code = nonClientHitTest(global);
    // Client points go on to the widgets untouched.
    if (code == frameless::HTCLIENT)
        return false;
    // Stored before any drag starts, because a manual drag measures every later move from these
    // values.
    m_pressGlobal = global;
    m_pressGeometry = m_window->geometry();
    m_pressFramePos = m_window->framePosition();
    if (code == frameless::HTCAPTION) {
        // A maximised window never gets a manual move: if the system move fails, the press is
        // still consumed but m_drag stays None.
        if (!m_window->startSystemMove() && !(m_window->windowStates() & Qt::WindowMaximized))
            m_drag = Drag::Move;
        return true;
    }
    m_edges = frameless::edgesOf(code);
    if (!m_window->startSystemResize(m_edges))
        m_drag = Drag::Resize;
    return true;
}

bool NativeWindowHelper::onMove(QMouseEvent *e)
{
    const QPoint global = e->globalPosition().toPoint();
    // With no drag running, a move with no buttons down only updates the band cursor, and it is
    // never consumed.
    if (m_drag == Drag::None) {
        if (e->buttons() == Qt::NoButton)
            setBandCursor(nonClientHitTest(global));
        return false;
    }
    // A move without the left button held ends a manual drag that no release has ended.
    if (!(e->buttons() & Qt::LeftButton)) {
        m_drag = Drag::None;
        return false;
    }
    // Measured from the press, not from the previous move, so each step places the window
    // absolutely and no error builds up.
    const QPoint delta = global - m_pressGlobal;
    if (m_drag == Drag::Move) {
        m_window->setFramePosition(m_pressFramePos + delta);
        return true;
    }
    // Manual resize: move the dragged edges, keeping within the window's size limits and
    // anchoring the opposite edges.
    const QSize mn = m_window->minimumSize(), mx = m_window->maximumSize();
    QRect g = m_pressGeometry;
    if (m_edges & Qt::LeftEdge) {
        // Worked case: left 100, right 499 (width 400), dragged 50 to the right gives 350; with a
        // minimum width of 380 it clamps to 380, so the left edge becomes 499 + 1 - 380 = 120.
        const int w = std::clamp(g.width() - delta.x(), mn.width(), mx.width());
        g.setLeft(g.right() + 1 - w);
    }
    // setWidth keeps the left edge, so only the right edge follows the clamped width.
    if (m_edges & Qt::RightEdge)
        g.setWidth(std::clamp(g.width() + delta.x(), mn.width(), mx.width()));
    if (m_edges & Qt::TopEdge) {
        const int h = std::clamp(g.height() - delta.y(), mn.height(), mx.height());
        g.setTop(g.bottom() + 1 - h);
    }
    if (m_edges & Qt::BottomEdge)
        g.setHeight(std::clamp(g.height() + delta.y(), mn.height(), mx.height()));
    m_window->setGeometry(g);
    return true;
}

void NativeWindowHelper::setBandCursor(int code)
{
    if (!m_widget)
        return;
    const Qt::CursorShape shape = frameless::cursorOf(code);
    // Any code other than a band unsets the cursor, and only if this helper set one, so a cursor
    // the helper never touched is left as it is.
    if (shape != Qt::ArrowCursor) {
        m_widget->setCursor(shape);
        m_cursorSet = true;
    } else if (m_cursorSet) {
        m_widget->unsetCursor();
        m_cursorSet = false;
    }
}
