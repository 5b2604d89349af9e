#pragma once
// The program's one top-level window: frameless, with the left navigation, the title strip
// (search, user panel, gamepad test, window buttons) and the stack of the four pages. It
// publishes itself as the main window of toasts and dialogs, creates the global SignalMgr, the
// tray icon, the user panel and the page overlay that runs the start-up task, tests the download
// folder (asking for one in the settings when it cannot be used), schedules the automatic update
// check, wires the shortcuts and the download queue's signals, comes to the front when a second
// start asks, and closes to the tray or quits as the settings say. Only the window's frame (the
// navigation and the title strip) is built before the first paint; the overlay, tray icon, user
// panel, the pages and the start-up work follow it (afterFirstPaint).
// The get and launch flows (GameFlows), the start-up task (StartupTask) and the library tidy
// (LibraryTidy) live in files of their own. GUI thread.
#include "download/DownloadInfo.h"

#include <QMainWindow>

namespace Ui {
class MainWindow;
}

class ClassifyWidget;
class DownloadMgrWidget;
class FeaturedWidget;
class FramelessHelper;
class LeftNavWidget;
class MyGameWidget;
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

    // The page overlay, the tray icon and the user panel are made after the first paint, or
    // here when one is needed sooner.
    LoadingWidget *pageOverlay();
    Systray *systray();
    UserInfoWidget *userInfo();
    FramelessHelper *framelessHelper() const { return m_framelessHelper; }
    LeftNavWidget *leftNav() const;
    QStackedWidget *pageStack() const;
    // The four pages, in stack order. They are built after the first paint, or here when one
    // is asked for sooner.
    FeaturedWidget *featuredPage();
    ClassifyWidget *classifyPage();
    MyGameWidget *myGamePage();
    DownloadMgrWidget *downloadMgrPage();
    // Whether the work that follows the first paint has begun.
    bool pastFirstPaint() const { return m_pastFirstPaint; }
    // Pads connected at the last report of the task loop (the gamepad button's badge).
    int gamepadCount() const;

    // The exit code of the clear-cache shortcut: main starts the program again.
    static constexpr int kRestartCode = 773;
    // The start-up work follows the first paint by this much; the automatic update check
    // follows construction.
    static constexpr int kInitAfterUiMs = 10;
    static constexpr int kUpdateCheckMs = 5000;
    // When no paint comes (a window the display never exposes), the work that follows the
    // first paint starts this long after the first show all the same.
    static constexpr int kFirstPaintFallbackMs = 1000;
    // The library tidy and the task loop follow the start-up work by this much.
    static constexpr int kTidyDelayMs = 1000;

signals:
    // The work that follows the first paint has begun; what else should wait for the first
    // paint (the Wine prefix made ahead) starts on it.
    void firstPaintHandled();

public slots:
    // Another start of the program asked this one to show itself; an open modal dialog stays in
    // front of it.
    void wakeUp();
    // Ctrl+Alt+Shift+Delete: empties the scratch and response-cache folders and restarts.
    void clearCacheAndRestart();
    // Ctrl+Alt+Shift+F: asks for a game id and shows that catalogue game's information.
    void showGameInfoById();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_tbGamepadTest_clicked();
    void on_tbSearch_clicked();
    void on_tbAvatar_clicked();
    void onTaskStatusChanged(DownloadInfo info);
    void onLeftNavItemChanged(int index);
    void onGamepadsChanged(int num);

private:
    // The page overlay, the tray icon and the user panel; the four pages in stack order. Each
    // runs once.
    void createChrome();
    void createPages();
    // The one place for work that must not delay the window's first paint. Runs once, after
    // the first paint has been flushed, in this order: the overlay, tray icon and user panel,
    // the pages, then the start-up work (initAfterUI) kInitAfterUiMs later.
    void afterFirstPaint();
    void installWindowAgent();
    // The download folder exists and its local-import folders could be made, or it is missing
    // (said in a message the player closes), or the library could not say whether its games are
    // in it (left unmade); false sends the player to the settings.
    bool checkRomPath();
    void initView();
    void initSignal();
    void initAfterUI();
    // The library tidy on the program's pool, then the task loop.
    void tidyDb();
    void checkUpdateAutomatically();
    // The first show's place in the available area: centred along each side where the window
    // fits, else with its edge at the area's (so the title strip is never under a panel).
    void placeInArea();

    Ui::MainWindow *ui;
    UserInfoWidget *m_userInfo = nullptr;
    FramelessHelper *m_framelessHelper = nullptr;
    Systray *m_systray = nullptr;
    bool m_firstHide = true;
    LoadingWidget *m_pageOverlay = nullptr;
    FeaturedWidget *m_featured = nullptr;
    ClassifyWidget *m_classify = nullptr;
    MyGameWidget *m_myGame = nullptr;
    DownloadMgrWidget *m_downloadMgr = nullptr;
    bool m_firstPaintSeen = false;
    bool m_fallbackArmed = false;
    bool m_pastFirstPaint = false;
    // The area the first show placed the window in (empty before it) and the place it gave.
    QRect m_placedIn;
    QPoint m_placedAt;
};
