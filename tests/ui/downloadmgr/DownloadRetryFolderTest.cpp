// The download folder and the retry from a download row, with the real queue, worker, page and
// library and a mirror on 127.0.0.1: a file on the way to the game's folder is named in the
// row; a failed get retried after the player chose another download folder goes there (its
// partial download left in the old one), and one retried in the same folder continues its
// partial download; a retry whose game the library cannot read or move stays failed and says so.
#include "PageEnv.h"
#include "QueueProbe.h"

#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "support/LibraryState.h"
#include "support/LockedFile.h"
#include "support/MirrorServer.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

using namespace tenrik::test;
namespace fs = std::filesystem;

namespace {

std::string refusal(const std::string &path)
{
    return "下载路径无法使用，请重新设置 (" + path + ")";
}

class DownloadRetryFolderTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        DownloadMgr::instance()->readTimeoutSec = 5;
        for (std::size_t i = 0; i < m_content.size(); ++i)
            m_content[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
        page = std::make_unique<DownloadMgrWidget>();
        page->resize(900, 1400);
        page->show();
    }
    void TearDown() override
    {
        page.reset();
        endEveryTask();
        PageTest::TearDown();
    }

    // A catalogue game of the library, not installed, its folder in the download folder of the
    // settings, got from the mirror's path: the task is queued.
    DownloadTaskPtr get(int64_t gameId, const std::string &path)
    {
        db::Game game = libraryGame(gameId, "游戏" + std::to_string(gameId), 1, 125,
                                    romFile("FC/" + std::to_string(gameId)), 0);
        game.installed = false;
        game.filenames.clear();
        EXPECT_TRUE(DbUtil::replace(game).ok());
        auto task = std::make_shared<DownloadTask>();
        task->id = DownloadMgr::takeNextTaskId();
        task->name = StrUtil::utf8ToWide(game.name);
        DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
        item->urls.push_back({StrUtil::utf8ToWide(mirror.url(path))});
        task->items.push_back(item);
        EXPECT_TRUE(DownloadMgr::insertTask(task));
        return task;
    }
    DownloadWidget *rowOf(int64_t taskId) const
    {
        for (int i = 0; i < page->rowCount(); ++i)
            if (page->rowAt(i) && page->rowAt(i)->info().taskId == taskId)
                return page->rowAt(i);
        return nullptr;
    }
    bool rowSays(int64_t taskId, int32_t status) const
    {
        return rowOf(taskId) && rowOf(taskId)->info().status == status;
    }
    std::string speed(int64_t taskId) const
    {
        return rowOf(taskId)->findChild<QLabel *>("lblSpeed")->text().toStdString();
    }
    // The row's "重试", once the worker let go of the failed task.
    void retry(int64_t taskId)
    {
        ASSERT_TRUE(waitUntil([] { return DownloadMgr::instance()->currentTaskId() == 0; }, 10000));
        QPushButton *button = rowOf(taskId)->findChild<QPushButton *>("btnPause");
        ASSERT_EQ(button->text(), "重试");
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static db::Game libraryRow(int64_t gameId)
    {
        db::Game game;
        EXPECT_TRUE(DbUtil::getById(gameId, game).found());
        return game;
    }
    static std::string itemFolder(const DownloadTaskPtr &task)
    {
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        return StrUtil::wideToUtf8(task->items.front()->saveDir);
    }
    // Another download folder chosen in the settings.
    std::string chooseFolder(const std::string &name)
    {
        const std::string chosen = m_tmp.file(name);
        fs::create_directories(chosen);
        Config::setRomPath(StrUtil::utf8ToWide(chosen));
        return chosen;
    }

    MirrorServer mirror;
    std::unique_ptr<DownloadMgrWidget> page;
    std::string m_content = std::string(300000, '\0');
};

} // namespace

// What was seen: a get failed for a file in the place of the download folder; the player chose
// another folder in the settings, as told, and the retry went to the old place again.
TEST_F(DownloadRetryFolderTest, ARetryAfterTheFolderChangedInTheSettingsGetsTheGameIntoTheFolderNowSet)
{
    const std::string old = m_tmp.file("Games");
    fs::remove_all(old);
    writeBytes(old, "a file where the download folder should be");
    mirror.addFile("/a.zip", m_content);
    const DownloadTaskPtr task = get(1000011, "/a.zip");
    ASSERT_TRUE(waitUntil([&] { return rowSays(task->id, FAILED); }, 20000));
    EXPECT_EQ(speed(task->id), refusal(old));

    const std::string chosen = chooseFolder("新的 游戏");
    ASSERT_NO_FATAL_FAILURE(retry(task->id));
    ASSERT_TRUE(waitUntil([&] { return rowSays(task->id, FINISHED); }, 20000)) << speed(task->id);
    EXPECT_EQ(speed(task->id), "下载成功");
    const std::string dir = chosen + "/FC/1000011";
    EXPECT_EQ(readBytes(dir + "/1000011.zip"), m_content);
    ASSERT_TRUE(waitUntil([] { return libraryRow(1000011).installed; }));
    EXPECT_EQ(libraryRow(1000011).save_menu, dir);
    EXPECT_EQ(readBytes(old), "a file where the download folder should be");
}

