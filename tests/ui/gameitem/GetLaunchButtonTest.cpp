// The get/launch button and the download queue's status signals: adoption by target, the
// caption and fill of each status, and what a click asks of the queue.
#include "PageEnv.h"
#include "QueueProbe.h"
#include "ThemeFiles.h"

#include "app/Config.h"
#include "app/GameFolders.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "records/DownloadUrl.h"
#include "records/Game.h"
#include "ui/base/AppUtil2.h"
#include "ui/gameinfo/GameInfoDialog.h"
#include "ui/gameitem/GameItem.h"
#include "ui/gameitem/ProgressButton.h"
#include "web/TKHttp.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

using namespace tenrik::test;

namespace {

// Builds a queue status for one target. taskId defaults to 77, the id
// EachStatusHasItsCaptionFillAndBinding expects of a bound button.
DownloadInfo status(int32_t target, int32_t itemType, int32_t code, int64_t taskId = 77)
{
    DownloadInfo info;
    info.taskId = taskId;
    info.targetId = target;
    info.itemType = itemType;
    info.status = code;
    return info;
}

class GetLaunchButtonTest : public PageTest
{
protected:
    ProgressButton *button(int32_t target, int32_t itemType = 1, const QString &caption = "获取")
    {
        // Parented to the fixture's window, so buttons a test does not delete go with it.
        auto *b = new ProgressButton(&window);
        b->targetId = target;
        b->itemType = itemType;
        b->setText(caption);
        b->show();
        return b;
    }
    // Every task is removed before the base teardown, so a queued download cannot outlive its
    // test.
    void TearDown() override
    {
        removeEveryTask();
        PageTest::TearDown();
    }
    // Announces the status of a queued task (a stand-in when the test queued none of the id).
    static void emitStatus(const DownloadInfo &info)
    {
        queueStandIn(info.taskId);
        emit DownloadMgr::instance()->taskStatusChanged(info);
    }

    // A game task of one item whose file the test service serves.
    DownloadTaskPtr gameTask(int32_t gameId)
    {
        // Takes a fresh id from the queue, with one game item saved under the temporary
        // Games/FC/<id>. Its file is /files/slow.zip, which the tests delay with a Fault to keep
        // the task waiting.
        auto task = std::make_shared<DownloadTask>();
        task->id = DownloadMgr::takeNextTaskId();
        task->name = L"魂斗罗";
        auto item = std::make_shared<tagDownloadTaskItem>();
        item->id = gameId;
        item->targetId = gameId;
        item->itemType = ITEM_GAME;
        item->saveDir = m_tmp.wfile("Games/FC/" + std::to_string(gameId));
        item->fileName = L"game.zip";
        item->urls.push_back({StrUtil::utf8ToWide(service.url() + "/files/slow.zip")});
        task->items.push_back(item);
        return task;
    }
};

} // namespace

TEST_F(GetLaunchButtonTest, EachStatusHasItsCaptionFillAndBinding)
{
    ProgressButton *b = button(1000001);
    struct Case
    {
        int32_t status;
        const char *caption;
        bool bound;
    } cases[] = {{IDLE, "就绪", true},     {READY, "就绪", true},     {READY_OK, "就绪", true},
                 {PAUSE, "恢复", true},    {UNZIPING, "解压中", true}, {INSTALLING, "安装中", true},
                 {FAILED, "获取", false},  {IDLE, "就绪", true},       {FINISHED, "启动", false},
                 {IDLE, "就绪", true},     {REMOVED, "获取", false}};
    // The IDLE rows between the ending statuses rebind the button to task 77, so each of FAILED,
    // FINISHED and REMOVED is checked from a bound state.
    for (const Case &c : cases) {
        emitStatus(status(1000001, ITEM_GAME, c.status));
        EXPECT_EQ(b->text().toStdString(), c.caption) << c.status;
        EXPECT_EQ(b->taskId, c.bound ? 77u : 0u) << c.status;
    }

    DownloadInfo downloading = status(1000001, ITEM_GAME, DOWNLOADING);
    downloading.totalSize = 400;
    downloading.cachedSize = 100;
    downloading.received = 101;
    emitStatus(downloading);
    // processEvents lets any queued update of the fill land before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(b->text(), "暂停");
    EXPECT_FLOAT_EQ(b->shownProgress(), 50.0f) << "(100 + 101) * 100 / 400, truncated";
    // A total of 0 must leave the shown progress at 0 rather than divide.
    downloading.totalSize = 0;
    emitStatus(downloading);
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(b->shownProgress(), 0.0f) << "no total: no division";
}

