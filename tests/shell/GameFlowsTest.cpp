// The get and launch flows against the test service, the real download queue and library: what
// the button offers decides, the source dialog gates the queue, a missing emulator is fetched
// once, a platform without an emulator is refused, and a launch waits on the pool while the
// window keeps answering and ends through the window's thread.
#include "support/ArchiveFixtures.h"
#include "support/DamagedFile.h"
#include "support/LibraryState.h"
#include "support/LockedFile.h"
#include "support/LogCapture.h"
#include "QueueProbe.h"
#include "ui/ModalDriver.h"
#include "ui/PageEnv.h"

#include "app/Config.h"
#include "common/StrUtil.h"
#include "web/ServiceUrls.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/ModuleUtil.h"
#include "download/TaskStatus.h"
#include "emulator/DownloadFolder.h"
#include "shell/GameFlows.h"
#include "ui/featured/FeaturedWidget.h"
#include "ui/gameitem/AbstractItem.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/setting/SettingDialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QTest>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <mutex>

using tenrik::test::liveTasksWithItem;
using tenrik::test::onModal;
using tenrik::test::queuedStatus;
using tenrik::test::waitUntil;

namespace {

class GameFlowsTest : public tenrik::test::PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ModuleUtil::setModules({});
        Config::instance().NoTipModuleDownloadOfPc = false;
    }
    void TearDown() override
    {
        GameFlows::setLauncher({});
        // Nothing queued here reaches a later test.
        std::vector<int32_t> ids;
        {
            std::lock_guard lock(DownloadMgr::instance()->mutex);
            for (const auto &task : DownloadMgr::instance()->tasks)
                ids.push_back(static_cast<int32_t>(task->id));
        }
        for (int32_t id : ids)
            DownloadMgr::remove(id);
        // The worker lets go of a removed task only at its next step: until it has, it may still
        // be asking the service, which goes away with the test.
        EXPECT_TRUE(guitest::spinUntil(
            [] {
                std::lock_guard lock(DownloadMgr::instance()->mutex);
                return DownloadMgr::instance()->tasks.empty();
            },
            60000))
            << "the worker still holds a removed task";
        PageTest::TearDown();
    }

    db::Game catalogue(int64_t id, int32_t emuType = 125)
    {
        db::Game g;
        g.id = id;
        g.name = "魂斗罗";
        g.type = 1;
        g.emu_type = emuType;
        g.icon = "/icons/" + std::to_string(id) + ".png";
        g.save_menu = romFile("FC/" + std::to_string(id));
        g.filenames = {"game.nes"};
        return g;
    }
    static db::Emulator emulator(int64_t type, bool installed)
    {
        db::Emulator e;
        e.id = type * 10000 + 2;
        e.name = "emu" + std::to_string(type);
        e.emu_type = type;
        e.installed = installed;
        e.executes = {"emu.exe"};
        e.download_url = "http://127.0.0.1:9/emu.zip";
        return e;
    }
};

} // namespace

TEST(GameFlowsText, TaskIconsAndDiscNames)
{
    EXPECT_EQ(GameFlows::taskIcon(":/icon/a.png"), L":/icon/a.png");
    EXPECT_EQ(GameFlows::taskIcon("/a/b.png"), StrUtil::utf8ToWide(IMG_URL) + L"/a/b.png");
    EXPECT_EQ(GameFlows::taskIcon(":"), StrUtil::utf8ToWide(IMG_URL) + L":");
    const QString disc = QCoreApplication::translate("MainWindow", "盘 %1");
    EXPECT_EQ(GameFlows::discNames({L"/g/g_1.cue", L"/g/g_2.cue"}), (QStringList{disc.arg("1"), disc.arg("2")}));
    EXPECT_EQ(GameFlows::discNames({L"/g/g.cue", L"/g/h.cue"}), (QStringList{disc.arg("g"), disc.arg("h")}));
}

