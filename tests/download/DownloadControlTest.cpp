// The user's pause, resume and removal from this (the GUI) thread while the worker transfers,
// unpacks or installs, and the shutdown of a running transfer.
#include "DownloadTestEnv.h"

#include <QElapsedTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/Handler.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/DownloadTask.h"
#include "download/TaskStatus.h"
#include "support/ArchiveFixtures.h"
#include "records/DownloadUrl.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

class DownloadControlTest : public DownloadTest
{
protected:
    // A 4 MiB file the mirror trickles out in about 16 s.
    std::string slowFile(const std::string &path, uint64_t seed)
    {
        const std::string bytes = randomBytes(4 << 20, seed);
        mirror.addFile(path, bytes);
        MirrorFault slow;
        slow.chunkSize = 32 * 1024;
        slow.chunkDelayMs = 120;
        mirror.setFault(path, slow);
        return bytes;
    }

    // Waits until the transfer has written part of the companion file.
    bool waitTransferring(const std::string &companion)
    {
        return waitUntil([&] { return fs::exists(companion) && fs::file_size(companion) > 100000; });
    }

    // Milliseconds until the task's last status is the one given.
    qint64 millisUntil(int64_t taskId, int32_t status)
    {
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(waitStatus(taskId, status));
        return timer.elapsed();
    }
};

} // namespace

