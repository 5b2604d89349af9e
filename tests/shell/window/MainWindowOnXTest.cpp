// The main window as X maps it, with the test's notification area holding its tray icon: closing
// to the tray (the balloon only the first time), a wake that keeps open modal dialogs in front,
// the question before quitting while a download is processed, and the size and place of the
// first show from the settings (each of those in a process of its own, since only the first show
// of a process uses them).
#include "MainWindowEnv.h"
#include "UiWait.h"
#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"
#include "support/TestService.h"
#include "ui/ModalDriver.h"

#include "app/Config.h"
#include "app/TkTasks.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "db/DbUtil.h"
#include "shell/MainWindow.h"
#include "shell/Systray.h"
#include "shell/UserInfoWidget.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/widgets/MessageBox2.h"
#include "web/ServiceUrls.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// A real click through the X server at a widget's centre, as a player's: it comes to a program
// that has sent X what it asked for so far (a player's hand is slower than the program), and the
// program goes on while the click arrives. Requests to X (a raise) wait in the program's buffer
// until its event loop runs, so a click sent from a blocked loop would find a stale stacking.
bool clickOnX(const QWidget *w)
{
    QCoreApplication::processEvents();
    const QPoint at = w->mapToGlobal(w->rect().center());
    QProcess x;
    x.start(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    return tenrik::test::waitUntil([&] { return x.state() == QProcess::NotRunning; }, 20000) &&
           x.exitStatus() == QProcess::NormalExit && x.exitCode() == 0;
}

// The settings the first show reads, handed to the copy of the program that shows it.
constexpr const char *kFirstShowVariable = "TENRIK_TEST_FIRST_SHOW";

class MainWindowOnX : public MainWindowEnv
{
protected:
    // The tray's balloon (Qt's own widget on X), when one is shown.
    static QWidget *balloon()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (QString(w->metaObject()->className()) == "QBalloonTip" && w->isVisible())
                return w;
        return nullptr;
    }
    static QStringList labels(QWidget *w)
    {
        QStringList texts;
        for (QLabel *l : w->findChildren<QLabel *>())
            texts << l->text();
        return texts;
    }

};

} // namespace

TEST_F(MainWindowOnX, ClosingToTheTrayHidesTheWindowAndSaysSoOnlyTheFirstTime)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the test's notification area";
    Config::instance().IsTray = true;
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(1100, 720);

    EXPECT_FALSE(window.close()) << "the program keeps running";
    EXPECT_TRUE(window.isHidden());
    QWidget *tip = balloon();
    ASSERT_NE(tip, nullptr) << "the first hide says where the window went";
    EXPECT_TRUE(labels(tip).contains(QCoreApplication::translate("MainWindow", "已最小化到托盘"))) << labels(tip).join('|').toStdString();
    EXPECT_TRUE(labels(tip).contains(QCoreApplication::translate("MainWindow", "提示")));
    // It goes by itself.
    EXPECT_TRUE(tenrik::test::waitUntil([] { return balloon() == nullptr; }, 10000));
    // The size was stored on the way.
    Config stored;
    stored.load();
    EXPECT_EQ(stored.W, 1100);
    EXPECT_EQ(stored.H, 720);

    // Back from the tray and closed again: hidden, without a word.
    window.systray()->onIconActivated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(balloon(), nullptr);
    tenrik::test::spin(300);
    EXPECT_EQ(balloon(), nullptr);
}

// One real click on the avatar opens the user panel above the window, where the next click
// reaches its entry: the first time, right after an entry's dialog was closed, and after the
// window was closed to the tray and a second start woke it (no window manager).
TEST_F(MainWindowOnX, OneClickOpensTheUserPanelAboveTheWindow)
{
    Config::instance().IsTray = true;
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *avatar = window.findChild<QToolButton *>(QStringLiteral("tbAvatar"));
    ASSERT_NE(avatar, nullptr);
    UserInfoWidget *panel = window.userInfo();
    auto *about = panel->findChild<QToolButton *>(QStringLiteral("btnAbout"));
    ASSERT_NE(about, nullptr);

    const auto openAboutThroughThePanel = [&](const char *when) {
        ASSERT_TRUE(tenrik::test::waitUntil([&] { return avatar->isVisible() && panel->isHidden(); })) << when;
        ASSERT_TRUE(clickOnX(avatar)) << when;
        ASSERT_TRUE(tenrik::test::waitUntil([&] { return panel->isVisible(); })) << when;
        QString opened;
        auto ran = tenrik::test::onModal([&](QDialog *d) { opened = QString::fromLatin1(d->metaObject()->className()); });
        // Once the panel is there the player clicks its entry: a panel that closed again, or
        // lies under the window, lets the click fall on the window instead.
        ASSERT_TRUE(clickOnX(about)) << when;
        EXPECT_TRUE(tenrik::test::waitUntil([&] { return *ran; }, 10000)) << when << ": the entry was not reached";
        EXPECT_EQ(opened, "AboutDialog") << when;
    };
    openAboutThroughThePanel("the first time");
    openAboutThroughThePanel("after a dialog of the panel");
    openAboutThroughThePanel("once more");

    // Closed to the tray and woken by a second start: the window comes back above everything,
    // and the panel still opens above it.
    for (const char *when : {"after a wake from the tray", "after a second wake"}) {
        EXPECT_FALSE(window.close());
        ASSERT_TRUE(window.isHidden());
        window.wakeUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        openAboutThroughThePanel(when);
        openAboutThroughThePanel(when);
    }
}