TEST_F(GameFlowsTest, TheButtonsOfferNotItsCaptionDecidesAndAnAcceptedSourceQueuesTheGame)
{
    const db::Game game = catalogue(1000123);
    ProgressButton button(&window);
    button.showGameAction(false);
    // A caption of any language: the flow goes by what the button offers.
    button.setText(QStringLiteral("Get it"));
    bool sourceShown = false;
    onModal([&](QDialog *d) {
        sourceShown = QString(d->metaObject()->className()) == "SourceDialog";
        d->findChild<QPushButton *>("btnOk")->click();
    });
    GameFlows::launchOrDownload(game, &button);
    EXPECT_TRUE(sourceShown);
    EXPECT_EQ(service.count(tenrik::test::endpoint::downFile), 1u);
    EXPECT_NE(button.taskId, 0u);
    EXPECT_EQ(liveTasksWithItem(1000123), 1);
    db::Game stored;
    EXPECT_TRUE(DbUtil::getById<db::Game>(1000123, stored).found()) << "the row is stored first";

    // Following a task: a click is the button's own business.
    const auto asked = service.count(tenrik::test::endpoint::downFile);
    GameFlows::launchOrDownload(game, &button);
    EXPECT_EQ(service.count(tenrik::test::endpoint::downFile), asked);
    EXPECT_EQ(liveTasksWithItem(1000123), 1);
}

TEST_F(GameFlowsTest, AGetThatCannotProceedQueuesNothing)
{
    // A local import is never fetched.
    db::Game local = catalogue(42);
    local.type = 2;
    ProgressButton button(&window);
    button.showGameAction(false);
    GameFlows::downloadGame(&window, local, &button);
    EXPECT_EQ(toasts(), std::vector<std::string>{"操作失败（42）"});
    EXPECT_EQ(service.count(tenrik::test::endpoint::downFile), 0u);

    // A declined source dialog and a failed source request leave the row and no task.
    const db::Game game = catalogue(1000124);
    onModal([](QDialog *d) { d->reject(); });
    GameFlows::downloadGame(&window, game, &button);
    EXPECT_EQ(button.taskId, 0u);
    tenrik::test::Fault failed;
    failed.httpStatus = 500;
    service.setFault(tenrik::test::endpoint::downFile, failed);
    auto unexpected = onModal([](QDialog *) {}, 1000);
    // Another game: the first one's sources are answered from the response cache.
    const db::Game other = catalogue(1000125);
    GameFlows::downloadGame(&window, other, &button);
    // The poll ends before the next test.
    guitest::spinUntil([] { return false; }, 1200);
    EXPECT_FALSE(*unexpected) << "no source dialog without sources";
    const auto failure = toasts();
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_FALSE(failure.front().empty());
    EXPECT_EQ(button.taskId, 0u);
    EXPECT_EQ(liveTasksWithItem(1000124), 0);
    EXPECT_EQ(liveTasksWithItem(1000125), 0);
    db::Game stored;
    EXPECT_TRUE(DbUtil::getById<db::Game>(1000124, stored).found());
    EXPECT_TRUE(DbUtil::getById<db::Game>(1000125, stored).found());
}

// What the button offers decides, whatever the task it still follows or the library's flag.
TEST_F(GameFlowsTest, ABoundButtonOfferingTheLaunchLaunchesAndGetOnAnInstalledGameFetches)
{
    ASSERT_TRUE(DbUtil::replace(emulator(125, true)).ok());
    db::Game game = catalogue(1000500);
    game.installed = true;
    tenrik::test::writeBytes(romFile("FC/1000500/game.nes"), "nes");
    ASSERT_TRUE(DbUtil::replace(game).ok());
    std::mutex m;
    std::vector<std::wstring> launched;
    GameFlows::setLauncher([&](const db::Game &, const std::wstring &rom) {
        std::lock_guard lock(m);
        launched.push_back(rom);
    });
    auto launches = [&] {
        std::lock_guard lock(m);
        return launched;
    };

    ProgressButton bound(&window);
    bound.showGameAction(true);
    bound.taskId = 77;
    GameFlows::launchOrDownload(game, &bound);
    EXPECT_EQ(launches(), std::vector<std::wstring>{StrUtil::utf8ToWide(romFile("FC/1000500/game.nes"))});
    EXPECT_EQ(service.count(tenrik::test::endpoint::downFile), 0u);

    ProgressButton get(&window);
    get.showGameAction(false);
    bool sourceShown = false;
    onModal([&](QDialog *d) {
        sourceShown = QString(d->metaObject()->className()) == "SourceDialog";
        d->reject();
    });
    GameFlows::launchOrDownload(game, &get);
    EXPECT_TRUE(sourceShown);
    EXPECT_EQ(service.count(tenrik::test::endpoint::downFile), 1u);
    EXPECT_EQ(launches().size(), 1u) << "no launch from a button offering the get";
}

