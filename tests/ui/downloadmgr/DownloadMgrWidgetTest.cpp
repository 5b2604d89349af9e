// The download manager page with the real queue and worker against the test service and a real
// library file: records written and deleted as the queue reports, paging, the header buttons,
// pause, resume, retry and remove from the rows, the first opening's restore (also after the
// page's owner started again), tasks of this run left alone by the restore, and no picture asked
// twice.
#include "ModalDriver.h"
#include "PageEnv.h"
#include "QueueProbe.h"

#include "download/DownloadMgr.h"
#include "download/DownloadRecords.h"
#include "download/TaskStatus.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"
#include "ui/mygame/MyGameItem.h"
#include "ui/mygame/MyGameWidget.h"
#include "ui/widgets/QtPagination.h"

#include <QAbstractButton>
#include <filesystem>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <map>
#include <set>

using namespace tenrik::test;

namespace {

// Each test gets the shared queue and a page that is shown but not yet opened: the first opening
// (the restore) runs only when a test calls initIfNeed, so records written before that call are
// what it restores.
class DownloadMgrWidgetTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Set on the shared queue, so it holds for every task a test inserts.
        DownloadMgr::instance()->readTimeoutSec = 5;
        page = std::make_unique<DownloadMgrWidget>();
        page->resize(900, 1400);
        page->show();
    }
    // The order is the page first, then every task ended, then the base fixture's teardown.
    void TearDown() override
    {
        page.reset();
        endEveryTask();
        PageTest::TearDown();
    }

    // downloaded_size is 10 × id, so each record carries a distinct size: record(3, …) stores 30
    // of 1000 bytes. By default it is a game task for game 1000001.
    static db::DownloadTask record(int64_t id, int32_t status, int32_t itemType = ITEM_GAME, int32_t tid = 1000001)
    {
        db::DownloadTask r;
        r.id = id;
        r.name = L"任务" + std::to_wstring(id);
        r.status = status;
        r.item_type = itemType;
        r.tid = tid;
        r.total_size = 1000;
        r.downloaded_size = 10 * id;
        return r;
    }
    // A library game and a queued task that fetches its file from the test service.
    DownloadTaskPtr gameTask(int64_t gameId, const std::string &path, size_t bytes = 300000)
    {
        if (!path.empty() && bytes)
            service.addFile(path, std::string(bytes, 'g'));
        db::Game game = libraryGame(gameId, "游戏" + std::to_string(gameId), 1, 125,
                                    romFile("FC/" + std::to_string(gameId)), 1);
        game.installed = false;
        game.filenames.clear();
        EXPECT_TRUE(DbUtil::replace(game).ok());
        auto task = std::make_shared<DownloadTask>();
        task->id = DownloadMgr::takeNextTaskId();
        task->name = StrUtil::utf8ToWide(game.name);
        DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
        if (!path.empty())
            item->urls.push_back({StrUtil::utf8ToWide(service.url() + path)});
        task->items.push_back(item);
        return task;
    }
    // A 40 ms pause per chunk keeps a transfer running long enough to see DOWNLOADING and to pause
    // it. service.clearFaults() lifts it.
    void slow(const std::string &path)
    {
        Fault f;
        f.chunkDelayMs = 40;
        service.setFault(path, f);
    }
    QListWidget *list() const { return page->findChild<QListWidget *>("lstDownload"); }
    QtPagination *pager() const { return page->findChild<QtPagination *>("pagination"); }
    QPushButton *header(const char *name) const { return page->findChild<QPushButton *>(QLatin1String(name)); }
    // Finds only rows of the page currently shown. A task listed on another page gives nullptr,
    // and so does one with no row.
    DownloadWidget *rowOf(int64_t taskId) const
    {
        for (int i = 0; i < page->rowCount(); ++i)
            if (page->rowAt(i) && page->rowAt(i)->info().taskId == taskId)
                return page->rowAt(i);
        return nullptr;
    }
    // The current page's task ids from top to bottom; the tests use it to check newest-first
    // order.
    std::vector<int64_t> listedIds() const
    {
        std::vector<int64_t> ids;
        for (int i = 0; i < page->rowCount(); ++i)
            ids.push_back(page->rowAt(i)->info().taskId);
        return ids;
    }
    // A read that fails is a test failure. nullopt means only that no record with this id exists,
    // so `ASSERT_TRUE(stored(id))` tests presence.
    static std::optional<db::DownloadTask> stored(int64_t id)
    {
        db::DownloadTask r;
        const db::Result read = DbUtil::getById(id, r);
        EXPECT_FALSE(read.failed()) << read.describe();
        if (!read.found())
            return std::nullopt;
        return r;
    }
    static QPushButton *rowButton(DownloadWidget *row, const char *name)
    {
        return row->findChild<QPushButton *>(QLatin1String(name));
    }
    // A snapshot taken under the queue's mutex, because the worker changes statuses on its own
    // thread. A repeated id collapses into one entry here; queuedCount is the way to see
    // duplicates.
    static std::map<int64_t, int32_t> queued()
    {
        std::map<int64_t, int32_t> statuses;
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        for (const auto &task : DownloadMgr::instance()->tasks)
            statuses[task->id] = task->status;
        return statuses;
    }
    // Counts every queued task with this id, so a second task with the same id shows as 2 rather
    // than being hidden by a map.
    static size_t queuedCount(int64_t id)
    {
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        size_t n = 0;
        for (const auto &task : DownloadMgr::instance()->tasks)
            n += task->id == id ? 1 : 0;
        return n;
    }
    std::string speed(int64_t taskId) const { return rowOf(taskId)->findChild<QLabel *>("lblSpeed")->text().toStdString(); }
    // The player turns to the page: a click on its number under the list.
    void showPage(int number)
    {
        QToolButton *button = nullptr;
        for (QToolButton *b : pager()->pageButtons())
            if (b->text() == QString::number(number))
                button = b;
        ASSERT_TRUE(button) << "no button for page " << number;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(pager()->current, number);
    }
    // The program started again: a fresh queue and page, opened once; the check reads the page.
    void afterARestart(const std::function<void(DownloadMgrWidget &)> &check)
    {
        page.reset();
        DownloadMgr *first = DownloadMgr::instance();
        DownloadMgr second;
        DownloadMgr::setInstance(&second);
        {
            DownloadMgrWidget restarted;
            restarted.resize(900, 1400);
            restarted.show();
            restarted.initIfNeed();
            check(restarted);
        }
        second.requestStop();
        EXPECT_TRUE(second.waitForWorker(10000));
        DownloadMgr::setInstance(first);
        page = std::make_unique<DownloadMgrWidget>();
    }

    std::unique_ptr<DownloadMgrWidget> page;
};

