// The get from a tile and the launch (from My Games, a download row or the details, and the launch
// job's own read) against a library file that is read-only, damaged in one table, or held
// by another program: the player is told which action failed and what the file met, nothing is
// fetched or started on what was not read, and the file's bytes stay as they were. And a game got
// with its emulator while the file turned read-only: the end of the get says neither could be
// recorded, and a launch afterwards says the file cannot be written instead of fetching the
// emulator again. And a launch whose emulator lacks a module, in a library whose other emulator
// rows cannot be read, is not started as if nothing were missing.
#include "LibraryCases.h"
#include "ModalDriver.h"
#include "QueueProbe.h"

#include "download/ModuleUtil.h"
#include "emulator/DownloadFolder.h"
#include "records/Game.h"
#include "shell/GameFlows.h"
#include "support/ArchiveFixtures.h"
#include "ui/gameinfo/GameInfoDialog.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/mygame/MyGameItem.h"
#include "ui/mygame/MyGameWidget.h"

#include <QListWidget>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>

using namespace tenrik::test;

namespace {

using Texts = std::vector<std::string>;

// The program's get and launch flows in place of the recording ones, no module wanted, the tip
// of PC games off, a launch counted instead of run; nothing queued reaches a later test.
class FlowsEnv
{
public:
    FlowsEnv()
    {
        GameFlows::install();
        ModuleUtil::setModules({});
        Config::instance().NoTipModuleDownloadOfPc = true;
        GameFlows::setLauncher([this](const db::Game &, const std::wstring &) { ++launches; });
    }
    ~FlowsEnv()
    {
        GameFlows::setLauncher({});
        removeEveryTask();
        EXPECT_TRUE(guitest::spinUntil(
            [] {
                std::lock_guard lock(DownloadMgr::instance()->mutex);
                return DownloadMgr::instance()->tasks.empty();
            },
            60000))
            << "the worker still holds a removed task";
    }

    std::atomic<int> launches{0};
};

class GameFlowsLibraryTest : public LibraryCaseTest
{
protected:
    void SetUp() override
    {
        LibraryCaseTest::SetUp();
        flows.emplace();
    }
    void TearDown() override
    {
        flows.reset();
        LibraryCaseTest::TearDown();
    }

    // A get of a game not got yet, through `get`, with its button; true when no source dialog
    // came up (nothing was offered to fetch).
    bool getNotGotGame(const std::function<void(const db::Game &, ProgressButton *)> &get)
    {
        db::Game game = libraryGame(1000002, "超级马里奥", 1, 125, romFile("FC/1000002"), 0);
        game.installed = false;
        ProgressButton button(&window);
        button.showGameAction(false);
        auto source = onModal([](QDialog *) {}, 1000);
        get(game, &button);
        spin(1200); // the poll ends before the next test
        EXPECT_EQ(button.taskId, 0u);
        return !*source;
    }

    std::optional<FlowsEnv> flows;
};

} // namespace

TEST_P(GameFlowsLibraryTest, AGetFromATileFetchesNothingAndSaysWhatTheFileMet)
{
    if (!enter())
        GTEST_SKIP() << refused();
    EXPECT_TRUE(getNotGotGame([](const db::Game &game, ProgressButton *button) {
        GameFlows::launchOrDownload(game, button);
    })) << "no source dialog";
    EXPECT_EQ(toasts(), Texts{said("获取失败")});
    EXPECT_EQ(service.count(endpoint::downFile), 0u);
    EXPECT_EQ(liveTasksWithItem(1000002), 0);
    EXPECT_TRUE(bytesKept());
}