TEST_F(GameFlowsTest, AGameWithoutFilesIsNotLaunched)
{
    ASSERT_TRUE(DbUtil::replace(emulator(125, true)).ok());
    int runs = 0;
    GameFlows::setLauncher([&](const db::Game &, const std::wstring &) { ++runs; });
    Config::instance().NoTipModuleDownloadOfPc = true;
    for (const int32_t platform : {125, 138}) {
        db::Game game = catalogue(1000600 + platform, platform);
        game.installed = true;
        game.filenames.clear();
        GameFlows::onLaunchGame(&window, game, nullptr);
        EXPECT_EQ(toasts(), std::vector<std::string>{"获取游戏路径失败"}) << platform;
    }
    EXPECT_EQ(runs, 0);
}

TEST_F(GameFlowsTest, AGameWhoseFileIsGoneIsNotLaunchedAndTheFileIsNamed)
{
    ASSERT_TRUE(DbUtil::replace(emulator(125, true)).ok());
    int runs = 0;
    GameFlows::setLauncher([&](const db::Game &, const std::wstring &) { ++runs; });
    // Two discs of which the second was deleted, and a game whose whole folder went.
    db::Game discs = catalogue(1000700);
    discs.installed = true;
    discs.filenames = {"g_1.cue", "g_2.cue"};
    tenrik::test::writeBytes(romFile("FC/1000700/g_1.cue"), "disc 1");
    ASSERT_TRUE(DbUtil::replace(discs).ok());
    db::Game gone = catalogue(1000701);
    gone.installed = true;
    ASSERT_TRUE(DbUtil::replace(gone).ok());
    auto chooser = onModal([](QDialog *d) { d->accept(); }, 500);
    for (const db::Game &game : {discs, gone}) {
        const std::string missing = game.save_menu + "/" + game.filenames.back();
        GameFlows::onLaunchGame(&window, game, nullptr);
        EXPECT_EQ(toasts(), std::vector<std::string>{"游戏文件不存在或无法读取：" + missing});
        db::Game stored;
        EXPECT_TRUE(DbUtil::getById(game.id, stored).found()) << "the row stays";
    }
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(*chooser) << "no disc is offered for a game with a file missing";
}

TEST_F(GameFlowsTest, AGetIntoADownloadFolderRenamedAwayIsRefusedAndTheFolderNotMadeAgain)
{
    // The library holds a game in the download folder; the folder is then renamed away.
    db::Game held = catalogue(1000800);
    held.installed = true;
    tenrik::test::writeBytes(romFile("FC/1000800/game.nes"), "nes");
    ASSERT_TRUE(DbUtil::replace(held).ok());
    const std::filesystem::path rom = std::filesystem::path(romFile("FC")).parent_path();
    const std::filesystem::path moved = rom.parent_path() / "moved-away";
    std::filesystem::rename(rom, moved);

    ProgressButton get(&window);
    get.showGameAction(false);
    auto source = onModal([](QDialog *d) { d->reject(); }, 500);
    LogCapture log;
    GameFlows::launchOrDownload(catalogue(1000801), &get);
    EXPECT_FALSE(std::filesystem::exists(rom)) << "the folder was made again";
    EXPECT_FALSE(*source);
    EXPECT_EQ(service.count(tenrik::test::endpoint::downFile), 0u);
    const std::string text =
        DownloadFolder::missingText(StrUtil::utf8ToWide(rom.string())).toStdString();
    EXPECT_TRUE(log.contains("E | " + text)) << log.text();
    std::filesystem::rename(moved, rom);
}