using Ids = std::vector<int64_t>;

} // namespace

// 300000 is gameTask's default size. The finished record carries it, and the library game is
// marked installed.
TEST_F(DownloadMgrWidgetTest, RecordsAndRowsFollowTheQueueToFinished)
{
    DownloadTaskPtr task = gameTask(1000001, "/files/a.zip");
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) != nullptr; }));
    ASSERT_TRUE(stored(task->id));
    EXPECT_EQ(stored(task->id)->item_type, ITEM_GAME);
    EXPECT_EQ(stored(task->id)->tid, 1000001);
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id)->info().status == FINISHED; }, 20000));
    EXPECT_EQ(stored(task->id)->status, FINISHED);
    EXPECT_EQ(stored(task->id)->downloaded_size, 300000);
    EXPECT_TRUE(rowButton(rowOf(task->id), "btnRun")->isVisible());
    db::Game game;
    ASSERT_TRUE(DbUtil::getById(1000001, game).found());
    EXPECT_TRUE(game.installed);
}

// The slow mirror holds the transfer at DOWNLOADING long enough to click pause on it.
TEST_F(DownloadMgrWidgetTest, PauseResumeRetryAndRemoveFromTheRows)
{
    slow("/files/b.zip");
    DownloadTaskPtr task = gameTask(1000002, "/files/b.zip", 600000);
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) && rowOf(task->id)->info().status == DOWNLOADING; }, 20000));
    // While downloading, the record still holds READY_OK even though the row says DOWNLOADING.
    EXPECT_EQ(stored(task->id)->status, READY_OK) << "progress reports change the row, not the record";

    QTest::mouseClick(rowButton(rowOf(task->id), "btnPause"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id)->info().status == PAUSE; }));
    EXPECT_EQ(speed(task->id), "已暂停");
    ASSERT_TRUE(waitUntil([&] { return stored(task->id)->status == PAUSE; }));
    EXPECT_EQ(stored(task->id)->total_size, 600000) << "the record keeps the sizes known at the pause";

    service.clearFaults();
    QTest::mouseClick(rowButton(rowOf(task->id), "btnPause"), Qt::LeftButton); // "恢复"
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id)->info().status == FINISHED; }, 20000));
    // The item carries its own address, so no address request reaches the service.
    EXPECT_EQ(service.count(endpoint::downFile), 0u) << "a task of this run knows its address";

    // A download that fails offers a retry, which runs it again.
    DownloadTaskPtr failing = gameTask(1000003, "/files/missing.zip", 0);
    ASSERT_TRUE(DownloadMgr::insertTask(failing));
    ASSERT_TRUE(waitUntil([&] { return rowOf(failing->id) && rowOf(failing->id)->info().status == FAILED; }, 20000));
    EXPECT_EQ(rowButton(rowOf(failing->id), "btnPause")->text(), "重试");
    EXPECT_FALSE(speed(failing->id).empty()) << "the reason is shown";
    // The unreachable mirror was dropped: the retry asks the service for the sources again.
    service.addFile("/files/game1000003.zip", std::string(1000, 'm'));
    QTest::mouseClick(rowButton(rowOf(failing->id), "btnPause"), Qt::LeftButton);
    // The retry fetches the sources synchronously within the click: the count is already 1 before
    // the wait.
    EXPECT_EQ(service.count(endpoint::downFile), 1u);
    ASSERT_TRUE(waitUntil([&] { return rowOf(failing->id)->info().status == FINISHED; }, 20000));

    // Remove: the queue reports it, the page drops row and record.
    toasts();
    QTest::mouseClick(rowButton(rowOf(failing->id), "btnRemove"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rowOf(failing->id) == nullptr; }));
    EXPECT_FALSE(stored(failing->id));
    EXPECT_EQ(queuedCount(failing->id), 0u);
    EXPECT_EQ(toasts(), std::vector<std::string>{"删除成功"});
}