// WCAG contrast ratio of two colours.
static double contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        // The sRGB channel linearisation, applied to each 0–1 component.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Each relative luminance gets 0.05 added before the ratio is taken.
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    // The larger over the smaller keeps the ratio at 1 or more. White on black gives 1.05 / 0.05 =
    // 21.
    return std::max(x, y) / std::min(x, y);
}

TEST_F(GetLaunchButtonTest, TheCaptionStaysReadableOnTheFillInBothThemes)
{
    const QColor fill("#956BFF");
    for (const char *theme : {"night", "dark"}) {
        ASSERT_TRUE(useTheme(theme));
        QFile sheet(QStringLiteral(":/style.css"));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly)) << theme;
        // The theme's stylesheet is applied to the whole application before the button is
        // polished.
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        ProgressButton *b = button(1000001);
        b->ensurePolished();
        const QColor idle = b->palette().color(QPalette::ButtonText);
        // A precondition: the idle caption colour on the fill is below 2.5. Only then does the
        // later check show that the caption's colour changes during a download.
        ASSERT_LT(contrast(idle, fill), 2.5) << theme << ": the accent caption alone would vanish on the fill";

        DownloadInfo downloading = status(1000001, ITEM_GAME, DOWNLOADING);
        downloading.totalSize = 100;
        downloading.received = 40;
        emitStatus(downloading);
        QCoreApplication::processEvents();
        // While downloading, the caption must reach at least 2.5 against the fill.
        EXPECT_GE(contrast(b->palette().color(QPalette::ButtonText), fill), 2.5) << theme;

        emitStatus(status(1000001, ITEM_GAME, FINISHED));
        QCoreApplication::processEvents();
        EXPECT_EQ(b->palette().color(QPalette::ButtonText), idle) << theme << ": the accent colour again";
        delete b;
        // Deleting the button and clearing the stylesheet lets the next theme start from scratch.
        qApp->setStyleSheet(QString());
    }
}

TEST_F(GetLaunchButtonTest, OnlyTheButtonsOfTheTargetFollowATask)
{
    ProgressButton *tile = button(1000001);
    ProgressButton *details = button(1000001);
    // Same target id, but an emulator item, so the game task's signal must not reach it.
    ProgressButton *emulatorRow = button(1000001, ITEM_EMULATOR, "获取");
    emitStatus(status(1000001, ITEM_GAME, PAUSE, 5));
    EXPECT_EQ(tile->text(), "恢复");
    EXPECT_EQ(details->text(), "恢复");
    EXPECT_EQ(details->taskId, 5u) << "adopted by the status signal alone";
    EXPECT_EQ(emulatorRow->text(), "获取") << "same id, other kind of item";
    EXPECT_EQ(emulatorRow->taskId, 0u);
}

TEST_F(GetLaunchButtonTest, StartRefusesNullEmptyAndSecondTasks)
{
    // Target and item type start at 0, so the later checks show that start takes both from the
    // task's item.
    ProgressButton *b = button(0, 0);
    std::vector<DownloadInfo> added;
    // Counts what the queue actually accepts, through its itemAdded signal.
    auto connection = QObject::connect(DownloadMgr::instance(), &DownloadMgr::itemAdded,
                                       [&](DownloadInfo info) { added.push_back(info); });
    b->start(nullptr);
    auto empty = std::make_shared<DownloadTask>();
    empty->id = DownloadMgr::takeNextTaskId();
    // A task with an id but no items is refused, just like a null one.
    b->start(empty);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(b->taskId, 0u);

    Fault slow;
    slow.delayMs = 3000;
    // Delaying the file by 3000 ms keeps the task queued through the checks.
    service.setFault("/files/slow.zip", slow);
    DownloadTaskPtr task = gameTask(1000001);
    b->start(task);
    EXPECT_EQ(b->taskId, static_cast<uint64_t>(task->id));
    EXPECT_EQ(b->targetId, 1000001);
    EXPECT_EQ(b->itemType, ITEM_GAME);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(b->text(), "就绪") << "the queue's signal arrives during start";

    // A button already bound to a task refuses another.
    b->start(gameTask(1000002));
    EXPECT_EQ(added.size(), 1u) << "a bound button queues nothing more";
    QObject::disconnect(connection);
    // Disconnects the counter and removes the task so nothing outlives the test.
    DownloadMgr::remove(static_cast<int32_t>(task->id));
}

