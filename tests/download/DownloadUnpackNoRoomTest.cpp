// A full disk met while unpacking, on a real full file system: the game's folder on a small
// tmpfs, the real queue and worker, a mirror on 127.0.0.1. The test runs itself again inside a
// private mount namespace (`unshare --user --map-root-user --mount`, or `unshare --mount` where
// user namespaces are refused to root) with the tmpfs mounted on a folder of its own; it skips
// with the reason where neither is allowed.
// Inside: a transfer that fills the disk says so and counts only the bytes that reached it; an
// archive that fits but whose content does not fails its task with the reason a download that
// fills the disk gives, the archive kept; once there is room the retry completes.
#include "DownloadTestEnv.h"

#include <QProcess>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/Config.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/FileTransfer.h"
#include "download/TaskStatus.h"
#include "support/ArchiveFixtures.h"
#include "support/MountNamespace.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

// Set to the tmpfs's folder in the run inside the namespace.
constexpr const char *kUnpackRootVariable = "TENRIK_UNPACK_NOROOM_ROOT";
constexpr int kUnpackFileSystemMiB = 32;
constexpr uint64_t kOneMiB = 1u << 20;

uint64_t bytesOnDisk(const std::string &path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

class DownloadUnpackNoRoomTest : public DownloadTest
{
protected:
    // The whole scenario, inside the namespace with the tmpfs mounted on root.
    void runOnFullDisk(const std::string &root);
};

} // namespace

void DownloadUnpackNoRoomTest::runOnFullDisk(const std::string &root)
{
    const uint64_t room = freeBytes(root);
    ASSERT_GT(room, 24 * kOneMiB);

    // A transfer that fills the disk: its result counts the bytes the companion holds.
    mirror.addFile("/big.bin", randomBytes(kOneMiB, 3));
    ASSERT_TRUE(writeFiller(root + "/filler2", room - 100 * 1024 - 2048));
    const std::string companion = root + "/big.bin.cache";
    std::string hostPart, path;
    ASSERT_TRUE(DownloadMgr::splitUrl(mirror.url("/big.bin"), hostPart, path));
    FileTransfer::Request request;
    request.hostPart = hostPart;
    request.path = path;
    request.companion = companion;
    request.expectedSize = static_cast<int64_t>(kOneMiB);
    const FileTransfer::Result result = FileTransfer::run(request);
    EXPECT_EQ(result.outcome, FileTransfer::Outcome::NoRoom);
    EXPECT_GT(result.companionSize, 0);
    EXPECT_EQ(result.companionSize, static_cast<int64_t>(bytesOnDisk(companion))) << "bytes counted that are not on disk";
    fs::remove(companion);
    fs::remove(root + "/filler2");

    // An archive of 8 MiB that holds 8 MiB, with 12 MiB of room: it is fetched, its content
    // does not fit.
    const std::string rom = randomBytes(8 * kOneMiB, 4);
    ZipBuilder zip;
    zip.addFile("game/rom.bin", rom);
    mirror.addFile("/roms/2001.zip", zip.bytes());
    // The small file system is the download folder of the settings.
    Config::setRomPath(StrUtil::utf8ToWide(root));
    db::Game game = addGame(2001, 129); // PSP: unpacked
    ASSERT_EQ(game.save_menu, root + "/PSP/2001");
    ASSERT_TRUE(writeFiller(root + "/filler", freeBytes(root) - 12 * kOneMiB));

    const DownloadTaskPtr task = gameTask(game, {mirror.url("/roms/2001.zip")});
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_EQ(waitEnd(task->id), FAILED);
    const std::string reason = StrUtil::wideToUtf8(lastInfo(task->id).reason);
    EXPECT_EQ(reason, "磁盘空间不足 (" + game.save_menu + ")");
    EXPECT_EQ(bytesOnDisk(game.save_menu + "/2001.zip"), zip.bytes().size()) << "the archive is kept";
    EXPECT_TRUE(queued(task->id)) << "the failed task stays for its retry";
    EXPECT_TRUE(finishedGames().empty());
    std::printf("unpacking on a full disk: %s\n", reason.c_str());

    // Room again: the retry completes.
    fs::remove(root + "/filler");
    DownloadMgr::resume(static_cast<int32_t>(task->id));
    ASSERT_EQ(waitEnd(task->id), FINISHED) << StrUtil::wideToUtf8(lastInfo(task->id).reason);
    EXPECT_TRUE(readBytes(game.save_menu + "/game/rom.bin") == rom);
    EXPECT_FALSE(fs::exists(game.save_menu + "/2001.zip"));
    ASSERT_TRUE(waitUntil([&] { return !finishedGames().empty(); }));
}

TEST_F(DownloadUnpackNoRoomTest, UnpackingOnAFullDiskSaysSoAndTheRetryCompletes)
{
    const QByteArray inside = qgetenv(kUnpackRootVariable);
    if (!inside.isEmpty()) {
        runOnFullDisk(inside.toStdString());
        return;
    }
    const QString folder = QString::fromStdString(tmp.file("fs"));
    fs::create_directories(folder.toStdString());
    QString refused;
    const QStringList unshare = privateMountNamespace(folder, refused);
    if (unshare.isEmpty())
        GTEST_SKIP() << "no private mount namespace: " << refused.toStdString();

    const QString filter = QString("--gtest_filter=%1.%2")
                               .arg(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(),
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kUnpackRootVariable, folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString mount = QString(R"(mount -t tmpfs -o size=%1m tenrik "$0" && exec "$@")").arg(kUnpackFileSystemMiB);
    child.start("unshare", unshare + QStringList{"sh", "-c", mount, folder, QCoreApplication::applicationFilePath(), filter});
    ASSERT_TRUE(child.waitForStarted(30000));
    // Read as it comes: a full pipe would hold the child.
    QByteArray output;
    bool ended = false;
    for (int waited = 0; !ended && waited < 240000; waited += 100) {
        ended = child.waitForFinished(100) || child.state() == QProcess::NotRunning;
        output += child.readAll();
    }
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("unpacking on a full disk"))
            std::printf("%s\n", line.constData());
    EXPECT_TRUE(fs::is_empty(folder.toStdString())) << "the tmpfs was mounted outside the namespace";
}
