// The worker against a real mirror on 127.0.0.1: fetching, resuming, MD5 skip, companion files,
// unpacking and the completion steps.
#include "DownloadTestEnv.h"

#include <chrono>
#include <filesystem>

#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/LibraryFault.h"
#include "download/ModuleUtil.h"
#include "download/TaskStatus.h"
#include "support/ArchiveFixtures.h"
#include "support/LibraryState.h"
#include "records/DownloadUrl.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

class DownloadWorkerTest : public DownloadTest
{
};

} // namespace

TEST_F(DownloadWorkerTest, GameIsFetchedRecordedAndAnnouncedInOrder)
{
    const std::string bytes = randomBytes(3 << 20);
    mirror.addFile("/roms/1001.zip", bytes);
    // The first mirror does not answer: the second one is taken.
    const db::Game game = addGame(1001);
    const DownloadTaskPtr task =
        gameTask(game, {mirror.url("/missing/1001.zip"), mirror.url("/roms/1001.zip")}, md5Of(bytes));
    ASSERT_TRUE(DownloadMgr::insertTask(task));

    ASSERT_EQ(waitEnd(task->id), FINISHED) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
    EXPECT_EQ(readBytes(game.save_menu + "/1001.zip"), bytes);
    EXPECT_FALSE(fs::exists(game.save_menu + "/1001.zip.cache"));
    EXPECT_EQ(statusCodes(task->id), (std::vector<int32_t>{IDLE, READY, READY_OK, DOWNLOADING, FINISHED}));
    const DownloadInfo last = lastInfo(task->id);
    EXPECT_EQ(last.totalSize, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(last.received + last.cachedSize, last.totalSize);
    EXPECT_EQ(last.itemType, ITEM_GAME);
    EXPECT_EQ(last.targetId, 1001);
    EXPECT_EQ(last.currentFile, StrUtil::utf8ToWide(game.save_menu + "/1001.zip"));
    // The file is not named like the task: the rows show both.
    EXPECT_EQ(last.title, L"魂斗罗 - 1001.zip");

    // The completion step ran on this thread: the row is installed, its file named, announced once.
    ASSERT_TRUE(waitUntil([&] { return !finishedGames().empty(); }));
    EXPECT_EQ(finishedGames(), std::vector<uint64_t>{1001});
    db::Game row;
    ASSERT_TRUE(DbUtil::getById(1001, row).found());
    EXPECT_TRUE(row.installed);
    EXPECT_GT(row.update_time, 0);
    EXPECT_EQ(row.filenames, std::vector<std::string>{"1001.zip"});
    // One GET of the chosen mirror; the finished task stays queued.
    EXPECT_EQ(mirror.requests("/roms/1001.zip", "GET").size(), 1u);
    EXPECT_TRUE(queued(task->id));
    EXPECT_EQ(itemCounts().back(), 0u);
}

TEST_F(DownloadWorkerTest, CompanionFilesDecideWhatIsFetched)
{
    const std::string bytes = randomBytes(200000, 2);
    mirror.addFile("/f.bin", bytes);
    struct Case
    {
        const char *name;
        std::string companion; // what the companion file holds before the run
        std::string range;     // the Range header expected on the GET; "none" for no GET at all
    };
    const std::vector<Case> cases = {
        {"complete companion is moved into place without a GET", bytes, "none"},
        {"partial companion is continued", bytes.substr(0, 70000), "bytes=70000-"},
        {"companion larger than the file is fetched anew", bytes + "junk", ""},
        {"no companion", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = tmp.file(std::string("case-") + std::to_string(&c - cases.data()));
        fs::create_directories(dir);
        if (!c.companion.empty())
            writeBytes(dir + "/f.bin.cache", c.companion);
        mirror.clearRecords();
        const DownloadTaskPtr task = fileTask(mirror.url("/f.bin"), dir, "f.bin");
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        ASSERT_EQ(waitEnd(task->id), FINISHED) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
        EXPECT_EQ(readBytes(dir + "/f.bin"), bytes);
        EXPECT_FALSE(fs::exists(dir + "/f.bin.cache"));
        const auto gets = mirror.requests("/f.bin", "GET");
        if (c.range == "none") {
            EXPECT_TRUE(gets.empty());
        } else {
            ASSERT_EQ(gets.size(), 1u);
            EXPECT_EQ(gets[0].header("range"), c.range);
        }
    }
}

TEST_F(DownloadWorkerTest, APartialFileThatCannotBeOpenedFailsTheTaskAndTheNextIsServed)
{
    mirror.addFile("/h.bin", randomBytes(50000, 4));
    writeBytes(tmp.file("plain-file"), "a file where a folder should be");
    struct Case
    {
        const char *name;
        std::string dir;
    };
    const std::vector<Case> cases = {
        {"save folder cannot be created", tmp.file("plain-file/sub")},
        {"companion path is a folder", tmp.file("open")},
    };
    fs::create_directories(tmp.file("open/h.bin.cache"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadTaskPtr task = fileTask(mirror.url("/h.bin"), c.dir, "h.bin");
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        ASSERT_EQ(waitEnd(task->id), FAILED);
        // The folder is named: a file standing where it should be is the player's to see.
        EXPECT_EQ(lastInfo(task->id).reason, L"打开文件失败 (" + QString::fromStdString(c.dir).toStdWString() + L")");
        EXPECT_FALSE(fs::is_regular_file(c.dir + "/h.bin"));
    }
    const DownloadTaskPtr next = fileTask(mirror.url("/h.bin"), tmp.file("fine"), "h.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(next));
    EXPECT_EQ(waitEnd(next->id), FINISHED);
}

// The library holds a game in the download folder, which is away, and another program holds the
// library when a get of another game starts: the worker cannot tell the folder of games on a
// drive that is away from one never made, so it makes nothing and says what the file met.
TEST_F(DownloadWorkerTest, AGetIntoAFolderTheLibraryCannotAnswerForMakesNothingAndSaysWhatTheFileMet)
{
    mirror.addFile("/roms/1002.zip", "rom");
    db::Game got = addGame(1001);
    got.installed = true;
    ASSERT_TRUE(DbUtil::replace(got).ok());
    writeBytes(got.save_menu + "/1001.zip", "rom");
    const db::Game game = addGame(1002);
    const std::string folder = tmp.file("games");
    fs::rename(folder, tmp.file("moved-away"));

    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(200));
    {
        HeldLibrary held(DbUtil::filePath());
        ASSERT_EQ(held.refused(), "");
        const DownloadTaskPtr task = gameTask(game, {mirror.url("/roms/1002.zip")});
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        ASSERT_EQ(waitEnd(task->id), FAILED);
        EXPECT_EQ(QString::fromStdWString(lastInfo(task->id).reason),
                  LibraryFault::text(QStringLiteral("下载失败"), db::Fault::Busy));
    }
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
    EXPECT_FALSE(fs::exists(folder)) << "the download folder was made again";
    EXPECT_TRUE(mirror.requests("/roms/1002.zip", "GET").empty());
}

TEST_F(DownloadWorkerTest, AGameRowDeletedBeforeItsCompletionStepIsNotRecorded)
{
    mirror.addFile("/roms/4001.zip", "gone");
    mirror.addFile("/roms/4002.zip", "kept");
    const db::Game gone = addGame(4001);
    const db::Game kept = addGame(4002);
    const DownloadTaskPtr first = gameTask(gone, {mirror.url("/roms/4001.zip")});
    const DownloadTaskPtr second = gameTask(kept, {mirror.url("/roms/4002.zip")});
    ASSERT_TRUE(DownloadMgr::insertTask(first));
    ASSERT_TRUE(DownloadMgr::insertTask(second));
    // The completion steps run on this thread, so the row is gone before the first one runs.
    ASSERT_TRUE(DbUtil::remove<db::Game>(gone.id).ok());

    EXPECT_EQ(waitEnd(first->id), FINISHED);
    EXPECT_EQ(waitEnd(second->id), FINISHED);
    // The steps run in order: once the second game is announced, the first step has run.
    ASSERT_TRUE(waitUntil([&] { return !finishedGames().empty(); }));
    EXPECT_EQ(finishedGames(), std::vector<uint64_t>{4002});
    db::Game row;
    EXPECT_TRUE(DbUtil::getById(gone.id, row).missing()) << "the deleted row is not written back";
    EXPECT_EQ(readBytes(gone.save_menu + "/4001.zip"), "gone");
}

TEST_F(DownloadWorkerTest, Md5OfTheTargetSkipsTheFetchOnlyWhenItMatches)
{
    const std::string bytes = randomBytes(100000, 3);
    mirror.addFile("/g.bin", bytes);
    const std::string dir = tmp.file("md5");
    writeBytes(dir + "/g.bin", bytes);

    const DownloadTaskPtr same = fileTask(mirror.url("/g.bin"), dir, "g.bin", md5Of(bytes));
    ASSERT_TRUE(DownloadMgr::insertTask(same));
    ASSERT_EQ(waitEnd(same->id), FINISHED);
    EXPECT_TRUE(mirror.requests("/g.bin", "GET").empty()) << "a matching file is not fetched again";

    // The file on disk is another version: fetched and replaced.
    writeBytes(dir + "/g.bin", "old version");
    const DownloadTaskPtr other = fileTask(mirror.url("/g.bin"), dir, "g.bin", md5Of(bytes));
    ASSERT_TRUE(DownloadMgr::insertTask(other));
    ASSERT_EQ(waitEnd(other->id), FINISHED);
    EXPECT_EQ(mirror.requests("/g.bin", "GET").size(), 1u);
    EXPECT_EQ(readBytes(dir + "/g.bin"), bytes);
}

TEST_F(DownloadWorkerTest, ShuffledVolumesAreFetchedAndUnpackedFromTheFirstVolume)
{
    // A split Zip archive of three volumes, announced in shuffled order.
    const fs::path src = tmp.path() / "src";
    writeBytes(src / "game" / "rom.bin", randomBytes(300000, 4));
    writeBytes(src / "game" / "说明.txt", "说明");
    ASSERT_EQ(runProgram({"7z", "a", "-tzip", "-mx=0", "-v120k", tmp.file("split/9001.zip"), "game"}, src.string()), 0);
    std::vector<std::string> volumes;
    for (const auto &e : fs::directory_iterator(tmp.path() / "split")) {
        const std::string name = e.path().filename().string();
        mirror.addFile("/v/" + name, readBytes(e.path()));
        volumes.push_back(name);
    }
    ASSERT_EQ(volumes.size(), 3u);

    const db::Game game = addGame(9001, 119); // PS: unpacked as well
    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = L"split";
    DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
    apifox::DownloadUrl reply;
    reply.volume = "3";
    reply.volumeurl = mirror.url("/v/9001.zip.003") + "|c," + mirror.url("/v/9001.zip.001") + "|a," +
                      mirror.url("/v/9001.zip.002") + "|b";
    ASSERT_TRUE(DownloadMgr::setItemUrls(item, reply));
    task->items.push_back(item);
    ASSERT_TRUE(DownloadMgr::insertTask(task));

    ASSERT_EQ(waitEnd(task->id), FINISHED) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
    EXPECT_EQ(readBytes(game.save_menu + "/game/rom.bin"), readBytes(src / "game" / "rom.bin"));
    EXPECT_EQ(readBytes(game.save_menu + "/game/说明.txt"), "说明");
    const auto codes = statusCodes(task->id);
    EXPECT_NE(std::find(codes.begin(), codes.end(), UNZIPING), codes.end());
    // Unpacked: the volumes are gone.
    for (const auto &v : volumes)
        EXPECT_FALSE(fs::exists(game.save_menu + "/" + v)) << v;
}

TEST_F(DownloadWorkerTest, UnpackFailureFailsTheTaskAndTheNextTaskIsServed)
{
    mirror.addFile("/bad/2001.zip", "this is no zip archive at all");
    const db::Game game = addGame(2001, 129); // PSP: unpacked
    const DownloadTaskPtr bad = gameTask(game, {mirror.url("/bad/2001.zip")});
    ASSERT_TRUE(DownloadMgr::insertTask(bad));
    ASSERT_EQ(waitEnd(bad->id), FAILED);
    EXPECT_EQ(lastInfo(bad->id).reason, L"解压缩失败2");
    EXPECT_TRUE(finishedGames().empty());

    mirror.addFile("/ok.bin", "fine");
    const DownloadTaskPtr good = fileTask(mirror.url("/ok.bin"), tmp.file("next"), "ok.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(good));
    EXPECT_EQ(waitEnd(good->id), FINISHED);
}

TEST_F(DownloadWorkerTest, AGameIsRecordedInstalledOnlyOnceTheModulesItNeedsAreInstalled)
{
    // The game, then its emulator, then the module the emulator needs; the module's installer
    // cannot run, so the installation fails after the game and the emulator are on disk.
    const std::string rom = randomBytes(50000, 6);
    mirror.addFile("/roms/3001.zip", rom);
    ZipBuilder emulator;
    emulator.addFile("fceux.exe", "not really a program");
    mirror.addFile("/emu/fceux.zip", emulator.bytes());
    mirror.addFile("/modules/setup.exe", "no installer either");
    apifox::ModuleItem module;
    module.id = 8;
    module.name = "运行库8";
    module.url = mirror.url("/modules/setup.exe");
    module.exe_name = "setup.exe";
    module.reg_name = "Runtime Eight";
    ModuleUtil::setModules({module});
    const db::Emulator emulatorRow = addEmulator(31, 125, mirror.url("/emu/fceux.zip"), false, {"8"});
    const db::Game game = addGame(3001, 125);
    const DownloadTaskPtr task = gameTask(game, {mirror.url("/roms/3001.zip")}, md5Of(rom));
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_EQ(task->items.size(), 3u);

    ASSERT_EQ(waitEnd(task->id), FAILED);
    EXPECT_EQ(StrUtil::wideToUtf8(lastInfo(task->id).reason).rfind("安装组件失败2", 0), 0u)
        << StrUtil::wideToUtf8(lastInfo(task->id).reason);
    QCoreApplication::processEvents(); // any completion handed over runs now
    db::Game row;
    ASSERT_TRUE(DbUtil::getById(3001, row).found());
    EXPECT_FALSE(row.installed) << "a game whose module failed is not offered for launching";
    EXPECT_TRUE(finishedGames().empty());
    db::Emulator emulatorNow;
    ASSERT_TRUE(DbUtil::getById(emulatorRow.id, emulatorNow).found());
    EXPECT_TRUE(emulatorNow.installed) << "the emulator itself is on disk";
    EXPECT_EQ(readBytes(game.save_menu + "/3001.zip"), rom);

    // Once the module is there, a retry installs only what is missing and records the game.
    registerProgram("Runtime Eight");
    DownloadMgr::resume(static_cast<int32_t>(task->id));
    ASSERT_EQ(waitEnd(task->id), FINISHED) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
    ASSERT_TRUE(waitUntil([&] { return !finishedGames().empty(); }));
    EXPECT_EQ(finishedGames(), std::vector<uint64_t>{3001});
    ASSERT_TRUE(DbUtil::getById(3001, row).found());
    EXPECT_TRUE(row.installed);
    EXPECT_EQ(mirror.requests("/roms/3001.zip", "GET").size(), 1u) << "the game was not fetched again";
    EXPECT_EQ(mirror.requests("/emu/fceux.zip", "GET").size(), 1u) << "nor the emulator";
}

TEST_F(DownloadWorkerTest, ProgressIsReportedAtMostOnceASecondPlusTheLast)
{
    const std::string bytes = randomBytes(600 * 1024, 5);
    mirror.addFile("/slow.bin", bytes);
    MirrorFault slow;
    slow.chunkSize = 16 * 1024;
    slow.chunkDelayMs = 100; // about 3.7 s in all
    mirror.setFault("/slow.bin", slow);
    const DownloadTaskPtr task = fileTask(mirror.url("/slow.bin"), tmp.file("slow"), "slow.bin");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_EQ(waitEnd(task->id), FINISHED);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<DownloadInfo> reports;
    for (const DownloadInfo &info : statuses(task->id))
        if (info.status == DOWNLOADING && info.received > 0)
            reports.push_back(info);
    ASSERT_GE(reports.size(), 2u);
    // One in each wall-clock second the transfer touched, plus the last chunk's (37 chunks in all).
    EXPECT_LE(reports.size(), static_cast<std::size_t>(seconds) + 3) << "at most one a second, plus the last";
    EXPECT_EQ(reports.back().received, static_cast<int64_t>(bytes.size())) << "the last chunk is reported";
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].received, reports[i - 1].received);
}
