#pragma once
// The program's icon in the notification area: a click brings the main window back, the
// context request opens a menu with "显示" and "退出" (quit with exit code 0), a click on a
// balloon message shows the window. Lives as the main window's child. GUI thread.
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

class Systray : public QSystemTrayIcon
{
    Q_OBJECT
public:
    explicit Systray(QWidget *mainWindow);

    void initIcon();
    void initMenu();
    QMenu *menu() const { return m_menu; }

public slots:
    void onIconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    void showMainWindow();

    QWidget *m_mainWindow;
    QMenu *m_menu = nullptr;
};