TEST_F(DownloadControlTest, PauseResumeAndRemoveDuringATransferTakeEffectWithinAboutASecond)
{
    const std::string bytes = slowFile("/a.bin", 11);
    const std::string dir = tmp.file("shared");
    const DownloadTaskPtr task = fileTask(mirror.url("/a.bin"), dir, "a.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitTransferring(dir + "/a.bin.cache"));
    const auto id = static_cast<int32_t>(task->id);

    // Pause: announced at once, the transfer ends at its next progress report.
    DownloadMgr::pause(id);
    EXPECT_EQ(lastInfo(id).status, PAUSE);
    ASSERT_TRUE(waitUntil([&] { return mgr->currentTaskId() == 0; }, 8000)) << "the transfer went on";
    const auto kept = fs::file_size(dir + "/a.bin.cache");
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(lastInfo(id).status, PAUSE);
    EXPECT_EQ(readBytes(dir + "/a.bin.cache"), bytes.substr(0, kept));

    // Resume: continued from the companion file's size.
    mirror.clearRecords();
    DownloadMgr::resume(id);
    ASSERT_TRUE(waitUntil([&] { return !mirror.requests("/a.bin", "GET").empty(); }));
    EXPECT_EQ(mirror.requests("/a.bin", "GET")[0].header("range"), "bytes=" + std::to_string(kept) + "-");
    ASSERT_TRUE(waitStatus(id, DOWNLOADING));

    // Remove while transferring: REMOVED at once, the task and only its own partial file are
    // gone once the worker has let go.
    writeBytes(dir + "/other.bin.cache", "another task's part");
    clearSignals();
    QElapsedTimer timer;
    timer.start();
    DownloadMgr::remove(id);
    EXPECT_EQ(statusCodes(id).front(), REMOVED);
    ASSERT_TRUE(waitUntil([&] { return !queued(id); }, 30000));
    // Interrupted, not run to its end: half the 16 s the transfer takes leaves room for a
    // loaded machine.
    EXPECT_LT(timer.elapsed(), 8000);
    ASSERT_EQ(removedInfos().size(), 1u);
    EXPECT_EQ(removedInfos()[0].taskId, id);
    EXPECT_FALSE(fs::exists(dir + "/a.bin.cache"));
    EXPECT_FALSE(fs::exists(dir + "/a.bin"));
    EXPECT_EQ(readBytes(dir + "/other.bin.cache"), "another task's part");
    EXPECT_EQ(itemCounts().back(), 0u);
}

TEST_F(DownloadControlTest, ASecondPauseAfterAResumeStopsTheTransferToo)
{
    slowFile("/p.bin", 15);
    const std::string dir = tmp.file("p");
    const std::string companion = dir + "/p.bin.cache";
    const DownloadTaskPtr task = fileTask(mirror.url("/p.bin"), dir, "p.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    const auto id = static_cast<int32_t>(task->id);
    for (int round = 1; round <= 2; ++round) {
        const auto before = fs::exists(companion) ? fs::file_size(companion) : 0;
        ASSERT_TRUE(waitUntil([&] { return fs::exists(companion) && fs::file_size(companion) > before + 100000; }))
            << "round " << round;
        DownloadMgr::pause(id);
        ASSERT_TRUE(waitUntil([&] { return mgr->currentTaskId() == 0; }, 8000)) << "round " << round << ": the transfer went on";
        // The worker let go: the file stays as it is and the task stays paused.
        const auto kept = fs::file_size(companion);
        EXPECT_FALSE(waitUntil([&] { return fs::file_size(companion) != kept; }, 1500)) << "round " << round;
        EXPECT_EQ(lastInfo(id).status, PAUSE) << "round " << round;
        if (round == 1) {
            mirror.clearRecords();
            DownloadMgr::resume(id);
            ASSERT_TRUE(waitStatus(id, DOWNLOADING));
        }
    }
}

TEST_F(DownloadControlTest, ResumeAfterRemovingTheRunningTaskBringsItBack)
{
    const std::string bytes = slowFile("/b.bin", 12);
    const DownloadTaskPtr task = fileTask(mirror.url("/b.bin"), tmp.file("b"), "b.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitTransferring(tmp.file("b/b.bin.cache")));
    const auto id = static_cast<int32_t>(task->id);
    // Both before the worker lets go: the task is IDLE again and served anew. The statuses are
    // read before the lock goes too: once it is free, the worker may already report the task
    // served again.
    std::vector<int32_t> codes;
    {
        std::lock_guard lock(mgr->mutex); // the worker cannot look at the task meanwhile
        DownloadMgr::remove(id);
        DownloadMgr::resume(id);
        codes = statusCodes(id);
    }
    EXPECT_EQ(codes.back(), IDLE);
    mirror.clearFault("/b.bin");
    EXPECT_EQ(waitEnd(id), FINISHED) << StrUtil::wideToUtf8(lastInfo(id).reason);
    EXPECT_EQ(readBytes(tmp.file("b/b.bin")), bytes);
    EXPECT_TRUE(queued(id));
    EXPECT_TRUE(removedInfos().empty());
}

TEST_F(DownloadControlTest, RemovalAskedWhileTheLastItemUnpacksIsKept)
{
    // The worker announces UNZIPING on its own thread; the removal is asked on this thread
    // before the unpacking goes on.
    writeBytes(tmp.path() / "src" / "rom.iso", randomBytes(100000, 13));
    ASSERT_EQ(runProgram({"7z", "a", "-tzip", tmp.file("3001.zip"), "rom.iso"}, tmp.file("src")), 0);
    mirror.addFile("/3001.zip", readBytes(tmp.path() / "3001.zip"));
    const db::Game game = addGame(3001, 119);
    const DownloadTaskPtr task = gameTask(game, {mirror.url("/3001.zip")});
    const auto id = static_cast<int32_t>(task->id);
    QObject::connect(mgr, &DownloadMgr::taskStatusChanged, mgr, [&](DownloadInfo info) {
        if (info.taskId != id || info.status != UNZIPING)
            return;
        std::atomic<bool> asked{false};
        Handler::runInMain([&] {
            DownloadMgr::remove(id);
            asked = true;
        });
        while (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }, Qt::DirectConnection);
    ASSERT_TRUE(DownloadMgr::insertTask(task));

    ASSERT_TRUE(waitUntil([&] { return !queued(id); }));
    EXPECT_EQ(lastInfo(id).status, REMOVED) << "FINISHED overwrote the removal";
    const auto codes = statusCodes(id);
    EXPECT_EQ(std::find(codes.begin(), codes.end(), FINISHED), codes.end());
    EXPECT_EQ(removedInfos().size(), 1u);
}

TEST_F(DownloadControlTest, ShutdownEndsARunningTransfer)
{
    slowFile("/c.bin", 14);
    const DownloadTaskPtr task = fileTask(mirror.url("/c.bin"), tmp.file("c"), "c.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitTransferring(tmp.file("c/c.bin.cache")));
    mgr->requestStop();
    EXPECT_TRUE(mgr->waitForWorker(5000));
    // The quit is no failure: the task is left as it was, for the next start.
    const auto codes = statusCodes(task->id);
    EXPECT_EQ(std::find(codes.begin(), codes.end(), FAILED), codes.end()) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
    EXPECT_EQ(queuedTask(task->id)->status, DOWNLOADING);
    EXPECT_TRUE(queuedTask(task->id)->reason.empty());
    EXPECT_TRUE(fs::exists(tmp.file("c/c.bin.cache"))) << "kept for the next start";
}

TEST_F(DownloadControlTest, PauseAskedWhileSizesAreReadIsKept)
{
    mirror.addFile("/d.bin", "data");
    const DownloadTaskPtr task = fileTask(mirror.url("/d.bin"), tmp.file("d"), "d.bin");
    const auto id = static_cast<int32_t>(task->id);
    QObject::connect(mgr, &DownloadMgr::taskStatusChanged, mgr, [&](DownloadInfo info) {
        if (info.taskId != id || info.status != READY)
            return;
        std::atomic<bool> asked{false};
        Handler::runInMain([&] {
            DownloadMgr::pause(id);
            asked = true;
        });
        while (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }, Qt::DirectConnection);
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    EXPECT_EQ(waitEnd(id), PAUSE);
    const auto codes = statusCodes(id);
    EXPECT_EQ(std::find(codes.begin(), codes.end(), DOWNLOADING), codes.end());
    EXPECT_TRUE(mirror.requests("/d.bin", "GET").empty());
}

TEST_F(DownloadControlTest, RestoredTaskIsResumedFromItsPartialFile)
{
    const std::string bytes = randomBytes(300000, 15);
    mirror.addFile("/4001.zip", bytes);
    const db::Game game = addGame(4001);
    writeBytes(game.save_menu + "/4001.zip.cache", bytes.substr(0, 120000));
    db::DownloadTask record{77, L"续传", 120000, 300000, PAUSE, L"", ITEM_GAME, 4001};
    db::Result read = db::Result::ofMissing();
    const DownloadTaskPtr task = DownloadMgr::createTaskFromDb(record, read);
    ASSERT_TRUE(read.ok()) << read.describe();
    DownloadMgr::appendTasks({task});
    apifox::DownloadUrl reply;
    reply.volume = "0";
    reply.fileurl = mirror.url("/4001.zip");
    ASSERT_TRUE(DownloadMgr::setItemUrls(task->items[0], reply));
    DownloadMgr::resume(77);
    ASSERT_EQ(waitEnd(77), FINISHED) << StrUtil::wideToUtf8(lastInfo(77).reason);
    EXPECT_EQ(readBytes(game.save_menu + "/4001.zip"), bytes);
    EXPECT_EQ(mirror.requests("/4001.zip", "GET").at(0).header("range"), "bytes=120000-");
    ASSERT_TRUE(waitUntil([&] { return finishedGames() == std::vector<uint64_t>{4001}; }));
}

TEST_F(DownloadControlTest, UrlListRefilledDuringATransferLeavesTheItemUnfinished)
{
    // Two volumes; the first trickles out, so the list can be refilled while it is fetched.
    const fs::path src = tmp.path() / "src";
    writeBytes(src / "game" / "rom.bin", randomBytes(1200 * 1024, 16));
    ASSERT_EQ(runProgram({"7z", "a", "-tzip", "-mx=0", "-v1m", tmp.file("split/5001.zip"), "game"}, src.string()), 0);
    for (const char *v : {"5001.zip.001", "5001.zip.002"})
        mirror.addFile(std::string("/v/") + v, readBytes(tmp.path() / "split" / v));
    MirrorFault slow;
    slow.chunkSize = 32 * 1024;
    slow.chunkDelayMs = 120;
    slow.times = 1;
    mirror.setFault("/v/5001.zip.001", slow);

    const db::Game game = addGame(5001, 119);
    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = L"refilled";
    const DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
    apifox::DownloadUrl volumes;
    volumes.volume = "2";
    volumes.volumeurl = mirror.url("/v/5001.zip.002") + "|b," + mirror.url("/v/5001.zip.001") + "|a";
    ASSERT_TRUE(DownloadMgr::setItemUrls(item, volumes));
    task->items.push_back(item);
    const auto id = static_cast<int32_t>(task->id);
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitTransferring(game.save_menu + "/5001.zip.001.cache"));

    // A reply without addresses empties the list under the running transfer.
    apifox::DownloadUrl empty;
    empty.volume = "0";
    EXPECT_FALSE(DownloadMgr::setItemUrls(item, empty));
    EXPECT_EQ(waitEnd(id), FAILED);
    EXPECT_EQ(lastInfo(id).reason, L"无效地址(-2)");
    EXPECT_TRUE(finishedGames().empty());
    EXPECT_FALSE(fs::exists(game.save_menu + "/game/rom.bin"));

    // The next run takes the list given then.
    ASSERT_TRUE(DownloadMgr::setItemUrls(item, volumes));
    DownloadMgr::resume(id);
    ASSERT_EQ(waitEnd(id), FINISHED) << StrUtil::wideToUtf8(lastInfo(id).reason);
    EXPECT_EQ(readBytes(game.save_menu + "/game/rom.bin"), readBytes(src / "game" / "rom.bin"));
    ASSERT_TRUE(waitUntil([&] { return finishedGames() == std::vector<uint64_t>{5001}; }));
}

TEST_F(DownloadControlTest, ShutdownDuringTheMd5CheckKeepsTheFetchedFile)
{
    // A complete companion of 1 GiB (sparse): the check before it is moved into place is long.
    const uint64_t size = uint64_t(1) << 30;
    const std::string dir = tmp.file("m");
    fs::create_directories(dir);
    for (const std::string &path : {dir + "/m.bin.cache", tmp.file("served.bin")}) {
        std::ofstream{path};
        fs::resize_file(path, size);
    }
    mirror.addDiskFile("/m.bin", tmp.file("served.bin"));
    // Not the digest of these bytes: a check run to its end would drop them.
    const DownloadTaskPtr task = fileTask(mirror.url("/m.bin"), dir, "m.bin", std::string(32, '0'));
    const uint64_t before = bytesReadByThisProcess();
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitUntil([&] { return bytesReadByThisProcess() - before > (uint64_t(32) << 20); }));
    mgr->requestStop();
    EXPECT_TRUE(mgr->waitForWorker(5000));
    EXPECT_LT(bytesReadByThisProcess() - before, size / 2) << "the check ran on after the stop";
    EXPECT_EQ(fs::file_size(dir + "/m.bin.cache"), size) << "kept for the next start";
    EXPECT_FALSE(fs::exists(dir + "/m.bin"));
    const auto codes = statusCodes(task->id);
    EXPECT_EQ(std::find(codes.begin(), codes.end(), FAILED), codes.end()) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
}

TEST_F(DownloadControlTest, ShutdownDuringUnpackingKeepsTheArchiveAndTheItemUnfinished)
{
    // One entry of 256 MiB of zeros: a small download, a long unpacking.
    fs::create_directories(tmp.path() / "big");
    std::ofstream{tmp.path() / "big/big.bin"};
    fs::resize_file(tmp.path() / "big/big.bin", uint64_t(256) << 20);
    ASSERT_EQ(runProgram({"7z", "a", "-tzip", "-mx=1", tmp.file("2002.zip"), "big.bin"}, tmp.file("big")), 0);
    const std::string archive = readBytes(tmp.path() / "2002.zip");
    mirror.addFile("/u/2002.zip", archive);
    const db::Game game = addGame(2002, 129); // PSP: unpacked
    const DownloadTaskPtr task = gameTask(game, {mirror.url("/u/2002.zip")});
    std::atomic<bool> stopped{false};
    QObject::connect(mgr, &DownloadMgr::taskStatusChanged, mgr, [&](DownloadInfo info) {
        if (info.taskId == task->id && info.status == UNZIPING) {
            mgr->requestStop();
            stopped = true;
        }
    }, Qt::DirectConnection);
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitUntil([&] { return stopped.load(); }));
    EXPECT_TRUE(mgr->waitForWorker(5000));

    EXPECT_TRUE(readBytes(game.save_menu + "/2002.zip") == archive) << "kept: the next start unpacks it again";
    std::error_code ec;
    EXPECT_TRUE(fs::file_size(game.save_menu + "/big.bin", ec) < (uint64_t(256) << 20) || ec) << "the unpacking ran on";
    const auto codes = statusCodes(task->id);
    EXPECT_EQ(std::find(codes.begin(), codes.end(), FAILED), codes.end()) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
    EXPECT_EQ(std::find(codes.begin(), codes.end(), FINISHED), codes.end());
    EXPECT_FALSE(queuedTask(task->id)->items.front()->finished);
    EXPECT_TRUE(finishedGames().empty());
}
