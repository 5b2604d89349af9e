#include "shell/MainWindow.h"
#include "ui_MainWindow.h"

#include "app/BackgroundJob.h"
#include "app/Config.h"
#include "app/TkTasks.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "emulator/DownloadFolder.h"
#include "shell/GameFlows.h"
#include "shell/LeftNavWidget.h"
#include "shell/LibraryTidy.h"
#include "shell/StartupTask.h"
#include "shell/Systray.h"
#include "shell/UserInfoWidget.h"
#include "ui/base/AppUtil2.h"
#include "ui/classify/ClassifyWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"
#include "ui/featured/FeaturedWidget.h"
#include "ui/gameinfo/TkUtilGameInfo.h"
#include "ui/mygame/MyGameWidget.h"
#include "ui/setting/SettingDialog.h"
#include "ui/base/MainWindowRef.h"
#include "ui/base/SignalMgr.h"
#include "ui/base/TitleBarCtrlWidget.h"
#include "ui/frameless/FramelessHelper.h"
#include "ui/gamepad/GamepadTestDialog.h"
#include "ui/input/InputDialog.h"
#include "ui/update/TkUtilUpdate.h"
#include "ui/widgets/LoadingWidget.h"
#include "ui/widgets/MessageBox2.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace {
constexpr int kDraggableMargin = 3;
constexpr int kTrayMessageMs = 1000;
// Catalogue games have ids from here on; local imports stay below.
constexpr qulonglong kFirstCatalogueId = 1000000;
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::FramelessWindowHint), ui(new Ui::MainWindow)
{
    // Before the form: the screens connect to it in their constructors.
    new SignalMgr(this);
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icon/tenrik.ico")));
    // A second start of the program looks for this title.
    setWindowTitle(QCoreApplication::translate("TK", "Tenrik模拟器"));

    // The pages, the overlay, the tray icon and the user panel wait for the first paint
    // (afterFirstPaint).
    MainWindowRef::set(this);
    GameFlows::install();
    installWindowAgent();

    // New download tasks must never reuse the id of a stored one, also those queued from the
    // settings below.
    DownloadMgr::seedTaskIdsFromLibrary();

    if (checkRomPath()) {
        if (Config::instance().CheckUpdate)
            QTimer::singleShot(kUpdateCheckMs, Qt::CoarseTimer, this, &MainWindow::checkUpdateAutomatically);
    } else {
        // The user picks a folder before the window appears; no update check this time.
        SPDLOG_WARN("download folder unusable. {}", StrUtil::wideToUtf8(Config::instance().RomPath));
        SettingDialog dialog(this);
        dialog.explainUnusableFolder();
        dialog.exec();
    }

    initView();
    initSignal();
    // The start-up work waits for the first paint too.
}

MainWindow::~MainWindow()
{
    if (MainWindowRef::get() == this)
        MainWindowRef::set(nullptr);
    delete ui;
}

LeftNavWidget *MainWindow::leftNav() const
{
    return ui->wigLeftNav;
}

QStackedWidget *MainWindow::pageStack() const
{
    return ui->stack;
}

void MainWindow::createChrome()
{
    if (m_pageOverlay)
        return;
    m_pageOverlay = new LoadingWidget(ui->stack, this);
    m_pageOverlay->setObjectName(QStringLiteral("wigPageOverlay"));
    // Shown beneath the pages, as a child made before the window appeared would be, until the
    // start-up work puts the pages back: its being shown tells that the work is not over.
    m_pageOverlay->show();
    m_systray = new Systray(this);
    m_userInfo = new UserInfoWidget(this);
    m_userInfo->setObjectName(QStringLiteral("wigUserInfo"));
}

LoadingWidget *MainWindow::pageOverlay()
{
    createChrome();
    return m_pageOverlay;
}

Systray *MainWindow::systray()
{
    createChrome();
    return m_systray;
}

UserInfoWidget *MainWindow::userInfo()
{
    createChrome();
    return m_userInfo;
}

