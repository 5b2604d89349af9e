// A download cut off by quitting the program, with the real queue, worker and download page
// against the test service: the quit stops the worker as the shutdown does (stop flag, sockets
// shut down, no event processed after), and a new queue and page play the next start. The task
// comes back paused with the bytes on disk, the quit is logged as a stop and not as a failure,
// and "恢复" continues with a Range request to a file that ends right. A first get of a game
// whose emulator is not installed, cut while the emulator's package comes, comes back whole:
// the row counts the package's bytes and "恢复" installs both, also when the library holds an
// earlier record of the same game.
#include "support/LibraryReads.h"
#include "PageEnv.h"
#include "QueueProbe.h"

#include "app/ProgramStop.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "emulator/EmulatorUtil.h"
#include "support/ArchiveFixtures.h"
#include "support/LogCapture.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <random>

using namespace tenrik::test;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kCutGameId = 1000008;
constexpr std::size_t kCutGameBytes = 2000000;

std::string cutGameBytes()
{
    std::mt19937 random(32);
    std::string bytes(kCutGameBytes, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t heldSize(const std::string &path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

std::string rowLabel(DownloadWidget *row, const char *name)
{
    return row->findChild<QLabel *>(QLatin1String(name))->text().toStdString();
}

QPushButton *resumeButton(DownloadWidget *row)
{
    return row->findChild<QPushButton *>("btnPause");
}

// The row of the task on the page's list; null when it shows none.
DownloadWidget *taskRow(const DownloadMgrWidget &page, int64_t taskId)
{
    for (int i = 0; i < page.rowCount(); ++i)
        if (DownloadWidget *row = page.rowAt(i); row && row->info().taskId == taskId)
            return row;
    return nullptr;
}

constexpr int64_t kKnightId = 1000009;
constexpr int32_t kFceuxItemId = 125 + 1000;

// The FC emulator's package: its program and enough bytes to be cut off while they come.
std::string fceuxPackage()
{
    ZipBuilder zip;
    zip.addFile("fceux.exe", "MZ program");
    std::mt19937 random(33);
    std::string noise(1024 * 1024, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());
    zip.addFile("data.bin", noise);
    return zip.bytes();
}

db::Emulator fceux(const std::string &url)
{
    db::Emulator e;
    e.id = 1250002;
    e.name = "fceux";
    e.version = "2.6.4";
    e.emu_type = 125;
    e.executes = {"fceux.exe"};
    e.download_url = url;
    e.installed = false;
    return e;
}

class DownloadQuitTest : public PageTest
{
protected:
    // A first get of 小骑士 whose FC emulator is not installed, cut off by the quit while the
    // emulator's package comes; then the next start, whose page restores the task, and "恢复".
    // With `earlierRecord` the library also holds a finished record of the same game.
    void cutWhileTheEmulatorComes(bool earlierRecord);

    void TearDown() override
    {
        ProgramStop::reset();
        if (m_original)
            DownloadMgr::setInstance(m_original);
        PageTest::TearDown();
    }

    // Plays one run of the program: its own queue as the process-wide one.
    void useQueue(DownloadMgr &mgr)
    {
        if (!m_original)
            m_original = DownloadMgr::instance();
        mgr.readTimeoutSec = 10;
        DownloadMgr::setInstance(&mgr);
    }

    // The quit, as the shutdown makes it: the stop flags, then the wait for the worker. The event
    // loop has ended: nothing the worker announces now reaches the page. The log tells a stop,
    // not a failure.
    void quit(DownloadMgr &run, int64_t taskId)
    {
        LogCapture log;
        run.requestStop();
        ProgramStop::request();
        ASSERT_TRUE(run.waitForWorker(30000));
        const std::string text = log.text();
        EXPECT_NE(text.find("download stopped by the quit, left for the next start. task id:" + std::to_string(taskId)),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("FAILED"), std::string::npos) << "the quit is no failure: " << text;
        EXPECT_EQ(text.find("网络错误"), std::string::npos) << text;
    }

    // The next start asks the source address of the game again for the resume: its one file.
    void serveSourceOnce(int64_t gameId, const std::string &path)
    {
        service.clearFaults();
        Fault sources;
        sources.reply = fixtures::downloadUrl(service.url(), gameId);
        (*sources.reply)["filelist"] = nlohmann::json::array({service.url() + path});
        (*sources.reply)["fileurl"] = service.url() + path;
        service.setFault(endpoint::downFile, sources);
        service.clearRequests();
    }

    // The Range headers of the GET requests for the path, "" for one without.
    std::vector<std::string> rangesAsked(const std::string &path)
    {
        std::vector<std::string> ranges;
        for (const RecordedRequest &request : service.requests(path))
            if (request.method == "GET")
                ranges.push_back(request.headers.count("Range") ? request.headers.find("Range")->second : "");
        return ranges;
    }

    DownloadMgr *m_original = nullptr;
};

} // namespace

TEST_F(DownloadQuitTest, ADownloadCutOffByTheQuitComesBackPausedWithItsBytesAndResumes)
{
    const std::string bytes = cutGameBytes();
    const std::string path = "/files/cut.zip";
    service.addFile(path, bytes);
    Fault slow;
    slow.chunkDelayMs = 40;
    service.setFault(path, slow);
    db::Game game = libraryGame(kCutGameId, "魂斗罗", 1, 125, romFile("FC/" + std::to_string(kCutGameId)), 1);
    game.installed = false;
    game.filenames.clear();
    ASSERT_TRUE(DbUtil::replace(game).ok());

    // The first run: the download runs, the page records it.
    DownloadMgr firstRun;
    useQueue(firstRun);
    int64_t id = 0;
    std::string target;
    {
        DownloadMgrWidget page;
        page.resize(900, 700);
        page.show();
        auto task = std::make_shared<DownloadTask>();
        task->id = DownloadMgr::takeNextTaskId();
        task->name = L"魂斗罗";
        DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
        item->urls.push_back({StrUtil::utf8ToWide(service.url() + path)});
        task->items.push_back(item);
        target = StrUtil::wideToUtf8(DownloadMgr::getTargetPath(*item, tagDownloadTaskItemUrl()));
        id = task->id;
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        ASSERT_TRUE(waitUntil([&] { return page.rowCount() == 1 && page.rowAt(0)->info().status == DOWNLOADING; }, 30000));
        ASSERT_TRUE(waitUntil([&] { return heldSize(target + ".cache") >= 64 * 1024; }, 30000));

        ASSERT_NO_FATAL_FAILURE(quit(firstRun, id));
    }
    ProgramStop::reset();
    const uint64_t held = heldSize(target + ".cache");
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, kCutGameBytes);

    // The next start: a new queue and page. The source address is asked again for the resume.
    DownloadMgr secondRun;
    useQueue(secondRun);
    serveSourceOnce(kCutGameId, path);
    {
        DownloadMgrWidget page;
        page.resize(900, 700);
        page.show();
        page.initIfNeed();
        ASSERT_EQ(page.rowCount(), 1);
        DownloadWidget *row = page.rowAt(0);
        EXPECT_EQ(row->info().status, PAUSE);
        EXPECT_EQ(rowLabel(row, "lblSpeed"), "已暂停");
        EXPECT_EQ(rowLabel(row, "lblSize"), TkUtil::formatSize(held) + "/" + TkUtil::formatSize(kCutGameBytes))
            << "the bytes on disk, as after a pause";
        EXPECT_EQ(resumeButton(row)->text().toStdString(), "恢复");
        db::DownloadTask record;
        ASSERT_TRUE(DbUtil::getById(id, record).found());
        EXPECT_EQ(record.status, PAUSE) << "recorded as a stop";
        EXPECT_EQ(record.downloaded_size, static_cast<int64_t>(held));
        EXPECT_EQ(queuedStatus(static_cast<int32_t>(id)), PAUSE);

        QTest::mouseClick(resumeButton(row), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return page.rowCount() == 1 && page.rowAt(0)->info().status == FINISHED; }, 60000))
            << "status " << queuedStatus(static_cast<int32_t>(id));
        EXPECT_EQ(rangesAsked(path), std::vector<std::string>{"bytes=" + std::to_string(held) + "-"});
        EXPECT_TRUE(readWhole(target) == bytes) << "the file differs from the original";
        EXPECT_FALSE(fs::exists(target + ".cache"));
        ASSERT_TRUE(waitUntil([&] { return DbUtil::getById(kCutGameId, game).found() && game.installed; }));
    }
    secondRun.requestStop();
    EXPECT_TRUE(secondRun.waitForWorker(10000));
}