// A download folder that is a file, put in its place while a download was paused or there at
// the get: the failed row says the folder cannot be used and names it.
TEST_F(DownloadMgrWidgetTest, AGetIntoADownloadFolderThatIsAFileNamesTheFolder)
{
    // The download folder the failure message is expected to name, with the path in parentheses.
    const std::string folder = m_tmp.file("Games");
    const std::string told = "下载路径无法使用，请重新设置 (" + folder + ")";
    slow("/files/e.zip");
    DownloadTaskPtr paused = gameTask(1000005, "/files/e.zip", 600000);
    ASSERT_TRUE(DownloadMgr::insertTask(paused));
    ASSERT_TRUE(waitUntil([&] { return rowOf(paused->id) && rowOf(paused->id)->info().status == DOWNLOADING; }, 20000));
    QTest::mouseClick(rowButton(rowOf(paused->id), "btnPause"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rowOf(paused->id)->info().status == PAUSE; }));
    // Waits until the worker holds no task before the folder becomes a file, so no transfer is
    // writing into it at the swap.
    ASSERT_TRUE(waitUntil([] { return DownloadMgr::instance()->currentTaskId() == 0; }, 10000));
    std::filesystem::remove_all(folder);
    tenrik::test::writeBytes(folder, "a file where the download folder should be");
    service.clearFaults();
    QTest::mouseClick(rowButton(rowOf(paused->id), "btnPause"), Qt::LeftButton); // "恢复"
    ASSERT_TRUE(waitUntil([&] { return rowOf(paused->id)->info().status == FAILED; }, 20000));
    EXPECT_EQ(speed(paused->id), told);
    EXPECT_EQ(rowButton(rowOf(paused->id), "btnPause")->text(), "重试");

    // A fresh get, inserted while the folder is a file, fails with the same message. The file's
    // contents are left as written.
    DownloadTaskPtr task = gameTask(1000004, "/files/d.zip");
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) && rowOf(task->id)->info().status == FAILED; }, 20000));
    EXPECT_EQ(speed(task->id), told);
    EXPECT_EQ(rowButton(rowOf(task->id), "btnPause")->text(), "重试");
    EXPECT_EQ(tenrik::test::readBytes(folder), "a file where the download folder should be");
}

// A failed record from an earlier run has no stored reason. Its row falls back to "下载失败" and still
// offers 重试.
TEST_F(DownloadMgrWidgetTest, AFailedRowSaysWhyAfterTheListIsRebuiltAndAfterARestart)
{
    // A task that failed in an earlier run comes back without its reason; it still says so.
    EXPECT_TRUE(DbUtil::replace(record(90000, FAILED, ITEM_MODULE, 1)).ok());
    page->initIfNeed();
    ASSERT_TRUE(rowOf(90000));
    EXPECT_EQ(speed(90000), "下载失败");
    EXPECT_EQ(rowButton(rowOf(90000), "btnPause")->text(), "重试");

    DownloadTaskPtr failing = gameTask(1000005, "/files/gone.zip", 0);
    ASSERT_TRUE(DownloadMgr::insertTask(failing));
    ASSERT_TRUE(waitUntil([&] { return rowOf(failing->id) && rowOf(failing->id)->info().status == FAILED; }, 20000));
    std::string reason;
    {
        // The reason is read under the queue's mutex because the worker writes it.
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        reason = StrUtil::wideToUtf8(failing->reason);
    }
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(speed(failing->id), reason);

    // Another task rebuilds the list from the records, which keep no reason.
    DownloadTaskPtr next = gameTask(1000006, "/files/next.zip");
    ASSERT_TRUE(DownloadMgr::insertTask(next));
    ASSERT_TRUE(waitUntil([&] { return rowOf(next->id) != nullptr; }));
    ASSERT_TRUE(rowOf(failing->id));
    EXPECT_EQ(speed(failing->id), reason);
    EXPECT_EQ(rowButton(rowOf(failing->id), "btnPause")->text(), "重试");
    EXPECT_EQ(speed(90000), "下载失败");
}

