/*
 * Tests the main window against the local test service and a real database. It checks that
 * construction builds only the frame, and that the overlay, tray icon, user panel and four pages
 * follow the first paint, or a fallback timer when no paint arrives. Other tests cover shortcuts,
 * the tray, cross-thread signals, download-failure toasts, the start-up requests, the update check
 * and the download-folder cases at start. Config, the download manager, the task loop and the
 * database are shared singletons, so tests that change RomPath or stored rows put them back.
 */
#include <gtest/gtest.h>

#include "MainWindowEnv.h"
#include "support/GuiTestEnv.h"
#include "support/LibraryState.h"
#include "support/LogCapture.h"
#include "ui/ThemeFiles.h"

#include "app/Config.h"
#include "app/TkTasks.h"
#include "app/TkUtil.h"
#include "download/DownloadMgr.h"
#include "download/ModuleUtil.h"
#include "download/TaskStatus.h"
#include "emulator/DownloadFolder.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "support/ServiceFixtures.h"
#include "shell/LeftNavWidget.h"
#include "shell/MainWindow.h"
#include "shell/UserInfoWidget.h"
#include "support/TestService.h"
#include "ui/ModalDriver.h"
#include "ui/QueueProbe.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/setting/EmuItemWidget.h"
#include "ui/update/UpdateDialog.h"
#include "ui/widgets/LoadingWidget.h"
#include "web/ReplyDeadline.h"
#include "web/ServiceUrls.h"
#include "shell/Systray.h"
#include "ui/base/MainWindowRef.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/frameless/FramelessHelper.h"
#include "ui/widgets/QtToast.h"
#include "ui/widgets/QtToolButtonRedDot.h"

#include <QAction>
#include <QButtonGroup>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using tenrik::test::writeBytes;

namespace {

// Adds two helpers to MainWindowEnv, which has already prepared the settings, theme, queues and
// service URLs that every window here is built against.
class MainWindowTest : public MainWindowEnv
{
protected:
    // Collects the text of every QtToast under the given widget, whether that is a window or a
    // dialog, so tests can compare the messages shown there as a list.
    QStringList toastTexts(QWidget &window)
    {
        QStringList texts;
        for (QtToast *t : window.findChildren<QtToast *>())
            texts << t->text();
        return texts;
    }

    // Runs the application's event loop (as main does) until something ends it with
    // QCoreApplication::exit, and answers the code.
    static int runUntilExit(const std::function<void()> &action)
    {
        // A zero-interval single shot runs the action only once exec has started the loop; an exit
        // called before the loop runs would not end it, and exec would wait for the guard.
        QTimer start;
        start.setSingleShot(true);
        QObject::connect(&start, &QTimer::timeout, action);
        start.start(0);
        // Guard: if the action never ends the loop, it ends after 10 seconds with -99, so the test
        // fails on the code instead of hanging (for example, the clear-cache test then sees -99,
        // not 773).
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(-99); });
        timeout.start(10000);
        // exec returns whatever code was passed to QCoreApplication::exit, which is what the
        // callers compare.
        return QCoreApplication::exec();
    }
};

} // namespace

// Records what the window holds when its first paint arrives.
class FirstPaintProbe : public QObject
{
public:
    // swallow: the window never sees a paint (as when the display never exposes it).
    explicit FirstPaintProbe(MainWindow &window, bool swallow = false) : m_window(window), m_swallow(swallow)
    {
        // The window is watched for its first Paint event, and the page stack for the first page
        // added to it; both filters must be in place before show().
        window.installEventFilter(this);
        window.pageStack()->installEventFilter(this);
    }

    // Set once, at the first paint the window receives; later paints change none of the fields
    // below.
    bool painted = false;
    // Stays -1 when no paint was seen, so it can never pass for a real count of 0 pages.
    int pagesAtPaint = -1;
    // True if any one of the overlay, tray icon or user panel existed at the first paint, so a
    // single early piece fails the check.
    bool chromeAtPaint = false;
    // Starts true, so an expectation of false passes only when a paint was actually recorded with
    // the window not yet past its first paint.
    bool pastFirstPaintAtPaint = true;
    // Whether the overlay, tray icon and user panel were there when the first page came.
    bool chromeBeforePages = false;
    // Marks that the first widget child has reached the page stack, so chromeBeforePages is taken
    // only once.
    bool pageAdded = false;

protected:
    // Runs for every event on both watched objects and records the state without acting on the
    // window.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Unlike chromeAtPaint, this needs all three pieces at once; it is the state carried into
        // chromeBeforePages when the first page arrives.
        const bool chrome = m_window.findChild<LoadingWidget *>() && m_window.findChild<Systray *>() &&
                            m_window.findChild<UserInfoWidget *>();
        if (watched == &m_window && event->type() == QEvent::Paint && !painted) {
            painted = true;
            pagesAtPaint = m_window.pageStack()->count();
            chromeAtPaint = m_window.findChild<LoadingWidget *>() || m_window.findChild<Systray *>() ||
                            m_window.findChild<UserInfoWidget *>();
            pastFirstPaintAtPaint = m_window.pastFirstPaint();
        }
        // Only widget children count as pages; any other object added to the stack is ignored.
        if (watched == m_window.pageStack() && event->type() == QEvent::ChildAdded && !pageAdded &&
            static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
            pageAdded = true;
            chromeBeforePages = chrome;
        }
        // Returning true drops the event: with swallow set, the window never sees its paint, as on
        // a display that never exposes it. Page-stack events always pass through.
        return watched == &m_window && m_swallow && event->type() == QEvent::Paint;
    }