// A second start wakes the window while modal dialogs are open over it (the settings and a
// question over them, then the settings alone): the dialogs stay in front, and the player's next
// real click reaches them, with no window manager to bring them up.
TEST_F(MainWindowOnX, AWakeKeepsTheOpenModalDialogsInFront)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return window.pastFirstPaint(); }, 10000));

    bool questionAnswered = false;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    bool settingsClosed = false;
    auto ran = tenrik::test::onModal([&](QDialog *settings) {
        auto asked = tenrik::test::onModal([&](QDialog *question) {
            window.wakeUp();
            EXPECT_TRUE(tenrik::test::waitUntil([&] { return QApplication::activeWindow() == question; }, 3000));
            auto *box = question->findChild<QMessageBox *>();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(clickOnX(box->button(QMessageBox::Ok)));
            questionAnswered = tenrik::test::waitUntil([&] { return !question->isVisible(); }, 3000);
        });
        answer = MessageBox2::showMessageBox(settings, QStringLiteral("提示"), QStringLiteral("确认重置配置？"),
                                             QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
                                             QMessageBox::Cancel);
        EXPECT_TRUE(*asked);

        window.wakeUp();
        EXPECT_TRUE(tenrik::test::waitUntil([&] { return QApplication::activeWindow() == settings; }, 3000));
        auto *close = settings->findChild<QWidget *>(QStringLiteral("btnClose"));
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(clickOnX(close));
        settingsClosed = tenrik::test::waitUntil([&] { return !settings->isVisible(); }, 3000);
    });
    window.userInfo()->runSettings();
    ASSERT_TRUE(*ran);
    EXPECT_TRUE(questionAnswered) << "the click on the question fell on the window";
    EXPECT_EQ(answer, QMessageBox::Ok);
    EXPECT_TRUE(settingsClosed) << "the click on the settings fell on the window";
}

TEST_F(MainWindowOnX, QuittingWhileADownloadIsProcessedAsksFirst)
{
    // A mirror that takes the connection and never answers keeps the worker busy with its task
    // for as long as the client waits (seconds).
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    db::Emulator emu;
    emu.id = 1250002;
    emu.name = "fceux";
    emu.emu_type = 125;
    emu.download_url = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/emu.zip";
    ASSERT_TRUE(DbUtil::replace(emu).ok());

    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No task: no question.
    {
        auto asked = tenrik::test::onModal([](QDialog *) {}, 500);
        MainWindow other;
        other.show();
        EXPECT_TRUE(other.close());
        tenrik::test::spin(600);
        EXPECT_FALSE(*asked);
    }

    const DownloadTaskPtr task = DownloadMgr::createEmulatorTask(emu);
    task->status = IDLE;
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(tenrik::test::waitUntil([] { return DownloadMgr::instance()->currentTaskId() != 0; }));

    const struct
    {
        QMessageBox::StandardButton answer;
        bool closes;
    } answers[] = {{QMessageBox::Cancel, false}, {QMessageBox::Ok, true}};
    for (const auto &a : answers) {
        QString text;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        auto asked = tenrik::test::onModal([&](QDialog *d) {
            auto *box = d->findChild<QMessageBox *>();
            ASSERT_NE(box, nullptr);
            text = box->text();
            defaultButton = box->standardButton(box->defaultButton());
            box->button(a.answer)->click();
        });
        LogCapture log;
        EXPECT_EQ(window.close(), a.closes);
        EXPECT_TRUE(*asked);
        EXPECT_EQ(text, QCoreApplication::translate("MainWindow", "下载任务还未完成，确认退出？"));
        EXPECT_EQ(defaultButton, QMessageBox::Cancel);
        EXPECT_EQ(window.isVisible(), !a.closes);
        EXPECT_EQ(log.contains("I | closeEvent"), a.closes);
    }
    DownloadMgr::remove(task->id);
}

