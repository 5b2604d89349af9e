#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"

#include "app/Config.h"
#include "app/TkTasks.h"
#include "app/TkUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "shell/MainWindow.h"
#include "shell/Systray.h"
#include "ui/base/MainWindowRef.h"
#include "ui/frameless/FramelessHelper.h"
#include "ui/widgets/QtToast.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using tenrik::test::writeBytes;

namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        DownloadMgr::create();
        TkTasks::create();
        Config &config = Config::instance();
        config.IsTray = false;
        config.RomPath = guitest::home().wfile("Games");
    }
    void TearDown() override
    {
        // The window starts the task loop a second after it appears; no loop outlives a test.
        TkTasks::instance()->stop();
    }

    // Runs the application's event loop (as main does) until something ends it with
    // QCoreApplication::exit, and answers the code.
    static int runUntilExit(const std::function<void()> &action)
    {
        QTimer start;
        start.setSingleShot(true);
        QObject::connect(&start, &QTimer::timeout, action);
        start.start(0);
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(-99); });
        timeout.start(10000);
        return QCoreApplication::exec();
    }
};

} // namespace

TEST_F(MainWindowTest, ShellIsPublishedWithTitleTrayAndEmptyPageStack)
{
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QCoreApplication::translate("TK", "Tenrik模拟器"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(MainWindowRef::get(), &window);
    ASSERT_NE(window.systray(), nullptr);
    EXPECT_EQ(window.systray()->parent(), &window);
    EXPECT_EQ(window.systray()->toolTip(), QStringLiteral("Tenrik"));
    ASSERT_NE(window.systray()->menu(), nullptr);
    const auto actions = window.systray()->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QCoreApplication::translate("Systray", "显示"));
    EXPECT_EQ(actions[1]->text(), QCoreApplication::translate("Systray", "退出"));
    ASSERT_NE(window.framelessHelper(), nullptr);
    EXPECT_EQ(window.framelessHelper()->titleBarHeight(), 40);
    ASSERT_NE(window.pageStack(), nullptr);
    EXPECT_EQ(window.pageStack()->count(), 0);
    // The download folder was tested, which makes the local-import folders.
    EXPECT_TRUE(fs::is_directory(guitest::home().file("Games/LocalGame/GBA")));
}

TEST_F(MainWindowTest, MainWindowPointerIsClearedWithTheWindow)
{
    {
        MainWindow window;
        EXPECT_EQ(MainWindowRef::get(), &window);
    }
    EXPECT_EQ(MainWindowRef::get(), nullptr);
}

TEST_F(MainWindowTest, ClearCacheShortcutEmptiesScratchAndCacheAndAsksForARestart)
{
    MainWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    writeBytes(guitest::home().file("app/tmp/a"), "x");
    writeBytes(guitest::home().file("app/cache/B"), "x");
    writeBytes(guitest::home().file("app/cache/B.json"), "{}");
    LogCapture log;
    const int code = runUntilExit([&window] {
        QTest::keyClick(&window, Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    });
    EXPECT_EQ(code, 773);
    EXPECT_TRUE(fs::is_empty(guitest::home().file("app/tmp")));
    EXPECT_TRUE(fs::is_empty(guitest::home().file("app/cache")));
    EXPECT_TRUE(log.contains("I | clear cache"));
}

TEST_F(MainWindowTest, ClosingWithoutANotificationAreaQuitsEvenInTrayMode)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    Config::instance().IsTray = true;
    MainWindow window;
    window.show();
    window.resize(1000, 700);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    // The size reached the settings file.
    const std::string cfg = tenrik::test::readBytes(guitest::home().file("app/tenrik.cfg"));
    EXPECT_NE(cfg.find("W=1000"), std::string::npos);
    EXPECT_NE(cfg.find("H=700"), std::string::npos);
}

TEST_F(MainWindowTest, TrayAndWakeUpBringTheWindowBackAndTheTrayQuitEndsTheLoopWithZero)
{
    MainWindow window;
    window.show();
    window.hide();
    window.systray()->onIconActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    window.hide();
    window.systray()->onIconActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window.isVisible());
    window.systray()->menu()->actions().at(0)->trigger();
    EXPECT_TRUE(window.isVisible());
    window.showMinimized();
    window.wakeUp();
    EXPECT_FALSE(window.isMinimized());

    const int code = runUntilExit([&window] { window.systray()->menu()->actions().at(1)->trigger(); });
    EXPECT_EQ(code, 0);
}

TEST_F(MainWindowTest, PadCountArrivesFromTheTaskLoopThread)
{
    MainWindow window;
    std::thread([] { emit TkTasks::instance()->gamepadsChanged(3); }).join();
    EXPECT_TRUE(guitest::spinUntil([&] { return window.gamepadCount() == 3; }));
}

TEST_F(MainWindowTest, FailedDownloadsWithAReasonBecomeErrorToasts)
{
    MainWindow window;
    window.resize(800, 600);
    window.show();
    qRegisterMetaType<DownloadInfo>("DownloadInfo");
    const auto send = [](int32_t status, const std::wstring &reason) {
        DownloadInfo info;
        info.taskId = 1;
        info.status = status;
        info.reason = reason;
        std::thread([info] { emit DownloadMgr::instance()->taskStatusChanged(info); }).join();
    };
    send(DOWNLOADING, L"");
    send(FAILED, L"");
    send(FAILED, L"磁盘已满");
    ASSERT_TRUE(guitest::spinUntil([&] { return !window.findChildren<QtToast *>().isEmpty(); }));
    QCoreApplication::processEvents();
    const auto toasts = window.findChildren<QtToast *>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first()->text(), QStringLiteral("磁盘已满"));
    EXPECT_EQ(toasts.first()->type(), QtToast::Error);
}
