#pragma once
// The program's one top-level window: frameless, with its title strip and the page stack that
// the screens fill. Publishes itself as the main window of toasts, owns the tray icon, tests the
// download folder, comes to the front when a second start asks, closes to the tray when the
// settings say so, and asks for a restart (773) from the clear-cache shortcut. GUI thread.
#include "download/DownloadInfo.h"

#include <QMainWindow>

namespace Ui {
class MainWindow;
}

class FramelessHelper;
class QStackedWidget;
class Systray;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Systray *systray() const { return m_systray; }
    FramelessHelper *framelessHelper() const { return m_framelessHelper; }
    QStackedWidget *pageStack() const;
    // Pads connected at the last report of the task loop.
    int gamepadCount() const { return m_gamepadCount; }

    // The exit code of the clear-cache shortcut: main starts the program again.
    static constexpr int kRestartCode = 773;

public slots:
    // Another start of the program asked this one to show itself.
    void wakeUp();
    // Ctrl+Alt+Shift+Delete: empties the scratch and response-cache folders and restarts.
    void clearCacheAndRestart();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onTaskStatusChanged(DownloadInfo info);
    void onGamepadsChanged(int num);

private:
    void installWindowAgent();
    bool checkRomPath();
    void initSignal();
    void initAfterUI();

    Ui::MainWindow *ui;
    FramelessHelper *m_framelessHelper = nullptr;
    Systray *m_systray = nullptr;
    bool m_firstHide = true;
    int m_gamepadCount = 0;
};