private:
    MainWindow &m_window;
    bool m_swallow;
};

TEST_F(MainWindowTest, ShellIsPublishedWithTitleTrayAndTheFourPages)
{
    // Constructing the window is enough to publish it through MainWindowRef and give it its title
    // and frameless flag.
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QCoreApplication::translate("TK", "Tenrik模拟器"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(MainWindowRef::get(), &window);
    // Only the frame is built before the first paint: no page, overlay, tray icon or user
    // panel, and no start-up work.
    EXPECT_EQ(window.pageStack()->count(), 0);
    // Checked before show: the tray icon, like the pages, may not exist until the first paint.
    EXPECT_EQ(window.findChild<Systray *>(), nullptr);
    // The probe goes in before show(), or the first paint could pass unrecorded.
    FirstPaintProbe probe(window);
    int handled = 0;
    bool paintedBeforeHandled = false;
    // Counts the signal and notes whether the probe had already seen a paint, to prove the signal
    // follows it.
    QObject::connect(&window, &MainWindow::firstPaintHandled, &window, [&] {
        ++handled;
        paintedBeforeHandled = probe.painted;
    });
    window.show();
    ASSERT_TRUE(guitest::spinUntil([&] { return window.pastFirstPaint(); }, 5000));
    EXPECT_TRUE(probe.painted);
    // What waits for the first paint elsewhere (the Wine prefix) is told once, after it.
    window.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(paintedBeforeHandled);
    EXPECT_EQ(probe.pagesAtPaint, 0);
    EXPECT_FALSE(probe.chromeAtPaint);
    EXPECT_FALSE(probe.pastFirstPaintAtPaint);
    // Then all of it: the overlay, tray icon and user panel in this order, then the pages.
    EXPECT_TRUE(probe.chromeBeforePages);
    // Children are kept in the order they were added, so their indices show the order in which the
    // overlay, tray icon and user panel were made.
    const QObjectList children = window.children();
    const auto at = [&](QObject *o) { return children.indexOf(o); };
    ASSERT_NE(window.findChild<LoadingWidget *>(), nullptr);
    ASSERT_NE(window.findChild<UserInfoWidget *>(), nullptr);
    EXPECT_LT(at(window.findChild<LoadingWidget *>()), at(window.findChild<Systray *>()));
    EXPECT_LT(at(window.findChild<Systray *>()), at(window.findChild<UserInfoWidget *>()));
    EXPECT_EQ(window.pageOverlay(), window.findChild<LoadingWidget *>());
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
    // In the navigation's order: item i shows page i.
    ASSERT_EQ(window.pageStack()->count(), 4);
    // Object names in the navigation's order; index i of the stack must match nav item i.
    const char *pages[] = {"pageFeatured", "pageClassify", "pageMyGame", "pageDownloadMgr"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window.pageStack()->widget(i)->objectName(), QLatin1String(pages[i])) << i;
    // The first page is shown because the environment's settings give no other stored page.
    EXPECT_EQ(window.pageStack()->currentIndex(), 0);
    // The download folder was tested, which makes the local-import folders.
    EXPECT_TRUE(fs::is_directory(guitest::home().file("Games/LocalGame/GBA")));
}

TEST_F(MainWindowTest, MainWindowPointerIsClearedWithTheWindow)
{
    {
        // The window lives only within this block, so its destructor runs before the check below.
        MainWindow window;
        EXPECT_EQ(MainWindowRef::get(), &window);
    }
    EXPECT_EQ(MainWindowRef::get(), nullptr);
}

TEST_F(MainWindowTest, ClearCacheShortcutEmptiesScratchAndCacheAndAsksForARestart)
{
    MainWindow window;
    // The window must be shown and active for the key shortcut to reach it.
    window.show();
    QApplication::setActiveWindow(&window);
    // The scratch and cache files are written after the window exists, so only the shortcut can
    // empty them.
    writeBytes(guitest::home().file("app/tmp/a"), "x");
    writeBytes(guitest::home().file("app/cache/B"), "x");
    writeBytes(guitest::home().file("app/cache/B.json"), "{}");
    LogCapture log;
    // The shortcut ends the application's loop with its own code, which is why it is sent from
    // inside runUntilExit.
    const int code = runUntilExit([&window] {
        QTest::keyClick(&window, Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    });
    // 773 is the code the shortcut passes to QCoreApplication::exit, as the test name says, to ask
    // for a restart.
    EXPECT_EQ(code, 773);
    EXPECT_TRUE(fs::is_empty(guitest::home().file("app/tmp")));
    EXPECT_TRUE(fs::is_empty(guitest::home().file("app/cache")));
    EXPECT_TRUE(log.contains("I | clear cache"));
}

TEST_F(MainWindowTest, ClosingWithoutANotificationAreaQuitsEvenInTrayMode)
{
    // Precondition: the offscreen platform reports no system tray, which is the case this test
    // depends on.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    Config::instance().IsTray = true;
    MainWindow window;
    window.show();
    window.resize(1000, 700);
    // With no tray to hide into, closing hides the window even with IsTray set, and the save
    // happens on close.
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
    // Calling the slot directly stands in for a click on the tray icon; a single Trigger shows the
    // window.
    window.systray()->onIconActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    window.hide();
    // A double click is not a show request: the window stays hidden.
    window.systray()->onIconActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window.isVisible());
    // Action 0 is Show, which the first test checks by its text.
    window.systray()->menu()->actions().at(0)->trigger();
    EXPECT_TRUE(window.isVisible());
    window.showMinimized();
    // wakeUp undoes a minimize as well as showing a hidden window.
    window.wakeUp();
    EXPECT_FALSE(window.isMinimized());

    // Action 1 is Quit; it ends the running loop with 0, so it has to run inside runUntilExit.
    const int code = runUntilExit([&window] { window.systray()->menu()->actions().at(1)->trigger(); });
    EXPECT_EQ(code, 0);
}

TEST_F(MainWindowTest, PadCountArrivesFromTheTaskLoopThread)
{
    MainWindow window;
    // The signal is emitted from another thread, so it reaches the window only through the event
    // loop, which spinUntil runs.
    std::thread([] { emit TkTasks::instance()->gamepadsChanged(3); }).join();
    EXPECT_TRUE(guitest::spinUntil([&] { return window.gamepadCount() == 3; }));
}

TEST_F(MainWindowTest, FailedDownloadsWithAReasonBecomeErrorToasts)
{
    MainWindow window;
    window.resize(800, 600);
    window.show();
    // DownloadInfo must be registered before it can travel in a queued signal across threads.
    qRegisterMetaType<DownloadInfo>("DownloadInfo");
    // Each status is sent from its own thread, as the download manager's workers would send it.
    const auto send = [](int32_t status, const std::wstring &reason) {
        DownloadInfo info;
        info.taskId = 1;
        info.status = status;
        info.reason = reason;
        std::thread([info] { emit DownloadMgr::instance()->taskStatusChanged(info); }).join();
    };
    // Only the third send, FAILED with a reason, may make a toast; a download in progress or a
    // failure without a reason says nothing.
    send(DOWNLOADING, L"");
    send(FAILED, L"");
    send(FAILED, L"磁盘已满");
    ASSERT_TRUE(guitest::spinUntil([&] { return !window.findChildren<QtToast *>().isEmpty(); }));
    // One more pass after the first toast lets any later toast appear, so the count of 1 below is
    // final.
    QCoreApplication::processEvents();
    const auto toasts = window.findChildren<QtToast *>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first()->text(), QStringLiteral("磁盘已满"));
    EXPECT_EQ(toasts.first()->type(), QtToast::Error);
}

