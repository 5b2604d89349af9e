// A write of the partial download that fails for lack of room says so, with the folder to make
// room in, and keeps the task retriable. The companion file is a link to /dev/full, whose every
// write fails with ENOSPC, so this runs on any machine (the whole story on a real full file
// system is the download page's test).
#include <gtest/gtest.h>

#include <filesystem>

#include "DownloadTestEnv.h"
#include "common/StrUtil.h"
#include "download/FileTransfer.h"
#include "download/TaskStatus.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

class DownloadNoRoomTest : public DownloadTest
{
};

} // namespace

TEST_F(DownloadNoRoomTest, AWriteRefusedForLackOfRoomNamesTheFolderAndTheRetryCompletes)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const std::string original = randomBytes(300000, 7);
    mirror.addFile("/game.bin", original);
    const std::string dir = tmp.file("games/魂斗罗");
    fs::create_directories(dir);
    fs::create_symlink("/dev/full", dir + "/game.bin.cache");

    const DownloadTaskPtr task = fileTask(mirror.url("/game.bin"), dir, "game.bin", md5Of(original));
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_EQ(waitEnd(task->id), FAILED);
    EXPECT_EQ(StrUtil::wideToUtf8(lastInfo(task->id).reason), "磁盘空间不足 (" + dir + ")");
    EXPECT_TRUE(queued(task->id)) << "the failed task stays for its retry";

    // Room again: the retry fetches the file and checks it.
    fs::remove(dir + "/game.bin.cache");
    DownloadMgr::resume(static_cast<int32_t>(task->id));
    ASSERT_EQ(waitEnd(task->id), FINISHED) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
    EXPECT_TRUE(readBytes(dir + "/game.bin") == original);
}

TEST_F(DownloadNoRoomTest, ATransferRefusedForLackOfRoomSaysSoAndCountsOnlyTheBytesWritten)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    mirror.addFile("/game.bin", randomBytes(300000, 8));
    const std::string companion = tmp.file("game.bin.cache");
    fs::create_symlink("/dev/full", companion);

    std::string hostPart, path;
    ASSERT_TRUE(DownloadMgr::splitUrl(mirror.url("/game.bin"), hostPart, path));
    FileTransfer::Request request;
    request.hostPart = hostPart;
    request.path = path;
    request.companion = companion;
    request.expectedSize = 300000;
    const FileTransfer::Result result = FileTransfer::run(request);
    EXPECT_EQ(result.outcome, FileTransfer::Outcome::NoRoom);
    EXPECT_EQ(result.companionSize, 0) << "no byte reached the disk";
}
