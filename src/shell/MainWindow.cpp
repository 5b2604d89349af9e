#include "shell/MainWindow.h"
#include "ui_MainWindow.h"

#include "app/Config.h"
#include "app/TkTasks.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "shell/Systray.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/MainWindowRef.h"
#include "ui/base/TitleBarCtrlWidget.h"
#include "ui/frameless/FramelessHelper.h"
#include "ui/widgets/MessageBox2.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace {
constexpr int kDraggableMargin = 3;
constexpr int kInitAfterUiMs = 10;
constexpr int kTaskLoopDelayMs = 1000;
constexpr int kTrayMessageMs = 1000;
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::FramelessWindowHint), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icon/tenrik.ico")));
    // A second start of the program looks for this title.
    setWindowTitle(QCoreApplication::translate("TK", "Tenrik模拟器"));

    m_systray = new Systray(this);
    MainWindowRef::set(this);
    installWindowAgent();

    if (!checkRomPath())
        SPDLOG_WARN("download folder unusable. {}", StrUtil::wideToUtf8(Config::instance().RomPath));

    // New download tasks must never reuse the id of a stored one.
    if (DownloadMgr *mgr = DownloadMgr::instance())
        mgr->nextTaskId = static_cast<int32_t>(DbUtil::getDownloadTaskLastId());

    SPDLOG_DEBUG("initView");
    ui->stack->setCurrentIndex(0);
    initSignal();
    QTimer::singleShot(kInitAfterUiMs, Qt::PreciseTimer, this, &MainWindow::initAfterUI);
}

MainWindow::~MainWindow()
{
    if (MainWindowRef::get() == this)
        MainWindowRef::set(nullptr);
    delete ui;
}

QStackedWidget *MainWindow::pageStack() const
{
    return ui->stack;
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
}

bool MainWindow::checkRomPath()
{
    return FileUtil::exists(Config::instance().RomPath) && TkUtil::createLocalGameDirs();
}

void MainWindow::initSignal()
{
    SPDLOG_DEBUG("initSignal");
    if (DownloadMgr *mgr = DownloadMgr::instance())
        connect(mgr, &DownloadMgr::taskStatusChanged, this, &MainWindow::onTaskStatusChanged);
    if (TkTasks *tasks = TkTasks::instance())
        connect(tasks, &TkTasks::gamepadsChanged, this, &MainWindow::onGamepadsChanged);

    auto *clearCache = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+Delete")), this);
    clearCache->setAutoRepeat(false);
    connect(clearCache, &QShortcut::activated, this, &MainWindow::clearCacheAndRestart);
}

void MainWindow::initAfterUI()
{
    SPDLOG_DEBUG("initAfterUI");
    QTimer::singleShot(kTaskLoopDelayMs, Qt::PreciseTimer, this, [] {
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
}

void MainWindow::clearCacheAndRestart()
{
    FileUtil::clearDir(TkUtil::tmpDir);
    FileUtil::clearDir(TkUtil::cacheDir);
    SPDLOG_INFO("clear cache");
    QCoreApplication::exit(kRestartCode);
}

void MainWindow::onTaskStatusChanged(DownloadInfo info)
{
    if (info.status == FAILED && !info.reason.empty())
        AppUtil2::error(QString::fromStdWString(info.reason));
}

void MainWindow::onGamepadsChanged(int num)
{
    m_gamepadCount = num;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    Config &config = Config::instance();
    config.W = width();
    config.H = height();
    config.Maximized = isMaximized();
    Config::save();

    // Without a notification area a hidden window could never be brought back: close instead.
    if (config.IsTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
        if (m_firstHide) {
            m_systray->showMessage(tr("提示"), tr("已最小化到托盘"), QSystemTrayIcon::NoIcon, kTrayMessageMs);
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
        move((available.width() - w) / 2, (available.height() - h) / 2);
        if (config.Maximized)
            showMaximized();
    }
    QMainWindow::showEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}