void MainWindow::createPages()
{
    if (m_featured)
        return;
    SPDLOG_DEBUG("createPages");
    // Made inside the stack: adopting a built page would style each of its widgets again.
    m_featured = new FeaturedWidget(ui->stack);
    m_classify = new ClassifyWidget;
    m_myGame = new MyGameWidget;
    m_downloadMgr = new DownloadMgrWidget;
    const std::pair<QWidget *, const char *> pages[] = {
        {m_featured, "pageFeatured"},
        {m_classify, "pageClassify"},
        {m_myGame, "pageMyGame"},
        {m_downloadMgr, "pageDownloadMgr"},
    };
    // In the navigation's item order: item i shows page i.
    for (const auto &[page, name] : pages) {
        page->setObjectName(QLatin1String(name));
        ui->stack->addWidget(page);
    }
}

FeaturedWidget *MainWindow::featuredPage()
{
    createPages();
    return m_featured;
}

ClassifyWidget *MainWindow::classifyPage()
{
    createPages();
    return m_classify;
}

MyGameWidget *MainWindow::myGamePage()
{
    createPages();
    return m_myGame;
}

DownloadMgrWidget *MainWindow::downloadMgrPage()
{
    createPages();
    return m_downloadMgr;
}

void MainWindow::afterFirstPaint()
{
    if (m_pastFirstPaint)
        return;
    m_pastFirstPaint = true;
    SPDLOG_DEBUG("afterFirstPaint");
    createChrome();
    createPages();
    QTimer::singleShot(kInitAfterUiMs, Qt::PreciseTimer, this, &MainWindow::initAfterUI);
    emit firstPaintHandled();
}

int MainWindow::gamepadCount() const
{
    return ui->tbGamepadTest->count;
}

void MainWindow::installWindowAgent()
{
    SPDLOG_DEBUG("installWindowAgent");
    m_framelessHelper = new FramelessHelper(this);
    m_framelessHelper->setDraggableMargins(
        QMargins(kDraggableMargin, kDraggableMargin, kDraggableMargin, kDraggableMargin));
    m_framelessHelper->setTitleBarHeight(ui->tbCtrl->height());
    for (const char *name : {"btnClose", "btnMax", "btnMin"}) {
        if (auto *button = ui->tbCtrl->findChild<QToolButton *>(QLatin1String(name)))
            m_framelessHelper->addClickableWidget(button);
    }
    for (QWidget *button : {static_cast<QWidget *>(ui->tbSearch), static_cast<QWidget *>(ui->tbGamepadTest),
                            static_cast<QWidget *>(ui->tbAvatar)})
        m_framelessHelper->addClickableWidget(button);
}

bool MainWindow::checkRomPath()
{
    // A download folder the library holds games in that is not there (renamed away, its drive
    // not mounted) is left unmade and kept in the settings: the drive may come back, and the
    // get, import and scan say so. Nothing to pick in the settings for it; the whole library
    // depends on it, so the message stays until the player has read it.
    const DownloadFolder::Fit fit = DownloadFolder::prepareAtStart(TkUtil::appDir + L"/games");
    switch (fit) {
    case DownloadFolder::Fit::Missing:
        MessageBox2::showMessageBox(this, QCoreApplication::translate("TK", "错误"),
                                    DownloadFolder::missingText(Config::snapshot().RomPath), QMessageBox::Critical,
                                    QMessageBox::Ok, QMessageBox::NoButton);
        return true;
    case DownloadFolder::Fit::Usable:
    // Left unmade, the library not read: the start's box for the library file says what it
    // met, and there is nothing to pick in the settings for it.
    case DownloadFolder::Fit::Unknown:
        return true;
    case DownloadFolder::Fit::Unusable:
    case DownloadFolder::Fit::Unwritable:
        break;
    }
    return false;
}

void MainWindow::checkUpdateAutomatically()
{
    if (isHidden()) {
        SPDLOG_INFO("hidden, cancel check update");
        return;
    }
    TkUtil::needUpdate(false, this);
}

void MainWindow::initView()
{
    SPDLOG_DEBUG("initView");
    ui->stack->setCurrentIndex(0);
    // Sets the navigation icons; itemChanged is not connected yet.
    ui->wigLeftNav->clickItem(LeftNavWidget::ItemFeatured);
    ui->tbAvatar->setIcon(QIcon(QStringLiteral(":/icon/tenrik_new.png")));
    ui->tbGamepadTest->setIcon(QIcon(QStringLiteral(":/icon/ic_gamepad.svg")));
    ui->tbSearch->setIcon(QIcon(QStringLiteral(":/icon/ic_search.svg")));
}