TEST_F(GameFlowsTest, AMissingEmulatorIsFetchedOnceAndAPlatformWithoutOneIsRefused)
{
    // No record for the platform: nothing that could never download is queued.
    GameFlows::onLaunchGame(&window, catalogue(1000200, 130), nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"暂不支持该平台的游戏"});
    EXPECT_EQ(liveTasksWithItem(1130), 0);

    // A package that takes its time (2 MiB, 100 ms after every 16 KiB: over 12 s), so the task
    // is still downloading at the second launch.
    service.addFile("/emu/slow.zip", std::string(2 << 20, 'z'));
    tenrik::test::Fault slow;
    slow.chunkDelayMs = 100;
    service.setFault("/emu/slow.zip", slow);
    db::Emulator emu = emulator(125, false);
    emu.download_url = service.url() + "/emu/slow.zip";
    ASSERT_TRUE(DbUtil::replace(emu).ok());
    const db::Game game = catalogue(1000201);
    GameFlows::onLaunchGame(&window, game, nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"下载模拟器中"});
    EXPECT_EQ(liveTasksWithItem(1125), 1);
    const int32_t task = tenrik::test::liveTaskWithItem(1125);
    // The worker has chosen the mirror, read the size and is fetching: the task really runs.
    guitest::spinUntil(
        [&] {
            const int32_t status = queuedStatus(task);
            return status == DOWNLOADING || status == FAILED || status == FINISHED || status == -1;
        },
        60000);
    ASSERT_EQ(queuedStatus(task), DOWNLOADING);
    GameFlows::onLaunchGame(&window, game, nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"已存在模拟器下载任务"});
    EXPECT_EQ(liveTasksWithItem(1125), 1);
    EXPECT_EQ(queuedStatus(task), DOWNLOADING) << "the running task is left as it was";
}

// The download of another emulator of the platform (a settings row's) is not the platform's own:
// the launch fetches its emulator beside it, in an item of its own.
TEST_F(GameFlowsTest, AnotherEmulatorOfThePlatformBeingFetchedDoesNotStopTheLaunchsFetch)
{
    service.addFile("/emu/slow.zip", std::string(2 << 20, 'z'));
    tenrik::test::Fault slow;
    slow.chunkDelayMs = 100;
    service.setFault("/emu/slow.zip", slow);
    const db::Emulator platforms = emulator(125, false);
    db::Emulator other = emulator(125, false);
    other.id = platforms.id + 1;
    other.name = "nestopia";
    other.download_url = service.url() + "/emu/slow.zip";
    ASSERT_TRUE(DbUtil::replace(platforms).ok());
    ASSERT_TRUE(DbUtil::replace(other).ok());
    const DownloadTaskPtr running = DownloadMgr::createEmulatorTask(other);
    ASSERT_TRUE(DownloadMgr::insertTask(running));
    const auto runningId = static_cast<int32_t>(running->id);
    ASSERT_TRUE(guitest::spinUntil([&] { return queuedStatus(runningId) == DOWNLOADING; }, 60000));

    GameFlows::onLaunchGame(&window, catalogue(1000202), nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"下载模拟器中"});
    EXPECT_EQ(liveTasksWithItem(1125), 2);
    const DownloadTaskItemPtr own = DownloadMgr::findItem(1125, static_cast<int32_t>(platforms.id));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, running->items.front());
}

