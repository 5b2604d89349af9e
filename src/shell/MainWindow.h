#pragma once
// The program's one top-level window: frameless, with the left navigation, the title strip
// (search, user panel, gamepad test, window buttons) and the stack of the four pages. It
// publishes itself as the main window of toasts and dialogs, creates the global SignalMgr, the
// tray icon, the user panel and the page overlay that runs the start-up task, tests the download
// folder (asking for one in the settings when it cannot be used), schedules the automatic update
// check, wires the shortcuts and the download queue's signals, comes to the front when a second
// start asks, and closes to the tray or quits as the settings say. The get and launch flows
// (GameFlows), the start-up task (StartupTask) and the library tidy (LibraryTidy) live in files
// of their own. GUI thread.
#include "download/DownloadInfo.h"

#include <QMainWindow>

namespace Ui {
class MainWindow;
}

class FramelessHelper;
class LeftNavWidget;
class LoadingWidget;
class QStackedWidget;
class Systray;
class UserInfoWidget;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Systray *systray() const { return m_systray; }
    FramelessHelper *framelessHelper() const { return m_framelessHelper; }
    UserInfoWidget *userInfo() const { return m_userInfo; }
    LoadingWidget *pageOverlay() const { return m_pageOverlay; }
    LeftNavWidget *leftNav() const;
    QStackedWidget *pageStack() const;
    // Pads connected at the last report of the task loop (the gamepad button's badge).
    int gamepadCount() const;

    // The exit code of the clear-cache shortcut: main starts the program again.
    static constexpr int kRestartCode = 773;
    // Delays after construction: the start-up work, and the automatic update check.
    static constexpr int kInitAfterUiMs = 10;
    static constexpr int kUpdateCheckMs = 5000;
    // The library tidy and the task loop follow the start-up work by this much.
    static constexpr int kTidyDelayMs = 1000;

public slots:
    // Another start of the program asked this one to show itself.
    void wakeUp();
    // Ctrl+Alt+Shift+Delete: empties the scratch and response-cache folders and restarts.
    void clearCacheAndRestart();
    // Ctrl+Alt+Shift+F: asks for a game id and shows that catalogue game's information.
    void showGameInfoById();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_tbGamepadTest_clicked();
    void on_tbSearch_clicked();
    void on_tbAvatar_clicked();
    void onTaskStatusChanged(DownloadInfo info);
    void onLeftNavItemChanged(int index);
    void onGamepadsChanged(int num);

private:
    void installWindowAgent();
    // The download folder exists and its local-import folders could be made.
    bool checkRomPath();
    void initView();
    void initSignal();
    void initAfterUI();
    // The library tidy on the program's pool, then the task loop.
    void tidyDb();
    void checkUpdateAutomatically();

    Ui::MainWindow *ui;
    UserInfoWidget *m_userInfo = nullptr;
    FramelessHelper *m_framelessHelper = nullptr;
    Systray *m_systray = nullptr;
    bool m_firstHide = true;
    LoadingWidget *m_pageOverlay = nullptr;
};