// A task the queue refuses (another one holds its id) is no started task: the button stays
// unbound, and its click is its owner's, not one on the other task.
TEST_F(GetLaunchButtonTest, ATaskTheQueueRefusesLeavesTheButtonFree)
{
    Fault slow;
    slow.delayMs = 3000;
    service.setFault("/files/slow.zip", slow);
    ProgressButton *other = button(1000001);
    DownloadTaskPtr first = gameTask(1000001);
    ASSERT_TRUE(other->start(first));

    ProgressButton *b = button(1000002);
    DownloadTaskPtr clash = gameTask(1000002);
    // The clash reuses the first task's id, which the queue already holds.
    clash->id = first->id;
    EXPECT_FALSE(b->start(clash));
    EXPECT_EQ(b->taskId, 0u);
    EXPECT_EQ(b->text(), "获取");
    // The refused task must not have left an item for its target in the queue.
    EXPECT_EQ(liveTasksWithItem(1000002), 0);
    // A click on it is its owner's again (a get), not one on the other task.
    ProgressButton::Click handled = ProgressButton::Click::Ignored;
    QObject::connect(b, &ProgressButton::clickHandled, b, [&](ProgressButton::Click what) { handled = what; });
    b->click();
    EXPECT_EQ(handled, ProgressButton::Click::Unbound);
}

TEST_F(GetLaunchButtonTest, ClickOnQueuedRemovesTheTaskBeforeTheOwnerSeesTheClick)
{
    Fault slow;
    slow.delayMs = 3000;
    service.setFault("/files/slow.zip", slow);
    ProgressButton *b = button(1000001);
    QString seenByOwner;
    uint64_t taskSeenByOwner = 99;
    // Connected before start, the owner's slot records the caption and task as they are when it
    // sees the click.
    QObject::connect(b, &QPushButton::clicked, [&] {
        seenByOwner = b->text();
        taskSeenByOwner = b->taskId;
    });
    DownloadTaskPtr task = gameTask(1000001);
    b->start(task);
    ASSERT_EQ(b->text(), "就绪");
    QTest::mouseClick(b, Qt::LeftButton);
    // By then the task is already removed: the owner sees a free button with the get caption and
    // no task.
    EXPECT_EQ(seenByOwner, "获取");
    EXPECT_EQ(taskSeenByOwner, 0u);
    EXPECT_FLOAT_EQ(b->shownProgress(), 0.0f);
    // The worker may already hold the task (reading its sizes); it then lets it go itself.
    EXPECT_TRUE(waitUntil([] { return !DownloadMgr::findItem(1000001); }, 20000)) << "the task left the queue";
}

// A click on "就绪" of a game tile or of the details takes the waiting download back, and that is
// all it does: the owner does not take the button, now free, for one asking for a new get.
TEST_F(GetLaunchButtonTest, TakingBackAWaitingDownloadFromATileOrTheDetailsStartsNoGet)
{
    Fault slow;
    slow.delayMs = 3000;
    service.setFault("/files/slow.zip", slow);
    apifox::Game record;
    from_json(catalogueGame(1000001, "魂斗罗"), record);
    GameItem tile;
    tile.setCatalogueGame(record);
    tile.show();
    GameInfoDialog details(record, &window);
    details.show();
    const struct
    {
        const char *owner;
        ProgressButton *button;
    } owners[] = {{"tile", tile.progressButton()}, {"details", details.findChild<ProgressButton *>("btnStart")}};
    for (const auto &[owner, b] : owners) {
        ASSERT_TRUE(b) << owner;
        // Cleared per owner so each one's count starts at zero.
        launchOrDownloadCalls.clear();
        ASSERT_EQ(b->text(), "获取") << owner;
        // start must bind the button and show the waiting caption before the click.
        ASSERT_TRUE(b->start(gameTask(1000001))) << owner;
        ASSERT_EQ(b->text(), "就绪") << owner;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(b->text(), "获取") << owner << ": the waiting download was taken back";
        EXPECT_EQ(b->taskId, 0u) << owner;
        EXPECT_TRUE(launchOrDownloadCalls.empty()) << owner << ": and no get started in its place";
        // Free again, the next click is the owner's get.
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(launchOrDownloadCalls.size(), 1u) << owner;
        // Waits for the taken-back task to leave the queue before the next owner reuses the same
        // id.
        EXPECT_TRUE(waitUntil([] { return liveTasksWithItem(1000001) == 0; }, 20000)) << owner;
    }
}