TEST_F(GameFlowsTest, ALaunchWaitsOnThePoolAndEndsThroughTheWindowThread)
{
    db::Emulator emu = emulator(125, true);
    ASSERT_TRUE(DbUtil::replace(emu).ok());
    db::Game game = catalogue(1000300);
    game.filenames = {"g_1.cue", "g_2.cue"};
    tenrik::test::writeBytes(romFile("FC/1000300/g_1.cue"), "a");
    tenrik::test::writeBytes(romFile("FC/1000300/g_2.cue"), "b");
    ASSERT_TRUE(DbUtil::replace(game).ok());

    std::atomic<bool> onGui{false};
    std::wstring launched;
    std::mutex m;
    QThread *gui = QThread::currentThread();
    std::atomic<int> ticks{0};
    GameFlows::setLauncher([&](const db::Game &, const std::wstring &rom) {
        onGui = QThread::currentThread() == gui;
        {
            std::lock_guard lock(m);
            launched = rom;
        }
        // The window keeps handling events while the game runs.
        const int before = ticks;
        for (int i = 0; i < 400 && ticks < before + 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    // The disc chooser: the second disc.
    onModal([](QDialog *d) {
        auto *list = d->findChild<QListWidget *>("lstInput");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2);
        list->setCurrentRow(1);
        d->accept();
    });
    LogCapture log;
    GameFlows::onLaunchGame(&window, game, nullptr);
    EXPECT_FALSE(onGui.load());
    EXPECT_GE(ticks.load(), 3);
    EXPECT_EQ(launched, StrUtil::utf8ToWide(romFile("FC/1000300/g_2.cue")));
    EXPECT_TRUE(log.contains("game 魂斗罗 over")) << log.text();

    // A declined chooser launches nothing.
    launched.clear();
    onModal([](QDialog *d) { d->reject(); });
    GameFlows::onLaunchGame(&window, game, nullptr);
    EXPECT_TRUE(launched.empty());
}

TEST_F(GameFlowsTest, APcGameNeedsNoEmulatorAndItsTipCanBeSwitchedOff)
{
    db::Game pc = catalogue(1000400, 138);
    pc.filenames = {"game.exe"};
    tenrik::test::writeBytes(romFile("PC/1000400/game.exe"), "MZ");
    pc.save_menu = romFile("PC/1000400");
    int runs = 0;
    GameFlows::setLauncher([&](const db::Game &, const std::wstring &) { ++runs; });
    onModal([](QDialog *d) {
        d->findChild<QCheckBox *>()->setChecked(true);
        d->reject();
    });
    GameFlows::onLaunchGame(&window, pc, nullptr);
    EXPECT_EQ(runs, 1) << "the launch follows the tip however it was closed";
    EXPECT_TRUE(Config::instance().NoTipModuleDownloadOfPc);
    EXPECT_EQ(liveTasksWithItem(1138), 0);
    // No tip the second time.
    auto shown = onModal([](QDialog *) {}, 500);
    GameFlows::onLaunchGame(&window, pc, nullptr);
    EXPECT_EQ(runs, 2);
    guitest::spinUntil([] { return false; }, 600);
    EXPECT_FALSE(*shown);
}

TEST_F(GameFlowsTest, SourcesWithoutAnyUsableAddressQueueNothing)
{
    // The service answers, but no mirror of any kind carries an address.
    tenrik::test::Fault empty;
    empty.patch = {{"filelist", nlohmann::json::array({""})}, {"fileurl", ""}, {"filelist2", nlohmann::json::array()},
                   {"fileurl2", ""}};
    service.setFault(tenrik::test::endpoint::downFile, empty);
    const db::Game game = catalogue(1000126);
    ProgressButton button(&window);
    button.showGameAction(false);
    bool accepted = false;
    onModal([&](QDialog *d) {
        d->findChild<QPushButton *>("btnOk")->click();
        accepted = true;
    });
    GameFlows::downloadGame(&window, game, &button);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(toasts(), std::vector<std::string>{"获取下载地址失败"});
    EXPECT_EQ(button.taskId, 0u);
    EXPECT_EQ(liveTasksWithItem(1000126), 0);
    db::Game stored;
    EXPECT_TRUE(DbUtil::getById<db::Game>(1000126, stored).found()) << "the row stays stored";
}

TEST_F(GameFlowsTest, AnInstalledEmulatorMissingAModuleIsQueuedWithOnlyTheModuleToFetch)
{
    ModuleUtil::setModules({tenrik::test::missingModule()});
    service.addFile("/emu/fceux.zip", "never asked for");
    db::Emulator emu = emulator(125, true);
    emu.download_url = service.url() + "/emu/fceux.zip";
    emu.dependencies = {"3"};
    ASSERT_TRUE(DbUtil::replace(emu).ok());

    ProgressButton button(&window);
    GameFlows::onLaunchGame(&window, catalogue(1000202), &button);
    EXPECT_EQ(toasts(), std::vector<std::string>{"下载模拟器中"});
    ASSERT_NE(button.taskId, 0u) << "the clicked button follows the emulator's task";
    DownloadTaskPtr task;
    {
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        for (const auto &t : DownloadMgr::instance()->tasks)
            if (t->id == static_cast<int32_t>(button.taskId))
                task = t;
        ASSERT_NE(task, nullptr);
        ASSERT_EQ(task->items.size(), 2u);
        EXPECT_EQ(task->items[0]->id, 1125);
        EXPECT_TRUE(task->items[0]->finished) << "the installed package is not fetched again";
        EXPECT_EQ(task->items[1]->id, 10003);
        EXPECT_FALSE(task->items[1]->finished);
    }
    // The module's mirror is down: the task ends without ever asking for the package.
    ASSERT_TRUE(guitest::spinUntil([&] {
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        return task->status == FAILED;
    }));
    EXPECT_EQ(service.count("/emu/fceux.zip"), 0u);
    db::Emulator stored;
    ASSERT_TRUE(DbUtil::getEmulatorByType(125, stored).found());
    EXPECT_TRUE(stored.installed);
}

TEST_F(GameFlowsTest, AFailedEmulatorTaskIsReplacedOnTheNextLaunch)
{
    db::Emulator emu = emulator(125, false);
    emu.download_url = tenrik::test::TestService::closedPortUrl() + "/emu.zip";
    ASSERT_TRUE(DbUtil::replace(emu).ok());
    const db::Game game = catalogue(1000203);
    const auto emulatorTasks = [] {
        std::vector<std::pair<int32_t, int32_t>> found; // id, status
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        for (const auto &t : DownloadMgr::instance()->tasks)
            if (!t->items.empty() && t->items.front()->id == 1125)
                found.emplace_back(t->id, t->status);
        return found;
    };
    GameFlows::onLaunchGame(&window, game, nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"下载模拟器中"});
    ASSERT_TRUE(guitest::spinUntil([&] {
        const auto tasks = emulatorTasks();
        return tasks.size() == 1 && tasks.front().second == FAILED;
    }));
    const int32_t failed = emulatorTasks().front().first;

    GameFlows::onLaunchGame(&window, game, nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"下载模拟器中"});
    const auto tasks = emulatorTasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].first, failed);
    // A new task (which shares the queued package item, so it may well fail at once again).
    EXPECT_GT(tasks[1].first, failed);
}