// The download folder, where the library holds the game got, is away (a drive unplugged, renamed):
// a get there never makes it again. A library that reads says the folder is missing; one that
// cannot be read cannot tell it from a folder never made, and the get says what the file met.
TEST_P(GameFlowsLibraryTest, AGetIntoADownloadFolderThatIsAwayNeverMakesItAgain)
{
    const std::string rom = m_tmp.file("Games");
    std::filesystem::rename(rom, m_tmp.path() / "moved-away");
    if (!enter())
        GTEST_SKIP() << refused();
    EXPECT_TRUE(getNotGotGame([this](const db::Game &game, ProgressButton *button) {
        GameFlows::downloadGame(&window, game, button);
    })) << "no source dialog";
    EXPECT_FALSE(std::filesystem::exists(rom)) << "the download folder was made again";
    EXPECT_EQ(toasts(), Texts{reads("Game") ? DownloadFolder::missingText(StrUtil::utf8ToWide(rom)).toStdString()
                                            : said("获取失败")});
    EXPECT_EQ(service.count(endpoint::downFile), 0u);
    EXPECT_EQ(liveTasksWithItem(1000002), 0);
    EXPECT_TRUE(bytesKept());
}

// The launch from My Games reads the game and its emulator; a download row hands over the game it
// read, so only the emulator is read; the launch job reads the emulator once more.
TEST_P(GameFlowsLibraryTest, ALaunchStartsWhatWasReadAndOtherwiseSaysWhatTheFileMet)
{
    MyGameWidget page;
    page.resize(1100, 800);
    page.show();
    page.initIfNeed();
    ASSERT_EQ(page.list()->count(), 2);
    if (!enter())
        GTEST_SKIP() << refused();
    const bool tileLaunches = reads("Game") && reads("Emulator");
    page.ensureTiles();
    MyGameItem *tile = nullptr;
    for (int row = 0; row < page.list()->count(); ++row)
        if (page.gameAt(row)->id == kGameId)
            tile = page.tileAt(row);
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile->progressButton(), Qt::LeftButton);
    EXPECT_EQ(flows->launches.load(), tileLaunches ? 1 : 0);
    EXPECT_EQ(toasts(), tileLaunches ? Texts{} : Texts{said("启动失败")});

    GameFlows::onLaunchGame(&window, got, nullptr);
    EXPECT_EQ(flows->launches.load(), (tileLaunches ? 1 : 0) + (reads("Emulator") ? 1 : 0));
    EXPECT_EQ(toasts(), reads("Emulator") ? Texts{} : Texts{said("启动失败")});

    if (!reads("Emulator")) {
        const std::wstring rom = StrUtil::utf8ToWide(got.save_menu + "/game.nes");
        EXPECT_FALSE(onPool([&] { return EmulatorUtil::launchEmuGame(got, rom); }));
        EXPECT_TRUE(waitUntil(toastShown));
        EXPECT_EQ(toasts(), Texts{said("启动失败")});
    }
    EXPECT_EQ(liveTasksWithItem(1125), 0) << "no emulator is fetched";
    EXPECT_EQ(service.count("/emu/fceux.zip"), 0u);
    EXPECT_TRUE(bytesKept());
}

TEST_P(GameFlowsLibraryTest, TheDetailsButtonSaysWhatTheFileMet)
{
    if (!enter())
        GTEST_SKIP() << refused();
    apifox::Game record;
    from_json(fixtures::game(static_cast<int>(kGameId), got.name), record);
    GameInfoDialog details(record, &window);
    details.show();
    auto *start = details.findChild<ProgressButton *>("btnStart");
    // An unread game is offered for the get, whose own read then says what the file met.
    EXPECT_EQ(start->text().toStdString(), reads("Game") ? "启动" : "获取");
    auto source = onModal([](QDialog *) {}, 1000);
    QTest::mouseClick(start, Qt::LeftButton);
    spin(1200);
    EXPECT_FALSE(*source) << "no source dialog";
    const bool launches = reads("Game") && reads("Emulator");
    EXPECT_EQ(flows->launches.load(), launches ? 1 : 0);
    EXPECT_EQ(toasts(), launches ? Texts{} : Texts{said(reads("Game") ? "启动失败" : "获取失败")});
    EXPECT_EQ(service.count(endpoint::downFile), 0u);
    EXPECT_TRUE(bytesKept());
}

INSTANTIATE_TEST_SUITE_P(States, GameFlowsLibraryTest, ::testing::ValuesIn(kLibraryCases), libraryCaseName);

