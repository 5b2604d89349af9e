// The download page while the library refuses to store download records (a trigger fails each
// write with the error of a full disk): the rows follow the queue all the same, a reopened page
// lists the task as the queue has it, and the records are written once the library takes them
// again. Runs on any machine; the full disk itself is DownloadDiskFullTest's.
#include "PageEnv.h"
#include "QueueProbe.h"

#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <optional>

using namespace tenrik::test;

namespace {

class DownloadRecordUnsavedTest : public PageTest
{
protected:
    void TearDown() override
    {
        if (refusing)
            acceptRecords();
        page.reset();
        endEveryTask();
        PageTest::TearDown();
    }

    // Every write of a download record fails at once until accepted again; reads go on.
    void refuseRecords()
    {
        library().exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON DownloadTask "
                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        library().exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON DownloadTask "
                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        refusing = true;
    }
    void acceptRecords()
    {
        library().exec("DROP TRIGGER refuse_insert");
        library().exec("DROP TRIGGER refuse_delete");
        refusing = false;
    }
    static SQLite::Database library()
    {
        return SQLite::Database(guitest::home().file("app/tenrik.db"), SQLite::OPEN_READWRITE);
    }

    DownloadWidget *rowOf(int64_t taskId) const
    {
        for (int i = 0; i < page->rowCount(); ++i)
            if (page->rowAt(i) && page->rowAt(i)->info().taskId == taskId)
                return page->rowAt(i);
        return nullptr;
    }
    static std::optional<db::DownloadTask> stored(int64_t id)
    {
        db::DownloadTask r;
        if (!DbUtil::getById(id, r).found())
            return std::nullopt;
        return r;
    }

    std::unique_ptr<DownloadMgrWidget> page;
    bool refusing = false;
};

} // namespace

TEST_F(DownloadRecordUnsavedTest, RowsFollowTheQueueWhileTheLibraryRefusesWritesAndTheRecordsFollowLater)
{
    const int64_t gameId = 1000007;
    db::Game game = libraryGame(gameId, "游戏7", 1, 125, romFile("FC/1000007"), 1);
    game.installed = false;
    game.filenames.clear();
    ASSERT_TRUE(DbUtil::replace(game).ok());
    page = std::make_unique<DownloadMgrWidget>();
    page->resize(900, 700);
    page->show();

    refuseRecords();
    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = L"游戏7";
    DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
    item->urls.push_back({StrUtil::utf8ToWide(service.url() + "/files/missing7.zip")});
    task->items.push_back(item);
    ASSERT_TRUE(DownloadMgr::insertTask(task));

    // Neither the task's record nor its failure could be written: the row shows the failure.
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) && rowOf(task->id)->info().status == FAILED; }, 20000));
    ASSERT_FALSE(stored(task->id)) << "the library took a record it should refuse";
    const std::string reason = rowOf(task->id)->findChild<QLabel *>("lblSpeed")->text().toStdString();
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(rowOf(task->id)->findChild<QPushButton *>("btnPause")->text().toStdString(), "重试");

    // Opening the page lists it as the queue has it.
    page->initIfNeed();
    ASSERT_NE(rowOf(task->id), nullptr) << "a reload dropped the task whose record is not written";
    EXPECT_EQ(rowOf(task->id)->info().status, FAILED);
    EXPECT_EQ(rowOf(task->id)->findChild<QLabel *>("lblSpeed")->text().toStdString(), reason);

    // Writes are taken again: the next change writes the record, and the retry completes.
    acceptRecords();
    service.addFile("/files/game1000007.zip", std::string(1000, 'm'));
    QTest::mouseClick(rowOf(task->id)->findChild<QPushButton *>("btnPause"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return stored(task->id).has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) && rowOf(task->id)->info().status == FINISHED; }, 20000));
    EXPECT_EQ(stored(task->id)->status, FINISHED);
    EXPECT_EQ(stored(task->id)->tid, gameId);
}

// A row whose task is gone, deleted while the library refuses: the player is told, and the row
// stays as the file holds it; once the library takes writes again the same click deletes it.
TEST_F(DownloadRecordUnsavedTest, ARowDeletedWhileTheLibraryRefusesStaysAndSaysSo)
{
    // Two records of an earlier run, listed without their tasks (the page was not opened yet).
    page = std::make_unique<DownloadMgrWidget>();
    page->resize(900, 700);
    page->show();
    for (const int64_t id : {5, 6}) {
        DownloadInfo info;
        info.taskId = id;
        info.name = info.title = L"游戏" + std::to_wstring(id);
        info.status = FINISHED;
        info.itemType = ITEM_MODULE;
        info.targetId = static_cast<int32_t>(id);
        page->onDownloadItemAdded(info);
    }
    ASSERT_NE(rowOf(5), nullptr);
    ASSERT_NE(rowOf(6), nullptr);
    ASSERT_TRUE(stored(5));
    toasts();

    refuseRecords();
    QTest::mouseClick(rowOf(5)->findChild<QPushButton *>("btnRemove"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts(), std::vector<std::string>{"删除失败：游戏库文件无法写入（" + guitest::home().file("app/tenrik.db") + "）"});
    EXPECT_NE(rowOf(5), nullptr) << "the record is still in the file";
    EXPECT_NE(rowOf(6), nullptr);
    EXPECT_TRUE(stored(5));

    acceptRecords();
    QTest::mouseClick(rowOf(5)->findChild<QPushButton *>("btnRemove"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rowOf(5) == nullptr; }));
    EXPECT_EQ(toasts(), std::vector<std::string>{"删除成功"});
    EXPECT_FALSE(stored(5));
    EXPECT_TRUE(stored(6));
    EXPECT_EQ(page->rowCount(), 1);
}