TEST_F(GameFlowsTest, AGetWithALibraryThatCannotBeWrittenFetchesNothingAndSaysSo)
{
    const std::string library = DbUtil::filePath();
    tenrik::test::LockedFile locked(library);
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    ProgressButton button(&window);
    button.showGameAction(false);
    auto unexpected = onModal([](QDialog *) {}, 1000);
    GameFlows::downloadGame(&window, catalogue(1000126), &button);
    // The poll ends before the next test.
    guitest::spinUntil([] { return false; }, 1200);
    EXPECT_FALSE(*unexpected) << "no source dialog";
    EXPECT_EQ(toasts(), std::vector<std::string>{"获取失败：游戏库文件无法写入（" + library + "）"});
    EXPECT_EQ(service.count(tenrik::test::endpoint::downFile), 0u);
    EXPECT_EQ(button.taskId, 0u);
    EXPECT_EQ(liveTasksWithItem(1000126), 0);
}

// A get with a library file damaged inside (the games' table sound, so a row would go in):
// nothing is written or fetched, and the player is told the file is damaged.
TEST_F(GameFlowsTest, AGetWithALibraryDamagedInsideFetchesNothingAndSaysSo)
{
    const std::string library = DbUtil::filePath();
    const std::string damaged = m_tmp.file("damaged/tenrik.db");
    std::filesystem::create_directories(m_tmp.file("damaged"));
    DbUtil::initStorage(StrUtil::utf8ToWide(damaged));
    ASSERT_TRUE(DbUtil::init());
    ASSERT_TRUE(DbUtil::replace(emulator(125, true)).ok());
    ASSERT_TRUE(tenrik::test::damageInside(damaged, 4096, 4096)); // the emulators' page
    const std::string bytes = tenrik::test::readBytes(damaged);
    DbUtil::initStorage(StrUtil::utf8ToWide(damaged)); // as at a start

    ProgressButton button(&window);
    button.showGameAction(false);
    auto unexpected = onModal([](QDialog *) {}, 1000);
    GameFlows::launchOrDownload(catalogue(1000127), &button);
    // The poll ends before the next test.
    guitest::spinUntil([] { return false; }, 1200);
    const auto said = toasts();
    DbUtil::initStorage(StrUtil::utf8ToWide(library));
    EXPECT_FALSE(*unexpected) << "no source dialog";
    EXPECT_EQ(said, std::vector<std::string>{"获取失败：游戏库文件已损坏（" + damaged + "）"});
    EXPECT_EQ(tenrik::test::readBytes(damaged), bytes);
    EXPECT_EQ(service.count(tenrik::test::endpoint::downFile), 0u);
    EXPECT_EQ(button.taskId, 0u);
}