TEST_F(MainWindowTest, TitleStripButtonsShortcutsAndTheUserPanelUnderTheAvatar)
{
    MainWindow window;
    window.show();
    // The title strip's buttons are found by object name; an empty pointer means the layout
    // renamed or dropped one.
    auto *search = window.findChild<QToolButton *>("tbSearch");
    auto *avatar = window.findChild<QToolButton *>("tbAvatar");
    auto *gamepad = window.findChild<QtToolButtonRedDot *>("tbGamepadTest");
    ASSERT_TRUE(search && avatar && gamepad);
    EXPECT_EQ(search->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_EQ(search->toolTip(), QCoreApplication::translate("MainWindow", "搜索(Ctrl + F)"));
    EXPECT_EQ(avatar->toolTip(), QCoreApplication::translate("MainWindow", "用户中心"));
    EXPECT_EQ(gamepad->toolTip(), QCoreApplication::translate("MainWindow", "手柄测试"));
    QStringList keys;
    // Every QShortcut of the window is collected, so an added or removed shortcut changes the
    // sorted list compared below.
    for (QShortcut *s : window.findChildren<QShortcut *>()) {
        EXPECT_FALSE(s->autoRepeat());
        keys << s->key().toString();
    }
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Ctrl+Alt+S", "Ctrl+Alt+Shift+Del", "Ctrl+Alt+Shift+F"}));

    UserInfoWidget *panel = window.userInfo();
    ASSERT_TRUE(panel->isHidden());
    avatar->click();
    ASSERT_TRUE(panel->isVisible());
    // The avatar's top centre in screen coordinates; the panel's centre must match it to within
    // one pixel.
    const QPoint avatarCentre = avatar->mapToGlobal(QPoint(avatar->width() / 2, 0));
    const QWidget *titleBar = window.findChild<QWidget *>("wigTitleBar");
    EXPECT_NEAR(panel->x() + panel->width() / 2, avatarCentre.x(), 1);
    // The panel's top sits at the bottom edge of the title bar, measured in screen coordinates.
    EXPECT_EQ(panel->y(), window.mapToGlobal(QPoint(0, titleBar->height())).y());
    // While shown, the button leaves it where it is.
    panel->move(5, 5);
    avatar->click();
    EXPECT_EQ(panel->pos(), QPoint(5, 5));
}

TEST_F(MainWindowTest, TheGamepadButtonOpensTheGamepadTest)
{
    MainWindow window;
    window.show();
    QString opened;
    QWidget *parent = nullptr;
    // onModal runs the callback when a modal dialog opens and returns a shared flag that is set
    // once it has run.
    auto ran = tenrik::test::onModal([&](QDialog *d) {
        opened = d->metaObject()->className();
        parent = d->parentWidget();
    });
    window.findChild<QtToolButtonRedDot *>("tbGamepadTest")->click();
    ASSERT_TRUE(*ran);
    EXPECT_EQ(opened, QStringLiteral("GamepadTestDialog"));
    EXPECT_EQ(parent, &window);
}

TEST_F(MainWindowTest, CtrlAltSOpensTheSettingsAndCtrlAltShiftFAsksForAGameId)
{
    MainWindow window;
    window.show();
    // Key events reach the window's shortcuts only while it is the active window.
    QApplication::setActiveWindow(&window);
    QString settings;
    auto ran = tenrik::test::onModal([&](QDialog *d) { settings = d->metaObject()->className(); });
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(guitest::spinUntil([&] { return *ran; }, 5000));
    EXPECT_EQ(settings, QStringLiteral("SettingDialog"));

    // Answers that are no catalogue id open nothing.
    for (const char *answer : {"999999", "abc", ""}) {
        QString title;
        // Each pass installs a fresh hook that types the answer into the dialog's line edit and
        // accepts it.
        ran = tenrik::test::onModal([&](QDialog *d) {
            title = d->windowTitle();
            if (auto *edit = d->findChild<QLineEdit *>())
                edit->setText(QString::fromLatin1(answer));
            d->accept();
        });
        // Activation is set again on each pass, since the dialog that was just closed may have
        // taken it.
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        ASSERT_TRUE(guitest::spinUntil([&] { return *ran; }, 5000)) << answer;
        EXPECT_EQ(title, QCoreApplication::translate("MainWindow", "查看游戏信息"));
        // Waits 100 ms so anything the answer would open has time to appear before the checks
        // below.
        guitest::spinUntil([] { return false; }, 100);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << answer;
        // Not even a lookup was asked of the service for these answers.
        EXPECT_EQ(service.count(tenrik::test::endpoint::gameInfo), 0u) << answer;
    }

    // A catalogue id opens that game's details.
    service.setGames({tenrik::test::fixtures::game(1000001, "魂斗罗", "125", "FC")});
    QString details;
    // The details hook is created only inside the first dialog's callback, so its flag is reached
    // through an outer shared pointer that exists from the start.
    auto detailsRan = std::make_shared<std::shared_ptr<bool>>();
    ran = tenrik::test::onModal([&](QDialog *d) {
        // The spaces around the id test that it is trimmed: the request below carries exactly
        // 1000001.
        d->findChild<QLineEdit *>()->setText(QStringLiteral(" 1000001 "));
        *detailsRan = tenrik::test::onModal([&](QDialog *shown) { details = shown->metaObject()->className(); });
        d->accept();
    });
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(guitest::spinUntil([&] { return *ran && *detailsRan && **detailsRan; }, 10000));
    EXPECT_EQ(details, QStringLiteral("GameInfoDialog"));
    const auto asked = service.requests(tenrik::test::endpoint::gameInfo);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].field("gameid"), "1000001");
}