// Two rounds. The first pauses the running transfer. The second pauses again right after a resume,
// while the button already reads 暂停 and possibly before the worker has taken the task back.
TEST_F(DownloadMgrWidgetTest, ASecondPauseFromTheRowAfterAResumeStopsTheTransfer)
{
    slow("/files/p.zip");
    DownloadTaskPtr task = gameTask(1000004, "/files/p.zip", 2000000);
    const auto id = task->id;
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    for (int round = 1; round <= 2; ++round) {
        if (round == 1) {
            ASSERT_TRUE(waitUntil([&] { return rowOf(id) && rowOf(id)->info().status == DOWNLOADING; }, 20000));
        }
        // After the resume the row offers the pause again at once, before the worker took the task.
        ASSERT_TRUE(waitUntil([&] { return rowButton(rowOf(id), "btnPause")->text() == "暂停"; })) << round;
        QTest::mouseClick(rowButton(rowOf(id), "btnPause"), Qt::LeftButton);
        // The row, the queue and the worker agree: paused, and the transfer let go.
        ASSERT_TRUE(waitUntil([&] { return rowOf(id)->info().status == PAUSE; })) << round;
        EXPECT_EQ(speed(id), "已暂停") << round;
        EXPECT_EQ(queued()[id], PAUSE) << round;
        // currentTaskId() == 0 means the worker let go of the transfer; a pause that only changed
        // the row would fail here.
        ASSERT_TRUE(waitUntil([] { return DownloadMgr::instance()->currentTaskId() == 0; }, 10000))
            << round << ": the transfer went on";
        EXPECT_EQ(queued()[id], PAUSE) << round;
        if (round == 1) {
            // The resume must reach the queue before the second round, otherwise the second pause
            // would meet a task that is still paused.
            QTest::mouseClick(rowButton(rowOf(id), "btnPause"), Qt::LeftButton); // "恢复"
            ASSERT_TRUE(waitUntil([&] { return queued()[id] != PAUSE; })) << "the resume reached the queue";
        }
    }
    EXPECT_EQ(rowButton(rowOf(id), "btnPause")->text(), "恢复");
}

// 25 records make 3 pages of 10: page 1 lists 25..16, page 2 lists 15..6, page 3 lists 5..1.
TEST_F(DownloadMgrWidgetTest, PagesOfTenNewestFirst)
{
    for (int64_t id = 1; id <= 25; ++id)
        EXPECT_TRUE(DbUtil::replace(record(id, FINISHED)).ok());
    page->initIfNeed();
    EXPECT_EQ(pager()->pages(), 3);
    EXPECT_EQ(listedIds(), (Ids{25, 24, 23, 22, 21, 20, 19, 18, 17, 16}));
    emit pager()->currentChanged(3);
    ASSERT_TRUE(waitUntil([&] { return page->rowCount() == 5; }));
    EXPECT_EQ(listedIds(), (Ids{5, 4, 3, 2, 1}));
    // Page 8 does not exist; the pager falls back to 3, the last.
    emit pager()->currentChanged(8);
    ASSERT_TRUE(waitUntil([&] { return pager()->current == 3; }));
    EXPECT_EQ(listedIds(), (Ids{5, 4, 3, 2, 1})) << "a page beyond the last lists the last";

    // Removing the records of the last page lists the page before it.
    for (int64_t id = 1; id <= 5; ++id)
        rowOf(id)->setChecked(true);
    toasts();
    header("btnRemove")->click();
    // Deleting 1..5 leaves 20 records, i.e. 2 pages. The current page is then page 2, whose first
    // row is 15.
    ASSERT_TRUE(waitUntil([&] { return page->rowCount() == 10 && listedIds().front() == 15; }));
    EXPECT_EQ(pager()->pages(), 2);
    EXPECT_EQ(toasts(), std::vector<std::string>{"删除成功"});
}

