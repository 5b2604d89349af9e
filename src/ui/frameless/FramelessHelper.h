#pragma once
// Gives a frameless top-level widget the behaviour of a framed one: resizing by its border
// bands, dragging by its title strip (except on the widgets marked clickable), a caption
// double-click that maximises, and a maximised window that covers its screen's available area
// (plus the maximised margins, which its contents margins then keep clear), whether or not a
// window manager does it. Reports maximising and the window's scale factor. Created on the
// widget, as its child. GUI thread.
#include <QMargins>
#include <QObject>

class QWidget;
class FramelessHelperPrivate;
class NativeWindowTester;

class FramelessHelper : public QObject
{
    Q_OBJECT
public:
    explicit FramelessHelper(QWidget *widget);
    ~FramelessHelper() override;

    void setDraggableMargins(const QMargins &margins);
    void setMaximizedMargins(const QMargins &margins);
    void addCaptionWidget(QWidget *widget);
    void addClickableWidget(QWidget *widget);
    int titleBarHeight() const;

    // The hit-test answers of this helper (for tests and the window-level helper).
    NativeWindowTester *tester() const;

public slots:
    void setTitleBarHeight(int value);
    void triggerMinimizeButtonAction();
    void triggerMaximizeButtonAction();
    void triggerCloseButtonAction();

signals:
    void titleBarHeightChanged(int newValue);
    void scaleFactorChanged(qreal factor);
    void maximizedChanged(bool maximized);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createNativeHelper();
    // A maximised window covers the available area of its screen grown by the maximised
    // margins; back to normal, it gets its earlier geometry again when nobody else restored it.
    void fitMaximized();
    // While maximised, the part of the window outside the available area is added to its own
    // contents margins; otherwise the window has its own margins.
    void updateContentsMargins();

    FramelessHelperPrivate *d;
};