TEST_F(MainWindowTest, NavigationStoresThePageAndSearchGoesToTheBrowsePage)
{
    MainWindow window;
    window.show();
    auto *group = window.leftNav()->itemGroup();
    EXPECT_EQ(group->checkedId(), 0) << "the window opens on the featured page";
    // Pages 3, 2 and 0 in turn; each click must store its index in the settings at once.
    for (int index : {3, 2, 0}) {
        group->button(index)->click();
        EXPECT_EQ(Config::instance().LeftNavIndex, index);
    }
    QApplication::setActiveWindow(&window);
    // The search button switches to page 1, the browse page, and stores it like a navigation
    // click.
    window.findChild<QToolButton *>("tbSearch")->click();
    EXPECT_EQ(group->checkedId(), 1);
    EXPECT_EQ(Config::instance().LeftNavIndex, 1);
    // Ready for typing.
    auto *keyword = window.pageStack()->findChild<QLineEdit *>("edtKeyword");
    ASSERT_NE(keyword, nullptr);
    // The keyword field takes focus through the event loop, not within the click, hence the wait.
    EXPECT_TRUE(guitest::spinUntil([&] { return QApplication::focusWidget() == keyword; }, 2000));
}

TEST_F(MainWindowTest, TheBrowsePageIsResetAndSearchedOnItsFirstVisitOnly)
{
    MainWindow window;
    window.show();
    // Waits until all four pages exist, since the keyword field lives on one of them.
    ASSERT_TRUE(guitest::spinUntil([&] { return window.pageStack()->count() == 4; }, 5000));
    // The page's searches (its filter groups are asked for with a page size of 1).
    auto searches = [&] {
        std::vector<tenrik::test::RecordedRequest> found;
        for (const auto &r : service.requests(tenrik::test::endpoint::gameList))
            if (r.field("pagesize") == "40")
                found.push_back(r);
        return found;
    };
    auto *keyword = window.pageStack()->findChild<QLineEdit *>("edtKeyword");
    ASSERT_NE(keyword, nullptr);
    // Text typed before the first visit, which that visit must clear.
    keyword->setText(QStringLiteral("旧的"));
    auto *group = window.leftNav()->itemGroup();
    group->button(1)->click();
    const auto first = searches();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].field("page"), "1");
    // The first search asks for page 1 with no keyword, although the field held text.
    EXPECT_EQ(first[0].field("keyword"), "");
    EXPECT_TRUE(keyword->text().isEmpty()) << "the first visit starts from no filter";

    keyword->setText(QStringLiteral("魂斗罗"));
    // Leaving and coming back must not search again or touch the field.
    group->button(0)->click();
    group->button(1)->click();
    EXPECT_EQ(searches().size(), 1u) << "a later visit keeps what the page shows";
    EXPECT_EQ(keyword->text(), QStringLiteral("魂斗罗"));
}