// With 12 records, page 1 lists 12..3 and tasks 2 and 1 sit on page 2. Status changes for them are
// emitted directly, without the worker.
TEST_F(DownloadMgrWidgetTest, StatusOfATaskNotShownWritesItsRecordAndAddsNoRow)
{
    EXPECT_TRUE(DbUtil::replace(libraryGame(1000001, "魂斗罗", 1, 125, romFile("FC/1000001"), 1)).ok());
    for (int64_t id = 1; id <= 12; ++id)
        EXPECT_TRUE(DbUtil::replace(record(id, FINISHED)).ok());
    page->initIfNeed();
    DownloadInfo info = DownloadRecords::toInfo(record(1, PAUSE));
    emit DownloadMgr::instance()->taskStatusChanged(info);
    ASSERT_TRUE(waitUntil([&] { return stored(1)->status == PAUSE; })) << "task 1 is on page 2; its record follows";
    EXPECT_EQ(rowOf(1), nullptr);
    EXPECT_EQ(page->rowCount(), 10);
    info = DownloadRecords::toInfo(record(12, FAILED));
    info.reason = L"网络错误";
    emit DownloadMgr::instance()->taskStatusChanged(info);
    ASSERT_TRUE(waitUntil([&] { return stored(12)->status == FAILED; }));
    EXPECT_EQ(speed(12), "网络错误");

    // Tasks taken back elsewhere (a tile's "就绪") while not shown lose their records, and the
    // pager counts one page less.
    for (int64_t id : {1, 2})
        emit DownloadMgr::instance()->taskStatusChanged(DownloadRecords::toInfo(record(id, REMOVED)));
    // Removing records 1 and 2 leaves 10, which fit on one page.
    ASSERT_TRUE(waitUntil([&] { return !stored(1) && !stored(2); }));
    ASSERT_TRUE(waitUntil([&] { return pager()->pages() == 1; }));
    EXPECT_EQ(listedIds(), (Ids{12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));

    // A record deleted or cleared is not brought back by a later status.
    emit DownloadMgr::instance()->taskStatusChanged(DownloadRecords::toInfo(record(1, FINISHED)));
    spin(50);
    EXPECT_FALSE(stored(1));

    // Installer tasks are neither recorded nor listed.
    DownloadInfo installer = DownloadRecords::toInfo(record(99, IDLE, ITEM_INSTALLER));
    emit DownloadMgr::instance()->itemAdded(installer);
    emit DownloadMgr::instance()->taskStatusChanged(installer);
    spin(50);
    EXPECT_FALSE(stored(99));
}

// Games deleted in My Games and an emulator removed in the settings: the rows of their downloads
// on the page not shown say "已删除" once that page is shown, offer no run, and stay so after a
// restart.
TEST_F(DownloadMgrWidgetTest, RowsOnAnotherPageShowTheLibrarysRemovalsWhenTheirPageIsShown)
{
    db::Emulator emulator;
    emulator.id = 55;
    emulator.name = "Nestopia";
    emulator.emu_type = 125;
    EXPECT_TRUE(DbUtil::replace(emulator).ok());
    EXPECT_TRUE(DbUtil::replace(record(1, FINISHED, ITEM_EMULATOR, 55)).ok());
    for (int64_t id = 2; id <= 12; ++id) {
        const auto gameId = static_cast<int32_t>(1000000 + id);
        const std::string folder = romFile("FC/" + std::to_string(gameId));
        writeBytes(folder + "/game.nes", "rom");
        EXPECT_TRUE(DbUtil::replace(libraryGame(gameId, "游戏" + std::to_string(id), 1, 125, folder, id)).ok());
        EXPECT_TRUE(DbUtil::replace(record(id, FINISHED, ITEM_GAME, gameId)).ok());
    }
    page->initIfNeed();
    ASSERT_EQ(listedIds().back(), 3) << "tasks 2 and 1 are on the second page";

    // The game of task 2 deleted through its tile in My Games, as the player does.
    MyGameWidget library;
    library.resize(1100, 800);
    library.show();
    library.initIfNeed();
    library.ensureTiles();
    MyGameItem *tile = nullptr;
    for (int i = 0; i < library.list()->count(); ++i)
        if (library.gameAt(i)->id == 1000002)
            tile = library.tileAt(i);
    ASSERT_TRUE(tile);
    // The tile's removal asks for confirmation; onModalAccept answers it and records that a dialog
    // appeared.
    auto yes = onModalAccept();
    QTest::mouseClick(tile->findChild<QToolButton *>("btnRemove"), Qt::LeftButton);
    ASSERT_TRUE(*yes);
    db::Game gone;
    ASSERT_TRUE(waitUntil([&] { return DbUtil::getById(1000002, gone).missing(); }));
    // The settings' emulator row says so when it uninstalls one.
    emit SignalMgr::instance()->emulatorRemoved(55);
    spin(50);
    // The records change at once even though their rows are on the page not shown.
    EXPECT_EQ(stored(2)->status, REMOVED);
    EXPECT_EQ(stored(1)->status, REMOVED);
    EXPECT_EQ(stored(3)->status, FINISHED) << "other games' downloads are left as they are";
    EXPECT_EQ(rowButton(rowOf(3), "btnRun")->isVisible(), true);

    showPage(2);
    ASSERT_TRUE(waitUntil([&] { return listedIds() == Ids{2, 1}; }));
    for (int64_t id : {2, 1}) {
        EXPECT_EQ(speed(id), "已删除") << id;
        EXPECT_FALSE(rowButton(rowOf(id), "btnRun")->isVisible()) << id;
        EXPECT_FALSE(rowButton(rowOf(id), "btnPause")->isEnabled()) << id;
    }

    // After the restart all 12 records are still present, the two as REMOVED, so the first page is
    // still full with 10 rows.
    afterARestart([&](DownloadMgrWidget &restarted) {
        EXPECT_EQ(stored(1)->status, REMOVED);
        EXPECT_EQ(stored(2)->status, REMOVED);
        EXPECT_EQ(restarted.rowCount(), 10);
    });
}

// A download that runs and finishes while the player looks at another page of the list: its
// record follows, so its row shows the finished download (and its run button) when its page is
// shown, and the next start brings it back finished rather than paused.
TEST_F(DownloadMgrWidgetTest, ADownloadThatFinishedWhileAnotherPageWasShownIsShownFinished)
{
    // 11 module records: page 1 lists 11..2 and page 2 lists only task 1.
    for (int64_t id = 1; id <= 11; ++id)
        EXPECT_TRUE(DbUtil::replace(record(id, FINISHED, ITEM_MODULE, 1)).ok());
    // Seeds the queue's next id at least as high as the stored ids, so the new task cannot reuse
    // one of their ids.
    DownloadMgr::instance()->nextTaskId = std::max<int32_t>(DownloadMgr::instance()->nextTaskId, 11);
    page->initIfNeed();
    showPage(2);
    ASSERT_TRUE(waitUntil([&] { return listedIds() == Ids{1}; }));

    DownloadTaskPtr task = gameTask(1000007, "/files/g.zip");
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitUntil([&] { return queued()[task->id] == FINISHED; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return stored(task->id) && stored(task->id)->status == FINISHED; }))
        << "the record still says " << (stored(task->id) ? stored(task->id)->status : -1);
    EXPECT_EQ(stored(task->id)->downloaded_size, 300000);
    // The finished record does not move the player off page 2, and page 2 gets no row for the new
    // task.
    EXPECT_EQ(pager()->current, 2) << "the player stays where he is";
    EXPECT_EQ(rowOf(task->id), nullptr);

    showPage(1);
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) != nullptr; }));
    EXPECT_EQ(speed(task->id), "下载成功");
    EXPECT_TRUE(rowButton(rowOf(task->id), "btnRun")->isVisible());

    // The new task is the newest, so after the restart it is the first row, and it comes back
    // finished.
    afterARestart([&](DownloadMgrWidget &restarted) {
        EXPECT_EQ(stored(task->id)->status, FINISHED);
        ASSERT_GE(restarted.rowCount(), 1);
        DownloadWidget *row = restarted.rowAt(0);
        EXPECT_EQ(row->info().taskId, task->id);
        EXPECT_EQ(row->findChild<QLabel *>("lblSpeed")->text(), "下载成功");
        EXPECT_TRUE(rowButton(row, "btnRun")->isVisible());
    });
}