namespace {

std::string noise(std::size_t size)
{
    std::mt19937 engine(7);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(engine());
    return bytes;
}

// A game got from the test service, with its platform's emulator, while the library file turns
// read-only.
class GotUnrecordedTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // A library in a folder of its own: a read-only folder takes none of the program's own.
        m_shared = DbUtil::filePath();
        std::filesystem::create_directories(m_tmp.path() / "library");
        DbUtil::initStorage(m_tmp.wfile("library/tenrik.db"));
        ASSERT_TRUE(DbUtil::init());
        flows.emplace();
        Reporter::setSink(&AppUtil2::showReport);
        // Slow enough (100 ms after every 16 KiB of 512 KiB) that a download is still running
        // when the file turns read-only; bytes that do not compress.
        Fault slow;
        slow.chunkDelayMs = 100;
        service.addFile("/files/game1000002.zip", noise(512 << 10));
        service.setFault("/files/game1000002.zip", slow);
        ZipBuilder zip;
        zip.addFile("fceux.exe", "MZ");
        zip.addFile("padding.bin", noise(512 << 10));
        service.addFile("/emu/fceux.zip", zip.bytes());
        service.setFault("/emu/fceux.zip", slow);
        emulator.id = 1250002;
        emulator.name = "fceux";
        emulator.emu_type = 125;
        emulator.executes = {"fceux.exe"};
        emulator.download_url = service.url() + "/emu/fceux.zip";
        ASSERT_TRUE(DbUtil::replace(emulator).ok());
        game = libraryGame(1000002, "超级马里奥", 1, 125, romFile("FC/1000002"), 0);
        game.installed = false;
        game.filenames = {"1000002.zip"};
    }
    void TearDown() override
    {
        Reporter::setSink({});
        flows.reset();
        DbUtil::initStorage(StrUtil::utf8ToWide(m_shared));
        std::filesystem::remove_all(StrUtil::wideToUtf8(EmulatorUtil::getEmulatorDir(125, emulator.name)));
        PageTest::TearDown();
    }

    // Waits for the task to download, makes the library read-only, and waits for the task's end.
    // False when this machine refuses the lock (the lock says why).
    bool lockWhileRunning(int32_t task, std::optional<LockedFile> &locked)
    {
        EXPECT_TRUE(waitUntil([&] { return queuedStatus(task) == DOWNLOADING; }, 60000)) << queuedStatus(task);
        locked.emplace(DbUtil::filePath());
        if (!locked->refused().empty())
            return false;
        bytes = readBytes(DbUtil::filePath());
        EXPECT_TRUE(waitUntil([&] { return queuedStatus(task) == FINISHED; }, 60000)) << queuedStatus(task);
        spin(100); // the end's report reaches the window's thread
        return true;
    }
    std::string unwritable(const std::string &action) const
    {
        return action + "：游戏库文件无法写入（" + DbUtil::filePath() + "）";
    }

    std::optional<FlowsEnv> flows;
    db::Emulator emulator;
    db::Game game;
    std::string bytes;

private:
    std::string m_shared;
};

} // namespace

// The get brings the platform's emulator along; the file turns read-only while both come.
TEST_F(GotUnrecordedTest, AGameGotButNotRecordedSaysSoAndItsLaunchFetchesNoEmulatorAgain)
{
    ProgressButton button(&window);
    button.targetId = 1000002;
    button.itemType = 1;
    button.showGameAction(false);
    onModal([](QDialog *d) { d->findChild<QPushButton *>("btnOk")->click(); });
    GameFlows::launchOrDownload(game, &button);
    ASSERT_NE(button.taskId, 0u);
    std::optional<LockedFile> locked;
    if (!lockWhileRunning(static_cast<int32_t>(button.taskId), locked))
        GTEST_SKIP() << locked->refused();
    const std::set<std::string> ended = {unwritable("游戏已下载，但无法记入游戏库"),
                                         unwritable("模拟器已下载，但无法记入游戏库")};
    const Texts said = toasts();
    EXPECT_EQ(std::set<std::string>(said.begin(), said.end()), ended);
    EXPECT_EQ(said.size(), 2u);
    EXPECT_EQ(button.face(), ProgressButton::Face::Launch);
    EXPECT_TRUE(std::filesystem::exists(game.save_menu + "/1000002.zip"));

    // Each launch says the file cannot be written; none fetches the package again.
    const auto asked = service.count("/emu/fceux.zip");
    for (int click = 0; click < 2; ++click) {
        GameFlows::launchOrDownload(game, &button);
        EXPECT_EQ(toasts(), Texts{unwritable("启动失败")});
    }
    EXPECT_EQ(service.count("/emu/fceux.zip"), asked);
    EXPECT_EQ(liveTasksWithItem(1125), 0) << "no task of the emulator alone";
    EXPECT_EQ(flows->launches.load(), 0);
    EXPECT_EQ(readBytes(DbUtil::filePath()), bytes);

    // Writable again, the same click fetches the emulator, whose row stays as it was.
    locked.reset();
    GameFlows::launchOrDownload(game, &button);
    EXPECT_EQ(toasts(), Texts{"下载模拟器中"});
    EXPECT_EQ(liveTasksWithItem(1125), 1);
    db::Emulator stored;
    ASSERT_TRUE(DbUtil::getById(emulator.id, stored).found());
    EXPECT_EQ(stored, emulator);
}