TEST_F(MainWindowTest, NewTaskIdsFollowTheStoredOnes)
{
    // Starts from an empty task table, so only the two records below count.
    ASSERT_TRUE(DbUtil::removeAll<db::DownloadTask>().ok());
    for (const int64_t id : {12, 57}) {
        db::DownloadTask record;
        record.id = id;
        record.name = L"魂斗罗";
        record.status = FINISHED;
        record.item_type = ITEM_GAME;
        record.tid = 1000000 + id;
        ASSERT_TRUE(DbUtil::replace(record).ok());
    }
    // Set below the stored ids, so the window must raise it: with 12 and 57 stored, the next id is
    // 57 + 1 = 58.
    DownloadMgr::instance()->nextTaskId = 3;
    MainWindow window;
    EXPECT_EQ(DownloadMgr::takeNextTaskId(), 58);
    EXPECT_TRUE(DbUtil::removeAll<db::DownloadTask>().ok());
}

// Tasks queued from the settings that an unusable download folder brings up before the window
// take ids above the stored ones, and a later task never takes one of theirs: its button
// follows its own task.
TEST_F(MainWindowTest, TasksQueuedFromTheStartUpSettingsKeepTheirIdsFromLaterTasks)
{
    // The earlier run's single record has id 1, which no new task may take.
    ASSERT_TRUE(DbUtil::removeAll<db::DownloadTask>().ok());
    db::DownloadTask earlier; // an earlier run's download list
    earlier.id = 1;
    earlier.name = L"魂斗罗";
    earlier.status = FINISHED;
    earlier.item_type = ITEM_GAME;
    earlier.tid = 1000001;
    ASSERT_TRUE(DbUtil::replace(earlier).ok());
    ASSERT_TRUE(DbUtil::removeAll<db::Emulator>().ok());
    std::vector<db::Emulator> emulators;
    for (const int32_t type : {121, 122, 123}) {
        db::Emulator e;
        // Ids are built from the type, for example 121 gives 1210002, one emulator per type.
        e.id = type * 10000 + 2;
        e.name = "emu" + std::to_string(type);
        e.version = "1.0";
        e.emu_type = type;
        e.executes = {e.name + ".exe"};
        e.download_url = tenrik::test::TestService::closedPortUrl() + "/" + e.name + ".zip";
        ASSERT_TRUE(DbUtil::replace(e).ok());
        emulators.push_back(e);
    }
    // Zero stands for a fresh program start, before any stored id has been read.
    DownloadMgr::instance()->nextTaskId = 0; // a fresh start of the program
    // Unusable: a plain file holds the folder's place.
    writeBytes(guitest::home().file("not-a-folder"), "x");
    // A file in place of the folder makes the constructor open the settings before the window
    // exists.
    Config::instance().RomPath = guitest::home().wfile("not-a-folder");

    // In the prompt the user gets two of the emulators.
    std::vector<uint64_t> prompted;
    // In the settings, btnEmu lists the three emulators; the hook waits up to 10 s for their rows,
    // then asks for every one but the third.
    auto ran = tenrik::test::onModal([&](QDialog *d) {
        d->findChild<QPushButton *>("btnEmu")->click();
        guitest::spinUntil([&] { return d->findChildren<EmuItemWidget *>().size() == 3; }, 10000);
        for (EmuItemWidget *row : d->findChildren<EmuItemWidget *>()) {
            if (row->downloadButton()->targetId == emulators[2].id)
                continue;
            row->downloadButton()->click();
            prompted.push_back(row->downloadButton()->taskId);
        }
    });
    // The hook runs during construction, so ran is already set when the constructor returns.
    MainWindow window;
    ASSERT_TRUE(*ran);
    ASSERT_EQ(prompted.size(), 2u);
    EXPECT_NE(prompted[0], prompted[1]);
    for (const uint64_t taken : prompted)
        EXPECT_GT(taken, 1u) << "the id of the earlier run's record";

    // The third one, got later: a task of its own under a new id, which its button follows.
    EmuItemWidget later(emulators[2]);
    later.downloadButton()->click();
    const uint64_t id = later.downloadButton()->taskId;
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, prompted[0]);
    EXPECT_NE(id, prompted[1]);
    EXPECT_GT(id, 1u) << "an id stored by an earlier run";
    // The live task whose item is 1000 plus the emulator type (1123 for type 123) must be the one
    // this button follows.
    EXPECT_EQ(static_cast<uint64_t>(tenrik::test::liveTaskWithItem(static_cast<int32_t>(1000 + emulators[2].emu_type))), id)
        << "the button follows a task of another emulator";

    // Removes every task and waits until none is current, so no download outlives the test.
    tenrik::test::removeEveryTask();
    guitest::spinUntil([] { return DownloadMgr::instance()->currentTaskId() == 0; }, 10000);
    EXPECT_TRUE(DbUtil::removeAll<db::DownloadTask>().ok());
    EXPECT_TRUE(DbUtil::removeAll<db::Emulator>().ok());
}