// Five tasks with the statuses PAUSE, FAILED, FINISHED, REMOVED and IDLE. tasks[i] is the task
// with the i-th status, and their ids are 1000010..1000014. Their path is not served and answers
// only after 3 s.
TEST_F(DownloadMgrWidgetTest, HeaderButtonsSkipWhatTheyCannotChange)
{
    // The worker may take the idle task at once: its mirror answers only after a while.
    Fault never;
    never.delayMs = 3000;
    service.setFault("/files/never.zip", never);
    const int32_t statuses[] = {PAUSE, FAILED, FINISHED, REMOVED, IDLE};
    std::vector<DownloadTaskPtr> tasks;
    for (int32_t status : statuses) {
        DownloadTaskPtr t = gameTask(1000010 + static_cast<int>(tasks.size()), "/files/never.zip", 0);
        t->status = status;
        tasks.push_back(t);
        // Each task's record is written from the same info the queue reports, so the page lists
        // exactly these five.
        EXPECT_TRUE(DbUtil::replace(DownloadRecords::toRecord(DownloadMgr::makeDownloadInfo(t))).ok());
    }
    // Queued as a restore would, without starting the worker.
    DownloadMgr::appendTasks(tasks);
    page->initIfNeed();
    ASSERT_EQ(page->rowCount(), 5);
    page->findChild<QCheckBox *>("chkAll")->setChecked(true);
    for (int i = 0; i < page->rowCount(); ++i)
        EXPECT_TRUE(page->rowAt(i)->isChecked());

    // The header's pause changes only the idle task. Failed and finished keep their status.
    header("btnPause")->click();
    auto statusesNow = queued();
    EXPECT_EQ(statusesNow[tasks[4]->id], PAUSE) << "the idle task paused";
    EXPECT_EQ(statusesNow[tasks[1]->id], FAILED);
    EXPECT_EQ(statusesNow[tasks[2]->id], FINISHED);

    // The header's start resumes only the paused task. Failed and finished tasks stay as they
    // were.
    header("btnStart")->click();
    statusesNow = queued();
    EXPECT_NE(statusesNow[tasks[0]->id], PAUSE) << "a paused task resumed";
    EXPECT_EQ(statusesNow[tasks[1]->id], FAILED) << "failed tasks are retried from their row only";
    EXPECT_EQ(statusesNow[tasks[2]->id], FINISHED);
    EXPECT_EQ(service.count(endpoint::downFile), 0u) << "these items know their addresses";

    // Nothing ticked: nothing deleted, nothing said, no reload.
    page->findChild<QCheckBox *>("chkAll")->setChecked(false);
    toasts();
    header("btnRemove")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts(), std::vector<std::string>{});
    EXPECT_EQ(page->rowCount(), 5);
    for (const DownloadTaskPtr &t : tasks)
        EXPECT_TRUE(stored(t->id)) << t->id;
}