void DownloadQuitTest::cutWhileTheEmulatorComes(bool earlierRecord)
{
    const std::string gameBytes = cutGameBytes().substr(0, 300000);
    const std::string gamePath = "/files/knight.nes";
    service.addFile(gamePath, gameBytes);
    const std::string package = fceuxPackage();
    const std::string packagePath = "/emu/fceux.zip";
    service.addFile(packagePath, package);
    Fault slow;
    slow.chunkDelayMs = 40;
    service.setFault(packagePath, slow);
    const db::Emulator emulator = fceux(service.url() + packagePath);
    ASSERT_TRUE(DbUtil::replace(emulator).ok());
    const std::string emulatorDir = StrUtil::wideToUtf8(EmulatorUtil::getEmulatorDir(125, emulator.name));
    fs::remove_all(emulatorDir);
    db::Game game = libraryGame(kKnightId, "小骑士", 1, 125, romFile("FC/" + std::to_string(kKnightId)), 0);
    game.installed = false;
    game.filenames.clear();
    ASSERT_TRUE(DbUtil::replace(game).ok());
    constexpr int64_t kEarlierId = 7;
    if (earlierRecord) {
        const db::DownloadTask earlier{kEarlierId, L"小骑士", 300000, 300000, FINISHED, L"", ITEM_GAME, kKnightId};
        ASSERT_TRUE(DbUtil::replace(earlier).ok());
    }

    // The first run: the get queues the game and its emulator; the quit comes while the
    // emulator's package does.
    DownloadMgr firstRun;
    useQueue(firstRun);
    DownloadMgr::seedTaskIds(tenrik::test::lastDownloadTaskId());
    int64_t id = 0;
    std::string gameTarget;
    const std::string companion = emulatorDir + "/fceux.zip.cache";
    {
        DownloadMgrWidget page;
        page.resize(900, 700);
        page.show();
        auto task = std::make_shared<DownloadTask>();
        task->id = DownloadMgr::takeNextTaskId();
        task->name = L"小骑士";
        DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
        item->urls.push_back({StrUtil::utf8ToWide(service.url() + gamePath)});
        task->items.push_back(item);
        gameTarget = StrUtil::wideToUtf8(DownloadMgr::getTargetPath(*item, tagDownloadTaskItemUrl()));
        id = task->id;
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        {
            std::lock_guard lock(firstRun.mutex);
            ASSERT_EQ(task->items.size(), 2u) << "the game and its emulator";
        }
        ASSERT_TRUE(waitUntil([&] { return heldSize(companion) >= 64 * 1024; }, 30000));
        ASSERT_NE(taskRow(page, id), nullptr);

        ASSERT_NO_FATAL_FAILURE(quit(firstRun, id));
    }
    ProgramStop::reset();
    const uint64_t held = heldSize(companion);
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, package.size()) << "cut off while the package came";
    ASSERT_TRUE(fs::exists(gameTarget)) << "the game came first";

    // The next start.
    DownloadMgr secondRun;
    useQueue(secondRun);
    serveSourceOnce(kKnightId, gamePath);
    {
        DownloadMgrWidget page;
        page.resize(900, 700);
        page.show();
        page.initIfNeed();
        ASSERT_EQ(page.rowCount(), earlierRecord ? 2 : 1);
        DownloadWidget *row = taskRow(page, id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->info().status, PAUSE);
        EXPECT_EQ(rowLabel(row, "lblSpeed"), "已暂停");
        EXPECT_EQ(rowLabel(row, "lblSize"),
                  TkUtil::formatSize(held) + "/" + TkUtil::formatSize(gameBytes.size() + package.size()))
            << "the emulator's partial package is the task's";
        db::DownloadTask record;
        ASSERT_TRUE(DbUtil::getById(id, record).found());
        EXPECT_EQ(record.downloaded_size, static_cast<int64_t>(held));

        LogCapture log;
        QSignalSpy added(&secondRun, &DownloadMgr::itemAdded);
        QTest::mouseClick(resumeButton(row), Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [&] {
                DownloadWidget *shown = taskRow(page, id);
                return shown && (shown->info().status == FINISHED || shown->info().status == FAILED);
            },
            60000));
        EXPECT_EQ(taskRow(page, id)->info().status, FINISHED) << StrUtil::wideToUtf8(taskRow(page, id)->info().reason);
        EXPECT_EQ(rowLabel(taskRow(page, id), "lblSpeed"), "下载成功");
        db::Emulator stored;
        ASSERT_TRUE(waitUntil([&] { return DbUtil::getById(emulator.id, stored).found() && stored.installed; }))
            << "the emulator is installed";
        EXPECT_TRUE(fs::exists(emulatorDir + "/fceux.exe"));
        EXPECT_FALSE(fs::exists(companion));
        ASSERT_TRUE(waitUntil([&] { return DbUtil::getById(kKnightId, game).found() && game.installed; }))
            << "the game is installed";
        EXPECT_TRUE(readWhole(gameTarget) == gameBytes) << "the game's file differs from the original";
        EXPECT_EQ(rangesAsked(packagePath), std::vector<std::string>{"bytes=" + std::to_string(held) + "-"})
            << "the package continues after its bytes on disk";
        // The one task did it all: no second task for the emulator, no address missing.
        EXPECT_EQ(added.count(), 0);
        EXPECT_EQ(liveTaskWithItem(kFceuxItemId), 0);
        EXPECT_EQ(log.text().find("urls is empty"), std::string::npos) << log.text();
        std::lock_guard lock(secondRun.mutex);
        EXPECT_EQ(secondRun.tasks.size(), earlierRecord ? 2u : 1u);
    }
    secondRun.requestStop();
    EXPECT_TRUE(secondRun.waitForWorker(10000));
}

TEST_F(DownloadQuitTest, AFirstGetCutWhileItsEmulatorComesResumesWholeAndInstallsBoth)
{
    cutWhileTheEmulatorComes(false);
}

TEST_F(DownloadQuitTest, AFirstGetCutWhileItsEmulatorComesResumesBesideAnEarlierRecordOfTheGame)
{
    cutWhileTheEmulatorComes(true);
}