// A failed update download is told once, over the update dialog; the main window leaves it to
// the dialog.
TEST_F(MainWindowTest, AFailedUpdateDownloadIsToldOnceOverTheUpdateDialog)
{
    MainWindow window;
    window.resize(800, 600);
    window.show();
    apifox::UpdateInfo update;
    update.version = "1.0.7";
    // A download URL that cannot complete, so the update download fails.
    update.downloadurl = tenrik::test::TestService::closedPortUrl() + "/Tenrik-1.0.7.exe";
    UpdateDialog dialog(update, &window);
    // Replaced with a no-op so nothing the dialog does can call its exit routine while the test
    // runs.
    dialog.exitProgram = [](int) {};
    dialog.show();
    // Every toast of every window, once.
    auto toasts = [] {
        QSet<QtToast *> all;
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QtToast *t : top->findChildren<QtToast *>())
                all.insert(t);
        return all;
    };
    // Toasts that existed before the click are left out of the count below.
    const QSet<QtToast *> before = toasts();
    dialog.findChild<ProgressButton *>("btnOk")->click();
    ASSERT_TRUE(guitest::spinUntil([&] { return !dialog.findChildren<QtToast *>().isEmpty(); }, 30000));
    // A further 500 ms lets a second report of the same failure appear, if there were one.
    guitest::spinUntil([] { return false; }, 500);
    QStringList added;
    for (QtToast *t : toasts())
        if (!before.contains(t))
            added << t->text();
    EXPECT_EQ(added.size(), 1) << added.join(" | ").toStdString();
    // The one new toast sits over the dialog, not the main window.
    EXPECT_EQ(dialog.findChildren<QtToast *>().size(), 1);
    tenrik::test::removeEveryTask();
}

TEST_F(MainWindowTest, StartupTaskRegistersLoadsAndRestoresThePagesThenTheTidyStartsTheTaskLoop)
{
    // With no stored Uid, start-up must register once and receive one.
    Config::instance().Uid.clear();
    // No modules are known, so the start asks the service for them; the service answers with two.
    ModuleUtil::setModules({});
    LogCapture log;
    MainWindow window;
    window.show();
    // The start is done when modules were asked for, the overlay is gone and the pages are shown.
    ASSERT_TRUE(guitest::spinUntil(
        [&] {
            return service.count(tenrik::test::endpoint::modules) > 0 && !window.pageOverlay()->isVisible() &&
                   window.pageStack()->isVisible();
        },
        10000));
    EXPECT_EQ(service.count(tenrik::test::endpoint::registerUser), 1u);
    EXPECT_EQ(service.count(tenrik::test::endpoint::emulators), 1u);
    EXPECT_EQ(service.count(tenrik::test::endpoint::modules), 1u);
    EXPECT_FALSE(Config::instance().Uid.empty());
    // The registration ran on the pool; the GUI thread saved it.
    const std::string uidLine = "Uid=" + StrUtil::wideToUtf8(Config::instance().Uid) + "\r\n";
    EXPECT_TRUE(guitest::spinUntil([&] {
        return tenrik::test::readBytes(StrUtil::wideToUtf8(TkUtil::configPath)).find(uidLine) != std::string::npos;
    }));
    EXPECT_EQ(ModuleUtil::modules().size(), 2u);
    ASSERT_TRUE(guitest::spinUntil([] { return TkTasks::instance()->running(); }, 5000));
    // The tidy runs after the start-up requests; with no games or emulators stored, each count is
    // 0.
    EXPECT_TRUE(log.contains("library tidy. emulators reset 0, games removed 0, kept 0")) << log.text();
}

TEST_F(MainWindowTest, AWindowThatIsNeverPaintedStillBuildsItsPagesAndStartsItsWork)
{
    Config::instance().Uid.clear();
    MainWindow window;
    // Paint events are dropped, so only the fallback timer can take the window past its first
    // paint.
    FirstPaintProbe probe(window, true);
    window.show();
    // Halfway through the fallback delay the window must still be waiting.
    guitest::spinUntil([] { return false; }, MainWindow::kFirstPaintFallbackMs / 2);
    EXPECT_FALSE(window.pastFirstPaint());
    ASSERT_TRUE(guitest::spinUntil([&] { return window.pastFirstPaint(); }, 5000));
    EXPECT_EQ(window.pageStack()->count(), 4);
    // Registration starting shows that the start-up work, not just the pages, followed the
    // fallback.
    EXPECT_TRUE(guitest::spinUntil([&] { return service.count(tenrik::test::endpoint::registerUser) > 0; }, 5000));
}

TEST_F(MainWindowTest, AClickBeforeThePagesAreBuiltStillShowsThePage)
{
    MainWindow window;
    // The navigation answers before the work that follows the first paint has run.
    window.leftNav()->itemGroup()->button(2)->click();
    EXPECT_EQ(window.pageStack()->count(), 4);
    EXPECT_EQ(window.pageStack()->currentWidget()->objectName(), QLatin1String("pageMyGame"));
}

TEST_F(MainWindowTest, OfflineTheOverlayShowsTheFailureWithARetryAndTheTidyStillRuns)
{
    Config::instance().Uid.clear();
    // With the service stopped, every start-up request fails.
    service.stop();
    MainWindow window;
    window.show();
    LoadingWidget *overlay = window.pageOverlay();
    auto *message = overlay->findChild<QLabel *>("lblTimerout");
    // lblTimerout is the overlay's failure text; it must be shown and not empty.
    ASSERT_TRUE(guitest::spinUntil([&] { return message->isVisible() && !message->text().isEmpty(); }, 10000));
    EXPECT_FALSE(window.pageStack()->isVisible());
    bool retryShown = false;
    // Any visible button on the overlay counts as the retry.
    for (QPushButton *b : overlay->findChildren<QPushButton *>())
        retryShown = retryShown || b->isVisible();
    EXPECT_TRUE(retryShown);
    // The task loop starts even though the start-up requests failed.
    EXPECT_TRUE(guitest::spinUntil([] { return TkTasks::instance()->running(); }, 5000));
}