// With no records, 清空 neither opens a dialog (the 300 ms watch stays false) nor says anything.
TEST_F(DownloadMgrWidgetTest, ClearAsksAndKeepsTheQueue)
{
    toasts();
    auto none = onModal([](QDialog *d) { d->reject(); }, 300);
    header("btnClear")->click();
    spin(400);
    EXPECT_FALSE(*none) << "an empty list asks nothing";
    EXPECT_EQ(toasts(), std::vector<std::string>{}) << "and says nothing";

    EXPECT_TRUE(DbUtil::replace(record(1, FINISHED)).ok());
    EXPECT_TRUE(DbUtil::replace(record(2, FAILED)).ok());
    page->initIfNeed();
    auto cancel = onModal([](QDialog *d) { d->reject(); });
    header("btnClear")->click();
    EXPECT_TRUE(*cancel);
    EXPECT_EQ(page->rowCount(), 2);
    // Accepting deletes every row and record. The restore by initIfNeed has queued task 1, and
    // clearing leaves it in the queue.
    auto ok = onModalAccept();
    header("btnClear")->click();
    EXPECT_TRUE(*ok);
    EXPECT_EQ(page->rowCount(), 0);
    std::vector<db::DownloadTask> left;
    EXPECT_TRUE(DbUtil::getAll(left).missing());
    EXPECT_EQ(queuedCount(1), 1u) << "the queue is not touched";
}

// The restore maps stored states as follows. IDLE through INSTALLING (ids 1..6) become PAUSE.
// FAILED, FINISHED and REMOVED stay as they are. Tasks 20 and 21, whose game or emulator is not in
// the library, become REMOVED. Records and queue must agree on each.
TEST_F(DownloadMgrWidgetTest, FirstOpeningRestoresRecordsAsPausedTasks)
{
    EXPECT_TRUE(DbUtil::replace(libraryGame(1000001, "魂斗罗", 1, 125, romFile("FC/1000001"), 1)).ok());
    const int32_t statuses[] = {IDLE, READY, READY_OK, DOWNLOADING, UNZIPING, INSTALLING, FAILED, FINISHED, REMOVED};
    int64_t id = 1;
    for (int32_t status : statuses)
        EXPECT_TRUE(DbUtil::replace(record(id++, status)).ok());
    EXPECT_TRUE(DbUtil::replace(record(20, DOWNLOADING, ITEM_GAME, 1000077)).ok()); // its game left the library
    EXPECT_TRUE(DbUtil::replace(record(21, PAUSE, ITEM_EMULATOR, 55)).ok());          // its emulator too

    page->initIfNeed();
    const std::map<int64_t, int32_t> expected = {{1, PAUSE},    {2, PAUSE},  {3, PAUSE},   {4, PAUSE},
                                                 {5, PAUSE},    {6, PAUSE},  {7, FAILED},  {8, FINISHED},
                                                 {9, REMOVED},  {20, REMOVED}, {21, REMOVED}};
    const auto inQueue = queued();
    for (const auto &[taskId, status] : expected) {
        EXPECT_EQ(stored(taskId)->status, status) << taskId;
        EXPECT_EQ(inQueue.at(taskId), status) << taskId;
    }
    // 11 records: page 1 holds 10, newest first, so task 21 leads.
    EXPECT_EQ(page->rowCount(), 10);
    EXPECT_EQ(listedIds().front(), 21);
    // A second opening must not queue the records again.
    page->initIfNeed();
    EXPECT_EQ(queued().size(), inQueue.size()) << "a second call does nothing";
}

// Record 1 comes from an earlier run. The running task was inserted in this run before the page
// opened, so its record already exists when the restore reads the records.
TEST_F(DownloadMgrWidgetTest, TasksOfThisRunAreLeftAloneByTheRestore)
{
    // An installed game has its folder: the download folder is there, not a drive that is away.
    std::filesystem::create_directories(romFile("FC/1000001"));
    EXPECT_TRUE(DbUtil::replace(libraryGame(1000001, "魂斗罗", 1, 125, romFile("FC/1000001"), 1)).ok());
    EXPECT_TRUE(DbUtil::replace(record(1, DOWNLOADING)).ok()); // an earlier run's record
    // New ids follow the stored ones, as the main window seeds them.
    DownloadMgr::instance()->nextTaskId = std::max<int32_t>(DownloadMgr::instance()->nextTaskId, 1);
    slow("/files/running.zip");
    DownloadTaskPtr running = gameTask(1000005, "/files/running.zip", 600000);
    ASSERT_TRUE(DownloadMgr::insertTask(running));
    ASSERT_TRUE(waitUntil([&] { return stored(running->id).has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return queued()[running->id] == DOWNLOADING; }, 20000));

    page->initIfNeed();
    // The restore sees the running task's record, but must not queue a second copy or rewrite it
    // as paused.
    EXPECT_EQ(queuedCount(running->id), 1u) << "no second task with the same id";
    EXPECT_NE(queued()[running->id], PAUSE) << "the running task keeps running";
    EXPECT_NE(stored(running->id)->status, PAUSE) << "its record is not rewritten as paused";
    EXPECT_EQ(queued()[1], PAUSE);
    std::set<int64_t> listed;
    for (int64_t taskId : listedIds())
        EXPECT_TRUE(listed.insert(taskId).second) << "listed twice: " << taskId;
    // Exactly the earlier record and the running task are listed, each once.
    EXPECT_EQ(listed.size(), 2u);
    service.clearFaults();
    ASSERT_TRUE(waitUntil([&] { return queued()[running->id] == FINISHED; }, 20000));
}