// Run only as a copy of the program (see below): the first show of its process, with the
// settings from the variable, "W H Maximized"; prints where the window went.
TEST_F(MainWindowOnX, DISABLED_FirstShowOfTheProcess)
{
    const QStringList given = qEnvironmentVariable(kFirstShowVariable).split(' ');
    ASSERT_EQ(given.size(), 3);
    Config &config = Config::instance();
    config.W = given[0].toInt();
    config.H = given[1].toInt();
    config.Maximized = given[2] == "1";
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    tenrik::test::spin(200);
    // The pages arrive after the first paint and raise the minimum size.
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return window.pastFirstPaint(); }, 10000));
    tenrik::test::spin(300);
    const QRect g = window.geometry();
    const QRect a = window.screen()->availableGeometry();
    std::printf("first show: %d %d %d %d %d in %d %d %d %d min %d %d\n", g.x(), g.y(), g.width(), g.height(),
                window.isMaximized() ? 1 : 0, a.x(), a.y(), a.width(), a.height(), window.minimumWidth(),
                window.minimumHeight());
}

TEST_F(MainWindowOnX, TheFirstShowFitsTheStoredSizeToTheScreenCentresItAndRestoresMaximised)
{
    // The available area of the test's screen, below its panel.
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(a.y(), 0);
    // The window's minimum, which the pages set after the first paint (placeholders -1 below).
    constexpr int kMin = -1;
    const struct
    {
        const char *settings;
        const char *scale; // QT_SCALE_FACTOR: 2 makes the screen smaller than the window's minimum
        QRect expected;
        bool maximized;
    } cases[] = {
        {"1200 600 0", "1", QRect(a.x() + (a.width() - 1200) / 2, a.y() + (a.height() - 600) / 2, 1200, 600), false},
        {"3000 600 0", "1", QRect(a.x(), a.y() + (a.height() - 600) / 2, a.width(), 600), false},
        {"3000 5000 0", "1", a, false},
        {"1200 600 1", "1", a, true},
        // Stored narrower than the minimum the pages bring: centred with the width it ends with.
        {"700 600 0", "1", QRect(kMin, a.y() + (a.height() - 600) / 2, kMin, 600), false},
        // A screen smaller than the minimum: at the available area's corner, never under the panel.
        {"1200 600 0", "2", QRect(0, 0, kMin, kMin), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " at scale " + c.scale);
        QProcess copy;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kFirstShowVariable), QString::fromLatin1(c.settings));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
        copy.setProcessEnvironment(env);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_also_run_disabled_tests"),
                    QStringLiteral("--gtest_filter=MainWindowOnX.DISABLED_FirstShowOfTheProcess")});
        ASSERT_TRUE(copy.waitForFinished(120000)) << c.settings;
        const QString output = QString::fromUtf8(copy.readAll());
        ASSERT_EQ(copy.exitCode(), 0) << c.settings << "\n" << output.toStdString();
        const qsizetype at = output.indexOf(QStringLiteral("first show: "));
        ASSERT_GE(at, 0) << output.toStdString();
        const QStringList n = output.mid(at + 12, output.indexOf('\n', at) - at - 12).split(' ');
        ASSERT_EQ(n.size(), 13) << output.toStdString();
        const QRect shownIn(n[6].toInt(), n[7].toInt(), n[8].toInt(), n[9].toInt());
        const QSize minimum(n[11].toInt(), n[12].toInt());
        QRect expected = c.expected;
        if (std::strcmp(c.scale, "1") == 0) {
            EXPECT_EQ(shownIn, a) << "the same screen";
            if (expected.width() == kMin) {
                ASSERT_GT(minimum.width(), 700) << "the pages raise the minimum";
                expected = QRect(a.x() + (a.width() - minimum.width()) / 2, expected.y(), minimum.width(), expected.height());
            }
        } else {
            ASSERT_GT(minimum.width(), shownIn.width());
            ASSERT_GT(minimum.height(), shownIn.height());
            ASSERT_GT(shownIn.y(), 0) << "a panel at the top";
            expected = QRect(shownIn.topLeft(), minimum);
        }
        EXPECT_EQ(QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()), expected) << n.join(' ').toStdString();
        EXPECT_EQ(n[4] == "1", c.maximized);
    }
}