// A featured page that trickles, a byte at a time, holds the overlay only until the reply's
// deadline: then the overlay shows the reason and its retry, and the retry shows the pages.
TEST_F(MainWindowTest, ATricklingFeaturedPageEndsInTheOverlaysFailureAndItsRetryShowsThePages)
{
    // A 2-second reply deadline; at 200 ms per byte a reply takes longer than that.
    ReplyDeadline::setLimitForTests(std::chrono::milliseconds(2000));
    tenrik::test::Fault trickle;
    trickle.trickleMs = 200;
    service.setFault(tenrik::test::endpoint::featured, trickle);
    MainWindow window;
    window.show();
    LoadingWidget *overlay = window.pageOverlay();
    auto *message = overlay->findChild<QLabel *>("lblTimerout");
    const bool failed = guitest::spinUntil([&] { return message->isVisible() && !message->text().isEmpty(); }, 10000);
    // The deadline is put back before any assertion can end the test, so a failure here never
    // leaves it shortened for later tests.
    ReplyDeadline::setLimitForTests(std::chrono::milliseconds(0));
    ASSERT_TRUE(failed);
    // The overlay names the 2-second limit that was set above.
    EXPECT_EQ(message->text(), QStringLiteral("网络超时：2 秒内没有收到完整的回复"));
    EXPECT_FALSE(window.pageStack()->isVisible());

    // Faults are cleared first, so the retry's request is answered at full speed.
    service.clearFaults();
    QPushButton *retry = nullptr;
    // The last visible button on the overlay is taken as the retry.
    for (QPushButton *b : overlay->findChildren<QPushButton *>())
        retry = b->isVisible() ? b : retry;
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(guitest::spinUntil([&] { return !overlay->isVisible() && window.pageStack()->isVisible(); }, 10000));
    // One featured request from the start and one from the retry.
    EXPECT_EQ(service.count(tenrik::test::endpoint::featured), 2u);
}

TEST_F(MainWindowTest, AutomaticUpdateCheckOnlyForAShownWindowWithAUsableFolderAndTheSettingOn)
{
    tenrik::test::Fault same;
    // The service answers with version 1.0.6, so a check reports that the program is up to date.
    same.patch = {{"version", "1.0.6"}};
    service.setFault(tenrik::test::endpoint::version, same);
    Config &config = Config::instance();
    LogCapture log;

    // The setting is changed only between windows, so each one is built and shown under its own
    // value.
    config.CheckUpdate = true;
    MainWindow checked;
    checked.show();
    config.CheckUpdate = false;
    MainWindow off;
    off.show();
    config.CheckUpdate = true;
    // Built with the setting on but never shown: its check is cancelled and logged.
    MainWindow hidden;
    // An unusable folder (a plain file holds its place): the settings come first, and no check
    // is scheduled.
    tenrik::test::writeBytes(guitest::home().file("not-a-folder"), "x");
    config.RomPath = guitest::home().wfile("not-a-folder");
    QString prompt;
    auto ran = tenrik::test::onModal([&](QDialog *d) { prompt = d->metaObject()->className(); });
    // The unusable folder opens the settings during construction, and this window schedules no
    // check.
    MainWindow unusable;
    EXPECT_TRUE(*ran);
    EXPECT_EQ(prompt, QStringLiteral("SettingDialog"));
    unusable.show();

    // Waits up to 9 s for the first check, then 1.5 s more to see that no second check follows.
    ASSERT_TRUE(guitest::spinUntil([&] { return service.count(tenrik::test::endpoint::version) > 0; }, 9000));
    guitest::spinUntil([] { return false; }, 1500);
    EXPECT_EQ(service.count(tenrik::test::endpoint::version), 1u);
    // The toast appears on the window that made the check.
    EXPECT_TRUE(guitest::spinUntil([&] { return !toastTexts(checked).isEmpty(); }));
    EXPECT_EQ(toastTexts(checked), QStringList{QCoreApplication::translate("TkUtil", "已是最新版本")});
    EXPECT_TRUE(log.contains("I | hidden, cancel check update")) << log.text();
}

// A download folder that is a file: the settings open before the window, saying why and naming
// the folder, with its field focused.
TEST_F(MainWindowTest, AtStartADownloadFolderThatIsAFileOpensTheSettingsSayingWhy)
{
    Config &config = Config::instance();
    // The stored folder is kept and put back at the end; setRomPath is used to change it here.
    const std::wstring kept = config.RomPath;
    writeBytes(guitest::home().file("games-file"), "a file where the download folder should be");
    Config::setRomPath(guitest::home().wfile("games-file"));
    QStringList told;
    QString focused;
    auto ran = tenrik::test::onModal([&](QDialog *d) {
        // The toast may appear after the dialog opens, so the hook waits up to 5 s for it.
        guitest::spinUntil([&] { return !toastTexts(*d).isEmpty(); }, 5000);
        told = toastTexts(*d);
        // Records which field has focus when the toast is there.
        focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
    });
    {
        MainWindow window;
        EXPECT_TRUE(*ran);
    }
    // The message names the unusable folder, which is the path of the file.
    EXPECT_EQ(told, QStringList{QStringLiteral("下载路径无法使用，请重新设置 (%1)")
                                    .arg(QString::fromStdString(guitest::home().file("games-file")))});
    EXPECT_EQ(focused, QStringLiteral("edtPath"));
    Config::setRomPath(kept);
}