namespace {

// A library whose emulator rows read only in part: the platform's first emulator (installed,
// lacking a runtime module) reads, while a later one of the same platform keeps its long
// description on pages whose chain is broken, so a read of every row of the platform fails.
class PartlyReadEmulatorsTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        m_shared = DbUtil::filePath();
        library = m_tmp.file("library/tenrik.db");
        std::filesystem::create_directories(m_tmp.path() / "library");
        DbUtil::initStorage(StrUtil::utf8ToWide(library));
        ASSERT_TRUE(DbUtil::init());
        flows.emplace();
        ModuleUtil::setModules({missingModule()});
        Reporter::setSink(&AppUtil2::showReport);
        emulator.id = 1250002;
        emulator.name = "fceux";
        emulator.emu_type = 125;
        emulator.installed = true;
        emulator.executes = {"fceux.exe"};
        emulator.dependencies = {"3"};
        emulator.download_url = TestService::closedPortUrl() + "/fceux.zip";
        writeBytes(StrUtil::wideToUtf8(EmulatorUtil::getEmulatorDir(125, emulator.name)) + "/fceux.exe", "MZ");
        ASSERT_TRUE(DbUtil::replace(emulator).ok());
        db::Emulator later = emulator;
        later.id = 1250003;
        later.name = "nestopia";
        later.installed = false;
        later.desc = std::string(20000, 'n');
        ASSERT_TRUE(DbUtil::replace(later).ok());
        got = libraryGame(1000001, "魂斗罗", 1, 125, romFile("FC/1000001"), 100);
        writeBytes(got.save_menu + "/game.nes", "rom");
        ASSERT_TRUE(DbUtil::replace(got).ok());
        ASSERT_EQ(damageLongValues(library, "Emulator"), "");
        DbUtil::initStorage(StrUtil::utf8ToWide(library)); // met as at a start
        bytes = readBytes(library);
    }
    void TearDown() override
    {
        Reporter::setSink({});
        flows.reset();
        ModuleUtil::setModules({});
        DbUtil::initStorage(StrUtil::utf8ToWide(m_shared));
        std::filesystem::remove_all(StrUtil::wideToUtf8(EmulatorUtil::getEmulatorDir(125, emulator.name)));
        PageTest::TearDown();
    }

    std::optional<FlowsEnv> flows;
    db::Emulator emulator;
    db::Game got;
    std::string bytes;
    std::string library;

private:
    std::string m_shared;
};

} // namespace

// The launch reads the platform's emulator once and looks for its missing modules in that row:
// it neither starts the game as if nothing were missing nor fetches into a file that cannot
// record the fetch, and says what the file met.
TEST_F(PartlyReadEmulatorsTest, ALaunchIsNotStartedAsIfNoModuleWereMissing)
{
    GameFlows::onLaunchGame(&window, got, nullptr);
    EXPECT_EQ(flows->launches.load(), 0);
    EXPECT_EQ(toasts(), Texts{"启动失败：游戏库文件已损坏（" + library + "）"});
    EXPECT_EQ(liveTasksWithItem(1125), 0);
    EXPECT_TRUE(readBytes(library) == bytes) << "the file was changed";
}
