#pragma once
// One per frameless top-level window: answers the window's mouse presses in the resize bands
// and the caption by handing the move or resize to the window system (a manual move or resize
// where the window system refuses), shows resize cursors over the bands, and maximises or
// restores on a caption double-click. Lives as a child of its QWindow. GUI thread.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QWindow;
class QWidget;
class QMouseEvent;
class NativeWindowTester;

class NativeWindowHelper : public QObject
{
    Q_OBJECT
public:
    explicit NativeWindowHelper(QWindow *window);
    ~NativeWindowHelper() override;

    void setTester(NativeWindowTester *tester) { m_tester = tester; }
    NativeWindowTester *tester() const { return m_tester; }
    void setWidget(QWidget *widget) { m_widget = widget; }
    void setScaleFactor(double factor) { m_scaleFactor = factor; }
    double scaleFactor() const { return m_scaleFactor; }
    QWindow *window() const { return m_window; }

    // Records the window's current handle (a re-created window gets a new one).
    void updateWindowStyle();
    // The hit code of a point in logical screen coordinates.
    int nonClientHitTest(const QPoint &globalPos) const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void scaleFactorChanged(qreal factor);

private:
    bool onPress(QMouseEvent *e);
    bool onMove(QMouseEvent *e);
    void setBandCursor(int code);

    QWindow *m_window = nullptr;
    NativeWindowTester *m_tester = nullptr;
    QPointer<QWidget> m_widget;
    quintptr m_handle = 0;
    double m_scaleFactor = 1.0;

    // Manual move or resize in progress (the window system refused to do it).
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    Qt::Edges m_edges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    QPoint m_pressFramePos;
    bool m_cursorSet = false;
};
