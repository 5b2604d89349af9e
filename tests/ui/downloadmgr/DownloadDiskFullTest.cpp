// A download that fills the disk, on a real full file system: the library file and the download
// folder on a small tmpfs, the real queue, worker and download page, a mirror on 127.0.0.1. The
// test runs itself again inside a private mount namespace (`unshare --user --map-root-user
// --mount`, or `unshare --mount` where user namespaces are refused to root) with the tmpfs
// mounted on a folder of its own; it skips with the reason where neither is allowed.
// Inside: a filler file leaves less room than the game needs; the download fails for lack of
// room while the library write of that failure fails too. The row and the reopened page show
// the failure and its reason with a retry; once the filler is gone, the retry continues from
// the bytes on disk and the game completes with the right MD5, its records written again.
#include "PageEnv.h"
#include "QueueProbe.h"

#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "support/MirrorServer.h"
#include "support/MountNamespace.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"
#include "ui/gameitem/ProgressButton.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

using namespace tenrik::test;
namespace fs = std::filesystem;

namespace {

// Set to the tmpfs's folder in the run inside the namespace.
constexpr const char *kRootVariable = "TENRIK_DISKFULL_ROOT";
constexpr int kFileSystemMiB = 32;
constexpr uint64_t kGameBytes = 12u << 20;
// Room left for the library and the download after the filler: well short of the game.
constexpr uint64_t kRoomBytes = 4u << 20;
constexpr int64_t kGameId = 1000001;

std::string gameBytes()
{
    std::mt19937_64 random(26);
    std::string bytes(kGameBytes, '\0');
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

std::string md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

class DownloadDiskFullTest : public PageTest
{
protected:
    void TearDown() override
    {
        endEveryTask();
        if (m_movedLibrary)
            DbUtil::initStorage(guitest::home().wfile("app/tenrik.db"));
        PageTest::TearDown();
    }

    // The whole scenario, inside the namespace with the tmpfs mounted on root.
    void runOnFullDisk(const std::string &root);

    bool m_movedLibrary = false;
};

DownloadWidget *rowOf(const DownloadMgrWidget &page, int64_t taskId)
{
    for (int i = 0; i < page.rowCount(); ++i)
        if (page.rowAt(i) && page.rowAt(i)->info().taskId == taskId)
            return page.rowAt(i);
    return nullptr;
}

std::string labelText(DownloadWidget *row, const char *name)
{
    return row->findChild<QLabel *>(QLatin1String(name))->text().toStdString();
}

std::string speedText(DownloadWidget *row)
{
    return labelText(row, "lblSpeed");
}

QPushButton *pauseButton(DownloadWidget *row)
{
    return row->findChild<QPushButton *>("btnPause");
}

} // namespace

void DownloadDiskFullTest::runOnFullDisk(const std::string &root)
{
    // The library file and the download folder on the small file system.
    fs::create_directories(root + "/app");
    fs::create_directories(root + "/Games/FC");
    Config::setRomPath(StrUtil::utf8ToWide(root + "/Games"));
    m_movedLibrary = true;
    DbUtil::initStorage(StrUtil::utf8ToWide(root + "/app/tenrik.db"));
    ASSERT_TRUE(DbUtil::init());
    DownloadMgr::instance()->readTimeoutSec = 10;

    const std::string bytes = gameBytes();
    const std::string digest = md5(QByteArray::fromStdString(bytes));
    MirrorServer mirror;
    mirror.addFile("/game.zip", bytes);
    // Held until the page has recorded the task's start, as it has on a real disk before the
    // download fills it.
    mirror.setGate("/game.zip", 0);

    db::Game game = libraryGame(kGameId, "魂斗罗", 1, 125, root + "/Games/FC/" + std::to_string(kGameId), 0);
    game.installed = false;
    game.filenames.clear();
    ASSERT_TRUE(DbUtil::replace(game).ok());
    const std::string saveDir = game.save_menu;
    const std::string target = saveDir + "/" + std::to_string(kGameId) + ".zip";

    DownloadMgrWidget page;
    page.resize(900, 700);
    page.show();
    // The game's tile: the get flow binds its button to the task it queues.
    ProgressButton tile(&window);
    tile.showGameAction(false);
    tile.targetId = static_cast<int32_t>(kGameId);
    tile.itemType = ITEM_GAME;

    const uint64_t room = freeBytes(root);
    ASSERT_GT(room, kRoomBytes + (1u << 20));
    ASSERT_TRUE(writeFiller(root + "/filler", room - kRoomBytes));
    ASSERT_LT(freeBytes(root), kGameBytes);

    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = L"魂斗罗";
    DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
    item->urls.push_back({StrUtil::utf8ToWide(mirror.url("/game.zip"))});
    item->md5 = digest;
    task->items.push_back(item);
    tile.start(task);
    const auto id = static_cast<int32_t>(task->id);

    ASSERT_TRUE(waitUntil([&] { return rowOf(page, id) && rowOf(page, id)->info().status == DOWNLOADING; }, 30000));
    mirror.setGate("/game.zip", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return queuedStatus(id) == FAILED; }, 60000));
    ASSERT_TRUE(waitUntil([&] { return rowOf(page, id)->info().status == FAILED; }));
    const uint64_t kept = fs::file_size(target + ".cache");
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, kGameBytes);
    db::Game stored;
    ASSERT_TRUE(DbUtil::getById(kGameId, stored).found());
    db::DownloadTask record;
    ASSERT_TRUE(DbUtil::getById(id, record).found());
    // The premise: the library could not record the failure.
    ASSERT_NE(record.status, FAILED) << "the disk had room for the library write";

    // The row says why, and offers the retry.
    const std::string reason = "磁盘空间不足 (" + saveDir + ")";
    DownloadWidget *row = rowOf(page, id);
    EXPECT_EQ(speedText(row), reason);
    EXPECT_EQ(pauseButton(row)->text().toStdString(), "重试");
    EXPECT_EQ(tile.text().toStdString(), "获取");
    EXPECT_EQ(tile.face(), ProgressButton::Face::Get);
    EXPECT_EQ(labelText(row, "lblSize"), TkUtil::formatSize(kept) + "/" + TkUtil::formatSize(kGameBytes))
        << "the bytes kept on disk";
    const int percent = static_cast<int>(kept * 100 / kGameBytes);
    EXPECT_EQ(row->findChild<QProgressBar *>("pb")->value(), percent);
    std::printf("disk full, row: %s | %s | %s\n", labelText(row, "lblSize").c_str(), speedText(row).c_str(),
                qPrintable(pauseButton(row)->text()));

    // The user opens the page now: it lists the task as the queue has it, not as the file does.
    page.initIfNeed();
    row = rowOf(page, id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->info().status, FAILED);
    EXPECT_EQ(speedText(row), reason);
    EXPECT_EQ(row->findChild<QProgressBar *>("pb")->value(), percent);
    EXPECT_EQ(pauseButton(row)->text().toStdString(), "重试");
    std::printf("disk full, page opened: %s | %s\n", speedText(row).c_str(), qPrintable(pauseButton(row)->text()));

    // Room again: the retry continues after the bytes already on disk.
    fs::remove(root + "/filler");
    mirror.clearRecords();
    QTest::mouseClick(pauseButton(row), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return queuedStatus(id) == FINISHED; }, 60000)) << "status " << queuedStatus(id);
    ASSERT_TRUE(waitUntil([&] { return rowOf(page, id) && rowOf(page, id)->info().status == FINISHED; }));
    row = rowOf(page, id);
    EXPECT_EQ(speedText(row), "下载成功");
    const auto gets = mirror.requests("/game.zip", "GET");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets.front().header("range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(mirror.bytesSent("/game.zip"), kGameBytes - kept);
    QFile file(QString::fromStdString(target));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(md5(file.readAll()), digest);
    EXPECT_FALSE(fs::exists(target + ".cache"));
    std::printf("after retry, row: %s | %s\n", labelText(row, "lblSize").c_str(), speedText(row).c_str());

    // The library holds the end, with what it could not store before.
    ASSERT_TRUE(waitUntil([&] { return DbUtil::getById(id, record).found() && record.status == FINISHED; }));
    EXPECT_EQ(record.downloaded_size, static_cast<int64_t>(kGameBytes));
    ASSERT_TRUE(waitUntil([&] { return DbUtil::getById(kGameId, stored).found() && stored.installed; }));
    EXPECT_EQ(stored.name, "魂斗罗");
    EXPECT_TRUE(waitUntil([&] { return tile.face() == ProgressButton::Face::Launch; }));
}

TEST_F(DownloadDiskFullTest, FullDiskFailureIsShownWithItsReasonAndTheRetryCompletes)
{
    const QByteArray inside = qgetenv(kRootVariable);
    if (!inside.isEmpty()) {
        runOnFullDisk(inside.toStdString());
        return;
    }
    const QString folder = QString::fromStdString(m_tmp.file("fs"));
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
    env.insert(kRootVariable, folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString mount = QString(R"(mount -t tmpfs -o size=%1m tenrik "$0" && exec "$@")").arg(kFileSystemMiB);
    child.start("unshare", unshare + QStringList{"sh", "-c", mount, folder, QCoreApplication::applicationFilePath(), filter});
    ASSERT_TRUE(child.waitForStarted(30000));
    // The event loop keeps running: the child's output is read as it comes.
    QByteArray output;
    const bool ended = waitUntil(
        [&] {
            output += child.readAll();
            return child.state() == QProcess::NotRunning;
        },
        240000);
    output += child.readAll();
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("disk full") || line.startsWith("after retry"))
            std::printf("%s\n", line.constData());
    EXPECT_TRUE(fs::is_empty(folder.toStdString())) << "the tmpfs was mounted outside the namespace";
}