TEST_F(GetLaunchButtonTest, PauseAndResumeFromTheButton)
{
    Fault slow;
    slow.delayMs = 3000;
    service.setFault("/files/slow.zip", slow);
    ProgressButton *b = button(1000001);
    DownloadTaskPtr task = gameTask(1000001);
    b->start(task);
    // Shown while downloading: a click pauses.
    DownloadInfo downloading = status(1000001, ITEM_GAME, DOWNLOADING, task->id);
    emitStatus(downloading);
    ASSERT_EQ(b->text(), "暂停");
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(b->text(), "恢复");
    // Resuming goes back to the waiting caption, not straight to downloading.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(b->text(), "就绪");
    // The caption is set by hand to unpacking; a click must change nothing.
    b->setText("解压中");
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(b->text(), "解压中") << "nothing to do while unpacking";
    DownloadMgr::remove(static_cast<int32_t>(task->id));
}

// The road from a tile: an unbound "获取" runs the get flow (here the steps of the main window's,
// without its source dialog), the real queue and worker fetch the game from the test service,
// and the tile's button follows the download to "启动".
TEST_F(GetLaunchButtonTest, AGetFromATileRunsTheEngineToFinished)
{
    service.setGames({catalogueGame(1000001, "魂斗罗")});
    service.addFile("/files/game1000001.zip", std::string(200000, 'z'));
    // Replaces the get-or-launch flow for this test with the steps below; the tile's unbound click
    // lands here.
    GameActions::setLaunchOrDownload([this](const db::Game &tileGame, ProgressButton *button) {
        ASSERT_EQ(button->text(), "获取");
        // The flow places a game new to the library in the download folder set now.
        db::Game game = tileGame;
        // save_menu takes the game folder under the configured RomPath for this emulator type and
        // id.
        game.save_menu = StrUtil::wideToUtf8(GameFolders::gameDir(Config::snapshot().RomPath, game.emu_type, game.id));
        EXPECT_TRUE(DbUtil::replace(game).ok());
        auto task = std::make_shared<DownloadTask>();
        task->id = DownloadMgr::takeNextTaskId();
        task->name = StrUtil::utf8ToWide(game.name);
        DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
        apifox::DownloadUrl sources;
        // Asks the test service for the game's download sources; 1 is the result this test
        // requires.
        ASSERT_EQ(TKHttp::getDownloadUrl(static_cast<uint64_t>(game.id), sources, std::make_shared<std::string>()), 1);
        ASSERT_TRUE(DownloadMgr::setItemUrls(item, sources));
        task->items.push_back(item);
        button->start(task);
    });
    GameItem tile;
    apifox::Game record;
    from_json(catalogueGame(1000001, "魂斗罗"), record);
    tile.setCatalogueGame(record);
    tile.show();
    ProgressButton *button = tile.progressButton();
    ASSERT_EQ(button->text(), "获取");

    QTest::mouseClick(button, Qt::LeftButton);
    // The button is bound right after the click, so the flow ran start synchronously.
    EXPECT_NE(button->taskId, 0u);
    QStringList captions;
    // Records each distinct caption while waiting up to 20 s; on failure the list is printed.
    ASSERT_TRUE(waitUntil([&] {
        if (captions.isEmpty() || captions.back() != button->text())
            captions << button->text();
        return button->text() == "启动";
    }, 20000)) << captions.join(", ").toStdString();
    // Finishing unbinds the button and leaves the launch caption.
    EXPECT_EQ(button->taskId, 0u);
    EXPECT_TRUE(captions.contains("就绪"));
    db::Game game;
    ASSERT_TRUE(DbUtil::getById(1000001, game).found());
    EXPECT_TRUE(game.installed);
    // The file lands in the game's folder under the ROM path, named by the game id.
    EXPECT_TRUE(std::filesystem::exists(romFile("FC/1000001/1000001.zip")));
    // The shared caption lookup agrees with the tile once the game is installed.
    EXPECT_EQ(AppUtil2::getGameBtnText(1000001), "启动");
}
