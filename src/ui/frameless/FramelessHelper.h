#pragma once
// Gives a frameless top-level widget the behaviour of a framed one: resizing by its border
// bands, dragging by its title strip (except on the widgets marked clickable), and a caption
// double-click that maximises. Created on the widget, as its child. GUI thread.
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

    FramelessHelperPrivate *d;
};