void MainWindow::initSignal()
{
    SPDLOG_DEBUG("initSignal");
    connect(ui->wigLeftNav, &LeftNavWidget::itemChanged, this, &MainWindow::onLeftNavItemChanged);
    if (DownloadMgr *mgr = DownloadMgr::instance())
        connect(mgr, &DownloadMgr::taskStatusChanged, this, &MainWindow::onTaskStatusChanged);
    if (TkTasks *tasks = TkTasks::instance())
        connect(tasks, &TkTasks::gamepadsChanged, this, &MainWindow::onGamepadsChanged);

    const auto shortcut = [this](const char *keys, auto slot) {
        auto *s = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        s->setAutoRepeat(false);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut("Ctrl+Alt+S", [this] { userInfo()->runSettings(); });
    shortcut("Ctrl+Alt+Shift+F", [this] { showGameInfoById(); });
    shortcut("Ctrl+Alt+Shift+Delete", [this] { clearCacheAndRestart(); });
}

void MainWindow::initAfterUI()
{
    SPDLOG_DEBUG("initAfterUI");
    // The pages live as long as the window, which outlives the task (the shutdown waits for the
    // pool before the window goes).
    FeaturedWidget *featured = featuredPage();
    ClassifyWidget *classify = classifyPage();
    pageOverlay()->showLoading(StartupTask::make(
        StartupTask::programSteps([featured](StartupTask::MsgPtr msg) { return featured->initData(msg); },
                                  [classify](StartupTask::MsgPtr msg) { return classify->initData(msg); })));
    m_featured->initQr();
    // Runs whether or not the start-up work has finished.
    QTimer::singleShot(kTidyDelayMs, Qt::PreciseTimer, this, &MainWindow::tidyDb);
}

void MainWindow::tidyDb()
{
    SPDLOG_DEBUG("tidyDb");
    // Off the GUI thread: a large library takes a while to look at, and the window must answer.
    const std::wstring romPath = Config::snapshot().RomPath;
    BackgroundJob::run(
        this, [romPath] { return LibraryTidy::run(romPath); },
        [](const LibraryTidy::Result &result) {
            SPDLOG_INFO("library tidy. emulators reset {}, games removed {}, kept {}", result.emulatorsReset,
                        result.gamesRemoved, result.gamesKept);
            if (TkTasks *tasks = TkTasks::instance())
                tasks->start();
        });
}

void MainWindow::wakeUp()
{
    SPDLOG_INFO("woken by another instance");
    activateWindow();
    showNormal();
    raise();
    // A modal dialog open over the window (the settings, a question over them) stays in front
    // and keeps the input: without a window manager nothing else brings it up again, and the
    // window below it answers no click. Each dialog of the chain goes above the one it belongs to.
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == this)
        return;
    QList<QWidget *> chain;
    for (QWidget *w = modal; w && w != this; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        chain.prepend(w);
    for (QWidget *w : chain)
        w->raise();
    modal->activateWindow();
}

void MainWindow::clearCacheAndRestart()
{
    FileUtil::clearDir(TkUtil::tmpDir);
    FileUtil::clearDir(TkUtil::cacheDir);
    SPDLOG_INFO("clear cache");
    QCoreApplication::exit(kRestartCode);
}

void MainWindow::showGameInfoById()
{
    const QString answer = InputDialog::getText(this, tr("查看游戏信息"), tr("请输入游戏ID"), QString());
    bool ok = false;
    const qulonglong id = answer.trimmed().toULongLong(&ok, 10);
    if (!ok || id < kFirstCatalogueId)
        return;
    TkUtil::showGameInfo(id, this);
}

void MainWindow::onLeftNavItemChanged(int index)
{
    // A click that comes before the pages (between the first paint and its follow-up).
    createPages();
    ui->stack->setCurrentIndex(index);
    Config::instance().LeftNavIndex = index;
    switch (index) {
    case LeftNavWidget::ItemClassify:
        if (m_classify->firstShow) {
            m_classify->firstShow = false;
            m_classify->on_btnReset_clicked();
        }
        break;
    case LeftNavWidget::ItemMyGame:
        m_myGame->initIfNeed();
        break;
    case LeftNavWidget::ItemDownloadMgr:
        m_downloadMgr->initIfNeed();
        break;
    default:
        // The featured page is filled by the start-up task.
        break;
    }
}

void MainWindow::onTaskStatusChanged(DownloadInfo info)
{
    // The update dialog tells its own download's failure, over itself.
    if (info.status == FAILED && !info.reason.empty() && info.itemType != ITEM_INSTALLER)
        AppUtil2::error(QString::fromStdWString(info.reason));
}

void MainWindow::onGamepadsChanged(int num)
{
    ui->tbGamepadTest->count = num;
    ui->tbGamepadTest->update();
}

void MainWindow::on_tbSearch_clicked()
{
    ui->wigLeftNav->clickItem(LeftNavWidget::ItemClassify);
    createPages();
    if (auto *keyword = m_classify->findChild<QLineEdit *>(QStringLiteral("edtKeyword")))
        keyword->setFocus();
}

void MainWindow::on_tbAvatar_clicked()
{
    UserInfoWidget *panel = userInfo();
    if (!panel->isHidden())
        return;
    // Centred under the avatar button, its top at the bottom of the title strip.
    const int x = ui->tbAvatar->x() + ui->tbAvatar->width() / 2 + ui->wigLeftNav->width() - panel->width() / 2;
    const int y = ui->wigTitleBar->height();
    panel->move(mapToGlobal(QPoint(x, y)));
    panel->showInfo();
    panel->setFocus();
}

void MainWindow::on_tbGamepadTest_clicked()
{
    GamepadTestDialog dialog(this);
    dialog.exec();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    Config &config = Config::instance();
    config.W = width();
    config.H = height();
    config.Maximized = isMaximized();
    Config::save(Config::Change::PlayerChoice);

    // Without a notification area a hidden window could never be brought back: close instead.
    if (config.IsTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
        if (m_firstHide) {
            systray()->showMessage(tr("提示"), tr("已最小化到托盘"), QSystemTrayIcon::NoIcon, kTrayMessageMs);
            m_firstHide = false;
        }
        event->ignore();
        return;
    }

    const DownloadMgr *mgr = DownloadMgr::instance();
    if (mgr && mgr->currentTaskId() != 0) {
        const auto answer = MessageBox2::showMessageBox(this, tr("提示"), tr("下载任务还未完成，确认退出？"),
                                                        QMessageBox::Warning,
                                                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Ok) {
            event->ignore();
            return;
        }
    }
    SPDLOG_INFO("closeEvent");
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    static bool firstShow = true;
    if (firstShow) {
        firstShow = false;
        const Config &config = Config::instance();
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, config.W, config.H);
        const int w = std::min(config.W, available.width());
        const int h = std::min(config.H, available.height());
        resize(w, h);
        m_placedIn = available;
        placeInArea();
        if (config.Maximized)
            showMaximized();
    }
    if (!m_fallbackArmed) {
        m_fallbackArmed = true;
        // A window that is never exposed gets no paint; its start-up must not wait forever.
        QTimer::singleShot(kFirstPaintFallbackMs, Qt::CoarseTimer, this, &MainWindow::afterFirstPaint);
    }
    QMainWindow::showEvent(event);
}

void MainWindow::placeInArea()
{
    // With the size the window took (never below its minimum), also where the area does not
    // begin at the screen's corner.
    const auto along = [](int start, int room, int length) {
        return length <= room ? start + (room - length) / 2 : start;
    };
    m_placedAt = QPoint(along(m_placedIn.x(), m_placedIn.width(), width()),
                        along(m_placedIn.y(), m_placedIn.height(), height()));
    move(m_placedAt);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The pages arrive after the first paint and may raise the minimum size: a window the
    // first show placed, still there, is placed again for the size it has now. A size the
    // user gives, or a window moved since, stays as it is.
    const QSize was = event->oldSize();
    const bool grownToMinimum = (width() > was.width() && width() == minimumWidth())
                                || (height() > was.height() && height() == minimumHeight());
    if (!m_placedIn.isEmpty() && was.isValid() && grownToMinimum && !isMaximized() && !isFullScreen()
        && pos() == m_placedAt)
        placeInArea();
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Paint && !m_firstPaintSeen) {
        m_firstPaintSeen = true;
        // Queued: the rest of this paint and its flush to the screen come first.
        QTimer::singleShot(0, this, &MainWindow::afterFirstPaint);
    }
    return handled;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}