// A get whose own read of the game fails while its write would go through: another program held
// the file past the read's wait and let it go right after. The failed read is not taken for a
// game new to the library, so its row is not written over, nothing is fetched, and the player is
// told what the read met.
TEST_F(GameFlowsTest, AGetWhoseOwnReadFailsFetchesNothingThoughItsWriteWouldGoThrough)
{
    // The test program's own library is back however the test ends.
    struct Back
    {
        std::string path;
        ~Back()
        {
            DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
            DbUtil::initStorage(StrUtil::utf8ToWide(path));
        }
    } back{DbUtil::filePath()};
    const std::string held = m_tmp.file("held/tenrik.db");
    std::filesystem::create_directories(m_tmp.file("held"));
    DbUtil::initStorage(StrUtil::utf8ToWide(held));
    ASSERT_TRUE(DbUtil::init());
    db::Game stored = catalogue(1000128);
    stored.installed = false;
    stored.save_menu = romFile("elsewhere/1000128");
    ASSERT_TRUE(DbUtil::replace(stored).ok());
    const std::string bytes = tenrik::test::readBytes(held);

    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(200));
    std::optional<tenrik::test::HeldLibrary> hold;
    hold.emplace(held);
    ASSERT_EQ(hold->refused(), "");
    // The hold ends as the read's failure is logged, before anything else of the get runs.
    ProgressButton button(&window);
    button.showGameAction(false);
    auto unexpected = onModal([](QDialog *) {}, 1000);
    {
        const OnLogLine release("db.getById error", [&hold] { hold.reset(); });
        GameFlows::launchOrDownload(catalogue(1000128), &button);
        // The poll ends before the next test.
        guitest::spinUntil([] { return false; }, 1200);
    }
    EXPECT_FALSE(hold) << "the read did not fail";
    EXPECT_FALSE(*unexpected) << "no source dialog";
    EXPECT_EQ(toasts(), std::vector<std::string>{"获取失败：游戏库文件正被其他程序占用（" + held + "）"});
    EXPECT_TRUE(tenrik::test::readBytes(held) == bytes) << "the file is left as it was";
    EXPECT_EQ(service.count(tenrik::test::endpoint::downFile), 0u);
    EXPECT_EQ(button.taskId, 0u);
    EXPECT_EQ(liveTasksWithItem(1000128), 0);
    db::Game after;
    ASSERT_TRUE(DbUtil::getById(1000128, after).found());
    EXPECT_TRUE(after == stored) << "the stored row is kept";
}