// A file in the place of the platform's folder or of the game's own below the download folder:
// the row names it, as it names a download folder that is a file, and the file is left alone.
TEST_F(DownloadRetryFolderTest, AFileOnTheWayToTheGamesFolderIsNamedInTheRow)
{
    const struct
    {
        int64_t gameId;
        std::string inPlace; // below the download folder
    } cases[] = {
        {1000021, "FC"},
        {1000022, "FC/1000022"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inPlace);
        const std::string file = romFile(c.inPlace);
        fs::create_directories(fs::path(file).parent_path());
        writeBytes(file, "not a folder");
        const std::string path = "/" + std::to_string(c.gameId) + ".zip";
        mirror.addFile(path, m_content);
        const DownloadTaskPtr task = get(c.gameId, path);
        ASSERT_TRUE(waitUntil([&] { return rowSays(task->id, FAILED); }, 20000));
        EXPECT_EQ(speed(task->id), refusal(file));
        EXPECT_EQ(readBytes(file), "not a folder");
        EXPECT_TRUE(mirror.requests(path, "GET").empty());
        fs::remove(file);
    }
}

// A get cut off in the middle keeps its bytes. Retried in the same download folder, it asks for
// the rest only; retried after another folder was chosen, it starts there anew, and the bytes
// in the old folder stay where they are.
TEST_F(DownloadRetryFolderTest, ARetryContinuesThePartialDownloadInPlaceUnlessTheFolderChanged)
{
    const struct
    {
        int64_t gameId;
        bool folderChanged;
    } cases[] = {
        {1000031, false},
        {1000032, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folderChanged ? "folder changed" : "folder unchanged");
        Config::setRomPath(m_tmp.wfile("Games"));
        const std::string path = "/" + std::to_string(c.gameId) + ".zip";
        mirror.addFile(path, m_content);
        MirrorFault cut;
        cut.cutAfter = 100000;
        cut.times = 1;
        mirror.setFault(path, cut);
        const DownloadTaskPtr task = get(c.gameId, path);
        ASSERT_TRUE(waitUntil([&] { return rowSays(task->id, FAILED); }, 20000));
        const std::string name = std::to_string(c.gameId) + ".zip";
        const std::string oldDir = romFile("FC/" + std::to_string(c.gameId));
        const std::string kept = readBytes(oldDir + "/" + name + ".cache");
        ASSERT_FALSE(kept.empty()) << speed(task->id);
        ASSERT_EQ(kept, m_content.substr(0, kept.size()));

        const std::string dir = c.folderChanged ? chooseFolder("chosen") + "/FC/" + std::to_string(c.gameId) : oldDir;
        mirror.clearRecords();
        ASSERT_NO_FATAL_FAILURE(retry(task->id));
        ASSERT_TRUE(waitUntil([&] { return rowSays(task->id, FINISHED); }, 20000)) << speed(task->id);
        const auto gets = mirror.requests(path, "GET");
        ASSERT_EQ(gets.size(), 1u);
        EXPECT_EQ(gets[0].header("range"), c.folderChanged ? "" : "bytes=" + std::to_string(kept.size()) + "-");
        EXPECT_EQ(readBytes(dir + "/" + name), m_content);
        ASSERT_TRUE(waitUntil([&] { return libraryRow(c.gameId).installed; }));
        EXPECT_EQ(libraryRow(c.gameId).save_menu, dir);
        if (c.folderChanged) {
            EXPECT_EQ(readBytes(oldDir + "/" + name + ".cache"), kept) << "the old folder's bytes stay";
            EXPECT_FALSE(fs::exists(oldDir + "/" + name));
        }
    }
}

// The library cannot be read (another program holds it) or cannot take the game's new folder:
// the retry is not queued, the player is told what the file met, and the task and the row keep
// the old folder.
TEST_F(DownloadRetryFolderTest, ARetryWhoseGameTheLibraryCannotReadOrMoveStaysFailedAndSaysSo)
{
    const std::string old = m_tmp.file("Games");
    fs::remove_all(old);
    writeBytes(old, "a file where the download folder should be");
    const std::string library = DbUtil::filePath();
    const struct
    {
        int64_t gameId;
        bool held; // else the file is locked against writes
        std::string said;
    } cases[] = {
        {1000041, true, "重试失败：游戏库文件正被其他程序占用（" + library + "）"},
        {1000042, false, "重试失败：游戏库文件无法写入（" + library + "）"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held ? "held by another program" : "locked against writes");
        Config::setRomPath(StrUtil::utf8ToWide(old));
        const std::string path = "/" + std::to_string(c.gameId) + ".zip";
        mirror.addFile(path, m_content);
        const DownloadTaskPtr task = get(c.gameId, path);
        ASSERT_TRUE(waitUntil([&] { return rowSays(task->id, FAILED); }, 20000));
        chooseFolder("chosen");
        const std::string gameDir = old + "/FC/" + std::to_string(c.gameId);

        std::vector<std::string> said;
        {
            std::unique_ptr<HeldLibrary> held;
            std::unique_ptr<LockedFile> locked;
            if (c.held)
                held = std::make_unique<HeldLibrary>(library);
            else
                locked = std::make_unique<LockedFile>(library);
            if (const std::string refused = held ? held->refused() : locked->refused(); !refused.empty())
                GTEST_SKIP() << refused;
            toasts();
            ASSERT_NO_FATAL_FAILURE(retry(task->id));
            EXPECT_TRUE(waitUntil([&] {
                for (const std::string &text : toasts())
                    said.push_back(text);
                return !said.empty();
            }));
        }
        EXPECT_EQ(said, std::vector<std::string>{c.said});
        EXPECT_EQ(queuedStatus(static_cast<int32_t>(task->id)), FAILED);
        EXPECT_EQ(speed(task->id), refusal(old));
        EXPECT_EQ(itemFolder(task), gameDir);
        EXPECT_EQ(libraryRow(c.gameId).save_menu, gameDir);
        EXPECT_TRUE(mirror.requests(path, "GET").empty());
    }
}