namespace {

// An installed game of the library in "<folder>/FC/<id>"; gone again when it goes.
class HeldGame
{
public:
    // Stores an installed game in <folder>/FC/<id>, for example drive-away/游戏/FC/1999001, so the
    // library has a game inside the download folder.
    HeldGame(const std::string &folder, int64_t id) : m_id(id)
    {
        db::Game g;
        g.id = id;
        g.name = "game";
        g.type = 1;
        g.emu_type = 125;
        g.save_menu = folder + "/FC/" + std::to_string(id);
        g.filenames = {"a.nes"};
        g.installed = true;
        EXPECT_TRUE(DbUtil::replace(g).ok());
    }
    // Removes the row when the object goes out of scope; the result is not checked.
    ~HeldGame() { DbUtil::remove<db::Game>(m_id).ok(); }

private:
    int64_t m_id;
};

} // namespace

// The library's games are on a drive that is away at start: the window says so in a message that
// stays until the player closes it (the whole library depends on it), and the folder is not made.
TEST_F(MainWindowTest, AtStartAMissingDownloadFolderIsSaidUntilThePlayerClosesIt)
{
    const std::wstring kept = Config::instance().RomPath;
    // The folder does not exist, and neither does its parent, as with a drive that is away.
    const std::string away = guitest::home().file("drive-away/游戏");
    HeldGame game(away, 1999001);
    Config::setRomPath(StrUtil::utf8ToWide(away));
    QString text;
    bool shownLater = false;
    bool goneWhenClosed = false;
    // The message box comes inside a dialog, found from that dialog.
    auto ran = tenrik::test::onModal([&](QDialog *d) {
        auto *box = d->findChild<QMessageBox *>();
        ASSERT_TRUE(box);
        text = box->text();
        // Longer than a toast lives.
        guitest::spinUntil([] { return false; }, 3500);
        shownLater = d->isVisible();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        goneWhenClosed = guitest::spinUntil([&] { return !d->isVisible(); }, 2000);
    });
    {
        MainWindow window;
        EXPECT_TRUE(*ran);
        window.show();
        // The start tells the missing folder only in the box, not as a toast on the window.
        EXPECT_TRUE(toastTexts(window).isEmpty());
    }
    EXPECT_EQ(text, DownloadFolder::missingText(StrUtil::utf8ToWide(away)));
    EXPECT_TRUE(shownLater);
    EXPECT_TRUE(goneWhenClosed);
    // Neither the folder nor its parent was created.
    EXPECT_FALSE(fs::exists(away));
    EXPECT_EQ(Config::snapshot().RomPath, StrUtil::utf8ToWide(away)) << "the player's folder is kept";
    Config::setRomPath(kept);
}

// The same drive away while another program holds the library: the start cannot tell the folder
// of the library's games from one never made, so it makes nothing, takes no other folder and
// opens nothing for it (the start's box tells the file's state).
TEST_F(MainWindowTest, AtStartADownloadFolderTheLibraryCannotAnswerForIsLeftAsItIs)
{
    const std::wstring kept = Config::instance().RomPath;
    const std::string away = guitest::home().file("drive-away-held/游戏");
    HeldGame game(away, 1999003);
    Config::setRomPath(StrUtil::utf8ToWide(away));
    // The hook rejects any dialog that opens within 3 s, and ran must stay unset.
    auto opened = tenrik::test::onModal([](QDialog *d) { d->reject(); }, 3000);
    // A 200 ms busy timeout makes the start give up quickly on the held database; the usual 10 s
    // is restored after the block.
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(200));
    {
        // The database file stays held for the whole life of the window.
        tenrik::test::HeldLibrary held(DbUtil::filePath());
        ASSERT_EQ(held.refused(), "");
        MainWindow window;
        EXPECT_FALSE(*opened) << "neither a box nor the settings";
    }
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
    EXPECT_FALSE(fs::exists(away)) << "made again";
    EXPECT_EQ(Config::snapshot().RomPath, StrUtil::utf8ToWide(away)) << "the player's folder is kept";
    Config::setRomPath(kept);
}

// A file where the download folder should be, the library holding games in it: the settings open
// before the window saying the folder cannot be used, not that it is missing.
TEST_F(MainWindowTest, AtStartAFileInPlaceOfAFolderWithGamesOpensTheSettingsSayingWhy)
{
    const std::wstring kept = Config::instance().RomPath;
    const std::string file = guitest::home().file("games-file-held");
    HeldGame game(file, 1999002);
    // The file is written after the game row, in the place that row's folder path starts from.
    writeBytes(file, "a file where the download folder should be");
    Config::setRomPath(StrUtil::utf8ToWide(file));
    QString dialog;
    QStringList told;
    auto ran = tenrik::test::onModal([&](QDialog *d) {
        dialog = d->metaObject()->className();
        guitest::spinUntil([&] { return !toastTexts(*d).isEmpty(); }, 5000);
        told = toastTexts(*d);
    });
    {
        MainWindow window;
        EXPECT_TRUE(*ran);
    }
    // With games in the folder, the settings still open, and the text says unusable, not missing.
    EXPECT_EQ(dialog, QStringLiteral("SettingDialog"));
    EXPECT_EQ(told, QStringList{QStringLiteral("下载路径无法使用，请重新设置 (%1)").arg(QString::fromStdString(file))});
    Config::setRomPath(kept);
}