// The download folder changed with the settings' own picker while the featured page's tiles
// were loaded: a get from such a tile goes into the folder chosen, also for a game whose earlier
// get never ended (its row not installed), as its retry would.
TEST_F(GameFlowsTest, AGetFromATileLoadedBeforeTheFolderChangedGoesIntoTheFolderChosen)
{
    GameFlows::install();
    ASSERT_TRUE(DbUtil::replace(emulator(125, true)).ok());
    const std::string before = m_tmp.file("Games");
    db::Game held = catalogue(1000602);
    held.installed = false;
    held.filenames.clear();
    ASSERT_TRUE(DbUtil::replace(held).ok());
    nlohmann::json featured = tenrik::test::fixtures::featuredPage();
    featured["game_list_totalhot"] = nlohmann::json::array(
        {tenrik::test::fixtures::game(1000601, "街头拳王"), tenrik::test::fixtures::game(1000602, "魂斗罗")});
    tenrik::test::Fault reply;
    reply.reply = featured;
    service.setFault(tenrik::test::endpoint::featured, reply);
    tenrik::test::ZipBuilder zip;
    zip.addFile("game.nes", "nes"); // kept as it is: the platform's emulator reads the archive
    for (int id : {1000601, 1000602})
        service.addFile("/files/game" + std::to_string(id) + ".zip", zip.bytes());

    FeaturedWidget page;
    page.resize(1100, 800);
    page.show();
    ASSERT_EQ(onPool([&page] { return page.initData(std::make_shared<std::string>()); }), 1);
    auto *hot = page.findChild<QListWidget *>(QStringLiteral("lstHot"));
    ASSERT_TRUE(waitUntil([&] { return hot->count() == 2; }));
    auto getOf = [hot](int row) { return qobject_cast<AbstractItem *>(hot->itemWidget(hot->item(row)))->progressButton(); };

    const std::string chosen = m_tmp.file("新的 游戏");
    std::filesystem::create_directories(chosen);
    {
        SettingDialog settings;
        settings.show();
        auto picked = onModal([&](QDialog *picker) {
            auto *files = qobject_cast<QFileDialog *>(picker);
            ASSERT_TRUE(files);
            files->setDirectory(QString::fromStdString(chosen));
            picker->accept(); // QFileDialog's own accept: the folder shown is the one chosen
        });
        QTest::mouseClick(settings.findChild<QPushButton *>(QStringLiteral("btnPathChange")), Qt::LeftButton);
        ASSERT_TRUE(*picked);
        QTest::keyClick(&settings, Qt::Key_Escape);
        ASSERT_FALSE(settings.isVisible());
    }
    ASSERT_EQ(Config::snapshot().RomPath, StrUtil::utf8ToWide(chosen));

    // Both games are got from their tiles, the source accepted each time.
    for (int row : {0, 1}) {
        onModal([](QDialog *d) { d->findChild<QPushButton *>("btnOk")->click(); });
        QTest::mouseClick(getOf(row), Qt::LeftButton);
    }
    const auto installed = [](int64_t id) {
        db::Game g;
        return DbUtil::getById(id, g).found() && g.installed ? g : db::Game{};
    };
    ASSERT_TRUE(waitUntil([&] { return installed(1000601).installed && installed(1000602).installed; }, 30000));
    EXPECT_EQ(installed(1000601).save_menu, chosen + "/FC/1000601");
    EXPECT_EQ(tenrik::test::readBytes(chosen + "/FC/1000601/1000601.zip"), zip.bytes());
    EXPECT_FALSE(std::filesystem::exists(before + "/FC/1000601")) << "nothing went to the old folder";
    EXPECT_EQ(installed(1000602).save_menu, chosen + "/FC/1000602") << "a get that never ended goes there too";
    EXPECT_EQ(tenrik::test::readBytes(chosen + "/FC/1000602/1000602.zip"), zip.bytes());
}