TEST_F(DownloadMgrWidgetTest, RestoreAfterTheOwnerStartedAgain)
{
    // The first run: a download paused, the page recording it.
    slow("/files/long.zip");
    DownloadTaskPtr task = gameTask(1000006, "/files/long.zip", 400000);
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    ASSERT_TRUE(waitUntil([&] { return rowOf(task->id) && rowOf(task->id)->info().status == DOWNLOADING; }, 20000));
    // Paused through the queue directly, not the row; the record follows.
    DownloadMgr::pause(static_cast<int32_t>(task->id));
    ASSERT_TRUE(waitUntil([&] { return stored(task->id)->status == PAUSE; }));
    page.reset();

    // The next run: a fresh queue and page; the stored task comes back paused, without an address.
    DownloadMgr *first = DownloadMgr::instance();
    DownloadMgr second;
    second.readTimeoutSec = 5;
    DownloadMgr::setInstance(&second);
    service.clearFaults();
    // In the next run the stored task has no address. The service's address reply is set to point
    // at the same file, /files/long.zip.
    Fault sources;
    sources.reply = fixtures::downloadUrl(service.url(), 1000006);
    (*sources.reply)["filelist"] = nlohmann::json::array({service.url() + "/files/long.zip"});
    (*sources.reply)["fileurl"] = service.url() + "/files/long.zip";
    service.setFault(endpoint::downFile, sources);
    {
        DownloadMgrWidget restarted;
        restarted.resize(900, 800);
        restarted.show();
        restarted.initIfNeed();
        ASSERT_EQ(restarted.rowCount(), 1);
        EXPECT_EQ(queued()[task->id], PAUSE);
        DownloadWidget *row = restarted.rowAt(0);
        EXPECT_EQ(rowButton(row, "btnPause")->text(), "恢复");
        QTest::mouseClick(rowButton(row, "btnPause"), Qt::LeftButton);
        // Resuming a restored task asks the service for its address exactly once.
        EXPECT_EQ(service.count(endpoint::downFile), 1u) << "the address is fetched for a restored task";
        ASSERT_TRUE(waitUntil([&] { return restarted.rowCount() == 1 && restarted.rowAt(0)->info().status == FINISHED; },
                              20000));
        db::Game game;
        ASSERT_TRUE(DbUtil::getById(1000006, game).found());
        EXPECT_TRUE(game.installed);
    }
    second.requestStop();
    EXPECT_TRUE(second.waitForWorker(10000));
    DownloadMgr::setInstance(first);
    // The fixture's page is made again so TearDown finds one to reset.
    page = std::make_unique<DownloadMgrWidget>();
}

TEST_F(DownloadMgrWidgetTest, ASecondVisitAsksForNoPicture)
{
    // 12 records, each with its own icon path on the service, so every request to it is a picture
    // request.
    for (int64_t id = 1; id <= 12; ++id) {
        db::DownloadTask r = record(id, FINISHED);
        r.ico = StrUtil::utf8ToWide(service.url() + "/icons/task-" + std::to_string(id) + ".png");
        EXPECT_TRUE(DbUtil::replace(r).ok());
    }
    auto iconsIn = [](DownloadMgrWidget &shown) {
        if (shown.rowCount() == 0)
            return false;
        for (int i = 0; i < shown.rowCount(); ++i)
            if (shown.rowAt(i)->iconLabel()->pixmap().isNull())
                return false;
        return true;
    };
    page->initIfNeed();
    ASSERT_TRUE(waitUntil([&] { return iconsIn(*page); }, 10000));
    emit pager()->currentChanged(2);
    ASSERT_TRUE(waitUntil([&] { return page->rowCount() == 2 && iconsIn(*page); }, 10000));
    // 10 pictures for page 1 and 2 for page 2: each asked once.
    EXPECT_EQ(service.requests().size(), 12u) << "each picture once";
    service.clearRequests();

    // Back to the first page, and the page made again as after a restart of its owner.
    emit pager()->currentChanged(1);
    ASSERT_TRUE(waitUntil([&] { return page->rowCount() == 10 && iconsIn(*page); }, 10000));
    // A new page stands in for the owner's restart. Its pictures must come without any new
    // request.
    page = std::make_unique<DownloadMgrWidget>();
    page->resize(900, 1400);
    page->show();
    page->initIfNeed();
    ASSERT_TRUE(waitUntil([&] { return page->rowCount() == 10 && iconsIn(*page); }, 10000));
    EXPECT_TRUE(service.requests().empty());
}
