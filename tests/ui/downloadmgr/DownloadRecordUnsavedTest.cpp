// The download page while the library refuses to store download records (a trigger fails each
// write with the error of a full disk): the rows follow the queue all the same, the player is
// told once that the records are not saved, a reopened page lists the task as the queue has it,
// and the records are written once the library takes them again. A get taken back from its tile
// whose record the library keeps is told and listed as the file keeps it. Runs on any machine;
// the full disk itself is DownloadDiskFullTest's.
#include "PageEnv.h"
#include "QueueProbe.h"

#include "app/Reporter.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "ui/base/AppUtil2.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/widgets/QtPagination.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <optional>

using namespace tenrik::test;

namespace {

class DownloadRecordUnsavedTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        Reporter::setSink(&AppUtil2::showReport);
    }
    void TearDown() override
    {
        if (refusing)
            acceptRecords();
        page.reset();
        endEveryTask();
        Reporter::setSink({});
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
    // "<action>：游戏库文件无法写入（<path>）": what the player is told of a refused write.
    static std::string refusedWrite(const std::string &action)
    {
        return action + "：游戏库文件无法写入（" + guitest::home().file("app/tenrik.db") + "）";
    }
    // The player turns to the page: a click on its number under the list.
    void showPage(int number)
    {
        auto *pager = page->findChild<QtPagination *>("pagination");
        for (QToolButton *b : pager->pageButtons())
            if (b->text() == QString::number(number))
                QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return pager->current == number; }));
    }
    std::vector<std::string> said()
    {
        QCoreApplication::processEvents();
        return toasts();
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

    // Neither the task's record nor its failure could be written: the row shows the failure,
    // and the player was told, once for all the writes refused.
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) && rowOf(task->id)->info().status == FAILED; }, 20000));
    ASSERT_FALSE(stored(task->id)) << "the library took a record it should refuse";
    EXPECT_EQ(said(), std::vector<std::string>{refusedWrite("下载记录保存失败")});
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
    EXPECT_EQ(said(), std::vector<std::string>{}) << "nothing more was refused";

    // A later refusal, after all was written, is told again.
    refuseRecords();
    DownloadInfo paused = rowOf(task->id)->info();
    paused.status = PAUSE;
    paused.taskId += 1;
    emit DownloadMgr::instance()->itemAdded(paused);
    ASSERT_TRUE(waitUntil([&] { return rowOf(paused.taskId) != nullptr; }));
    EXPECT_EQ(said(), std::vector<std::string>{refusedWrite("下载记录保存失败")});
}

// A get waiting in the queue taken back from its tile ("就绪") while the library refuses to delete
// its record: the get leaves the queue, the player is told that its record stays, and the page
// lists the record as the file keeps it and as the next start brings it back (paused, with no
// task), whether its row was shown or on a page not shown. Once the library takes writes again,
// its row deletes it.
TEST_F(DownloadRecordUnsavedTest, AGetTakenBackFromItsTileWhoseRecordStaysIsToldAndListedPaused)
{
    // Eleven records before: the newest is listed on page 1, page 2 lists the oldest.
    for (int64_t id = 1; id <= 11; ++id) {
        db::DownloadTask module;
        module.id = id;
        module.name = L"模块" + std::to_wstring(id);
        module.status = FINISHED;
        module.item_type = ITEM_MODULE;
        module.tid = 9;
        ASSERT_TRUE(DbUtil::replace(module).ok());
    }
    DownloadMgr::instance()->nextTaskId = std::max<int32_t>(DownloadMgr::instance()->nextTaskId, 11);
    // The worker may take a get at once: its mirror answers only after a while.
    Fault slow;
    slow.delayMs = 3000;
    service.setFault("/files/slow.zip", slow);
    page = std::make_unique<DownloadMgrWidget>();
    page->resize(900, 1400);
    page->show();
    page->initIfNeed();

    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "its row shown" : "its row on the page not shown");
        const int64_t gameId = shown ? 1000007 : 1000008;
        db::Game game = libraryGame(gameId, "游戏" + std::to_string(gameId), 1, 125,
                                    romFile("FC/" + std::to_string(gameId)), 1);
        game.installed = false;
        game.filenames.clear();
        ASSERT_TRUE(DbUtil::replace(game).ok());
        ASSERT_NO_FATAL_FAILURE(showPage(shown ? 1 : 2));
        ProgressButton tile(&window);
        tile.targetId = static_cast<int32_t>(gameId);
        tile.itemType = ITEM_GAME;
        tile.setText("获取");
        tile.show();
        auto task = std::make_shared<DownloadTask>();
        task->id = DownloadMgr::takeNextTaskId();
        task->name = StrUtil::utf8ToWide(game.name);
        DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
        item->urls.push_back({StrUtil::utf8ToWide(service.url() + "/files/slow.zip")});
        task->items.push_back(item);
        ASSERT_TRUE(tile.start(task));
        ASSERT_EQ(tile.text(), "就绪");
        ASSERT_TRUE(waitUntil([&] { return stored(task->id).has_value(); }));
        ASSERT_EQ(rowOf(task->id) != nullptr, shown);
        said();

        refuseRecords();
        QTest::mouseClick(&tile, Qt::LeftButton);
        EXPECT_EQ(tile.text(), "获取");
        ASSERT_TRUE(waitUntil([&] { return !DownloadMgr::findItem(item->id); }, 20000)) << "the get left the queue";
        EXPECT_EQ(said(), std::vector<std::string>{refusedWrite("下载已取消，但下载记录未能删除")});
        ASSERT_TRUE(stored(task->id)) << "the library kept the record";

        ASSERT_NO_FATAL_FAILURE(showPage(1));
        ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) != nullptr; })) << "the record is listed";
        EXPECT_EQ(rowOf(task->id)->info().status, PAUSE);
        EXPECT_EQ(rowOf(task->id)->findChild<QLabel *>("lblSpeed")->text().toStdString(), "已暂停");
        EXPECT_EQ(rowOf(task->id)->findChild<QPushButton *>("btnPause")->text().toStdString(), "恢复");
        EXPECT_EQ(queuedStatus(static_cast<int32_t>(task->id)), -1) << "no task stands behind the row";

        acceptRecords();
        QTest::mouseClick(rowOf(task->id)->findChild<QPushButton *>("btnRemove"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) == nullptr; }));
        EXPECT_FALSE(stored(task->id));
        EXPECT_EQ(said(), std::vector<std::string>{"删除成功"});
    }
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
