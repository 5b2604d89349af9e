#pragma once
// The base of every dialog: frameless, with its own title strip (icon place, title, close
// button), moved and resized through FramelessHelper, centred over its parent's window at the
// first show, and re-translated when the language changes. GUI thread.
#include "ui/base/IBaseWidget.h"

#include <QDialog>

class FramelessHelper;
class TitleBarCtrlWidget;

class BaseDialog : public QDialog, public IBaseWidget
{
    Q_OBJECT
public:
    explicit BaseDialog(QWidget *parent = nullptr);

    // Builds the title strip inside titleBar (a widget of the form without a layout of its
    // own) and installs the frameless support. Call once, after setupUi and the window title.
    void initTitleBar(QWidget *titleBar);

    FramelessHelper *framelessHelper() const { return m_framelessHelper; }
    TitleBarCtrlWidget *titleBarCtrl() const { return m_titleBarCtrl; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    FramelessHelper *m_framelessHelper = nullptr;
    bool m_centreOnFirstShow = true;
    bool m_ignoreEscape = false;
    bool m_closeDisabled = false;
    TitleBarCtrlWidget *m_titleBarCtrl = nullptr;

private:
    QWidget *m_titleBar = nullptr;
};
