// The download row: what each snapshot shows, the run button, the library's removals, and a
// resume that refuses a task no longer queued.
#include "PageEnv.h"

#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "ui/download/DownloadWidget.h"

#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace tenrik::test;

namespace {

// Byte count of one mebibyte; the widget's labels show each mebibyte as "1.00 MB" and each 512 KiB
// as "512.00 KB".
constexpr int64_t MiB = 1024 * 1024;

// Every test gets a fresh, shown row on top of the page environment, and the row's child widgets
// are found by object name.
class DownloadWidgetTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        row = std::make_unique<DownloadWidget>();
        // Qt reports a child as visible only when its parents are shown too, so the isVisible
        // checks below need the row shown.
        row->show();
    }
    void TearDown() override
    {
        // The row is destroyed before the base teardown, so the widget does not outlive the
        // environment it was built in.
        row.reset();
        PageTest::TearDown();
    }
    // findChild yields nullptr when no child has that name, and text() and the other callers use
    // the result unchecked, so a renamed widget crashes the test rather than failing it.
    template <class T>
    T *child(const char *name) const { return row->findChild<T *>(QLatin1String(name)); }
    QString text(const char *label) const { return child<QLabel>(label)->text(); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    // Builds a task 12 for target 1000001 with a title that differs from the name, so the tests
    // can tell which of the two lblName shows; the same ids are used by the library record and
    // removal signals below.
    static DownloadInfo info(int32_t status, int32_t itemType = ITEM_GAME)
    {
        DownloadInfo i;
        i.taskId = 12;
        i.title = L"魂斗罗 - 1000001.zip";
        i.name = L"魂斗罗";
        i.status = status;
        i.itemType = itemType;
        i.targetId = 1000001;
        return i;
    }

    std::unique_ptr<DownloadWidget> row;
};

} // namespace

// The first snapshot sets every figure: size is cachedSize plus received (5 + 5 = 10 of 20 MiB, so
// 50 percent), and speed is received over elapsed time (5 MiB / 10 s = 512 KB/S).
TEST_F(DownloadWidgetTest, DownloadingShowsSizeTimeSpeedAndProgress)
{
    DownloadInfo i = info(DOWNLOADING);
    i.cachedSize = 5 * MiB;
    i.received = 5 * MiB;
    i.totalSize = 20 * MiB;
    i.startSec = QDateTime::currentSecsSinceEpoch() - 10;
    row->setInfo(i);
    EXPECT_EQ(text("lblName"), "魂斗罗 - 1000001.zip");
    EXPECT_EQ(text("lblSize"), "10.00 MB/20.00 MB");
    EXPECT_EQ(text("lblLossTime"), "00:00:10");
    EXPECT_EQ(text("lblSpeed"), "512.00 KB/S");
    EXPECT_EQ(child<QProgressBar>("pb")->value(), 50);
    EXPECT_EQ(button("btnPause")->text(), "暂停");
    EXPECT_TRUE(button("btnPause")->isEnabled());

    // The same second as the start, or no total: only name, size and buttons change.
    DownloadInfo again = i;
    // Zero seconds have passed here, so the size becomes 5 + 6 = 11 MB, while time, speed and
    // progress keep the 10 s, 512 KB/S and 50 figures.
    again.title = L"新的标题";
    again.received = 6 * MiB;
    again.startSec = QDateTime::currentSecsSinceEpoch();
    row->setInfo(again);
    EXPECT_EQ(text("lblName"), "新的标题");
    EXPECT_EQ(text("lblSize"), "11.00 MB/20.00 MB");
    EXPECT_EQ(text("lblSpeed"), "512.00 KB/S");
    EXPECT_EQ(child<QProgressBar>("pb")->value(), 50);

    // A start in the future (the clock was set back): no time has passed yet either.
    DownloadInfo future = again;
    future.received = 7 * MiB;
    // A start an hour ahead gives a negative elapsed time, which is treated like zero: only the
    // size (5 + 7 = 12 MB) moves.
    future.startSec = QDateTime::currentSecsSinceEpoch() + 3600;
    row->setInfo(future);
    EXPECT_EQ(text("lblSize"), "12.00 MB/20.00 MB");
    EXPECT_EQ(text("lblLossTime"), "00:00:10");
    EXPECT_EQ(text("lblSpeed"), "512.00 KB/S");
    EXPECT_EQ(child<QProgressBar>("pb")->value(), 50);

    // No total yet, well after the start: nothing is divided by it, the last figures stay.
    DownloadInfo noTotal = again;
    // With a zero total, 30 seconds elapsed still leave time, speed and progress as they were; the
    // size shows 5 + 9 = 14 MB against "0.00 B" and stays visible.
    noTotal.totalSize = 0;
    noTotal.received = 9 * MiB;
    noTotal.startSec = QDateTime::currentSecsSinceEpoch() - 30;
    row->setInfo(noTotal);
    EXPECT_EQ(text("lblSize"), "14.00 MB/0.00 B");
    EXPECT_EQ(text("lblLossTime"), "00:00:10");
    EXPECT_EQ(text("lblSpeed"), "512.00 KB/S");
    EXPECT_EQ(child<QProgressBar>("pb")->value(), 50);
    EXPECT_TRUE(child<QLabel>("lblSize")->isVisible());
}

TEST_F(DownloadWidgetTest, EachStatusHasItsTextAndButtons)
{
    // One row per status: the expected lblSpeed text, the pause button's text (or nullptr when
    // hidden) and enabled state, and whether btnRun shows.
    struct Case
    {
        int32_t status;
        int32_t itemType;
        const char *speed;
        const char *pause; // nullptr: hidden
        bool pauseEnabled;
        bool run;
    } cases[] = {
        {IDLE, ITEM_GAME, "就绪", "暂停", true, false},
        {READY, ITEM_GAME, "准备下载", "暂停", true, false},
        {PAUSE, ITEM_GAME, "已暂停", "恢复", true, false},
        {UNZIPING, ITEM_GAME, "解压中", "恢复", false, false},
        {FAILED, ITEM_GAME, "磁盘已满", "重试", true, false},
        {FINISHED, ITEM_GAME, "下载成功", nullptr, false, true},
        {FINISHED, ITEM_EMULATOR, "下载成功", nullptr, false, false},
        {REMOVED, ITEM_MODULE, "已删除", "重试", false, false},
    };
    for (const Case &c : cases) {
        DownloadInfo i = info(c.status, c.itemType);
        // The reason appears in lblSpeed only for FAILED; other statuses show their fixed text.
        i.reason = L"磁盘已满";
        // A nonzero total keeps the size label shown; the last check below leaves it unset to see
        // the label and the time hidden.
        i.totalSize = 100;
        row->setInfo(i);
        EXPECT_EQ(text("lblSpeed").toStdString(), c.speed) << c.status;
        EXPECT_EQ(button("btnRun")->isVisible(), c.run) << c.status;
        EXPECT_EQ(button("btnPause")->isVisible(), c.pause != nullptr) << c.status;
        if (c.pause) {
            EXPECT_EQ(button("btnPause")->text().toStdString(), c.pause) << c.status;
        }
        EXPECT_EQ(button("btnPause")->isEnabled(), c.pauseEnabled) << c.status;
    }
    // A finished row fills the bar and clears the elapsed time.
    DownloadInfo finished = info(FINISHED);
    finished.totalSize = 100;
    row->setInfo(finished);
    EXPECT_EQ(child<QProgressBar>("pb")->value(), 100);
    EXPECT_EQ(text("lblLossTime"), "");
    DownloadInfo noTotal = info(PAUSE);
    row->setInfo(noTotal);
    EXPECT_FALSE(child<QLabel>("lblSize")->isVisible());
    EXPECT_FALSE(child<QLabel>("lblLossTime")->isVisible());
}

TEST_F(DownloadWidgetTest, AFinishedRowShowsItsTaskWholeAndNoPauseButton)
{
    // The last announcements of a game task speak of its emulator, fetched last.
    for (const int32_t itemType : {ITEM_GAME, ITEM_EMULATOR}) {
        DownloadInfo running = info(DOWNLOADING, itemType);
        running.title = L"像素忍者 - mgba.zip";
        running.name = L"像素忍者";
        running.received = 3 * MiB;
        running.totalSize = 8 * MiB;
        running.startSec = QDateTime::currentSecsSinceEpoch() - 4;
        row->setInfo(running);
        EXPECT_EQ(text("lblName"), "像素忍者 - mgba.zip");
        EXPECT_EQ(button("btnPause")->text(), "暂停");

        DownloadInfo finished = running;
        finished.status = FINISHED;
        finished.received = 0; // the placed files count no more
        row->setInfo(finished);
        EXPECT_EQ(text("lblName"), "像素忍者") << itemType;
        EXPECT_EQ(text("lblSize"), "8.00 MB/8.00 MB") << itemType;
        EXPECT_EQ(text("lblSpeed"), "下载成功") << itemType;
        EXPECT_FALSE(button("btnPause")->isVisible()) << "a finished row has nothing to pause, " << itemType;
        // Only a finished game can be run; a finished emulator row hides btnRun.
        EXPECT_EQ(button("btnRun")->isVisible(), itemType == ITEM_GAME);
        EXPECT_EQ(row->info().status, FINISHED);
    }
}

TEST_F(DownloadWidgetTest, RunLaunchesAGameOfTheLibraryOnly)
{
    row->setInfo(info(FINISHED));
    // Drains toasts left from earlier steps so the comparison sees only the click's toasts.
    toasts();
    QTest::mouseClick(button("btnRun"), Qt::LeftButton);
    EXPECT_TRUE(launchCalls.empty());
    EXPECT_EQ(toasts(), std::vector<std::string>{"不存在该游戏"});
    // With the game now in the library, the same click launches it by its name instead of
    // toasting.
    EXPECT_TRUE(DbUtil::replace(libraryGame(1000001, "魂斗罗", 1, 125, romFile("FC/1000001"), 1)).ok());
    QTest::mouseClick(button("btnRun"), Qt::LeftButton);
    ASSERT_EQ(launchCalls.size(), 1u);
    EXPECT_EQ(launchCalls[0].name, "魂斗罗");
}

TEST_F(DownloadWidgetTest, TheLibraryRemovingItsGameMarksTheRowAndRecord)
{
    DownloadInfo i = info(PAUSE);
    row->setInfo(i);
    db::DownloadTask record;
    record.id = 12;
    record.status = PAUSE;
    record.item_type = ITEM_GAME;
    record.tid = 1000001;
    EXPECT_TRUE(DbUtil::replace(record).ok());

    // A removal of another game id leaves the row as it was.
    emit SignalMgr::instance()->gameRemoved(1000002);
    EXPECT_EQ(text("lblSpeed"), "已暂停");
    emit SignalMgr::instance()->emulatorRemoved(1000001);
    EXPECT_EQ(text("lblSpeed"), "已暂停") << "an emulator of the same id is another thing";
    emit SignalMgr::instance()->gameRemoved(1000001);
    EXPECT_EQ(text("lblSpeed"), "已删除");
    EXPECT_EQ(row->info().status, REMOVED);
    // The removal also rewrites the stored task record, not just the row's copy.
    ASSERT_TRUE(DbUtil::getById(12, record).found());
    EXPECT_EQ(record.status, REMOVED);
}

TEST_F(DownloadWidgetTest, ResumingATaskNoLongerQueuedIsRefused)
{
    for (int32_t type : {ITEM_GAME, ITEM_EMULATOR}) {
        DownloadInfo gone = info(PAUSE, type);
        // Task 9999 was never appended to the manager, so resuming finds no task and must not
        // request an address.
        gone.taskId = 9999;
        row->setInfo(gone);
        toasts();
        QTest::mouseClick(button("btnPause"), Qt::LeftButton);
        EXPECT_EQ(toasts(), std::vector<std::string>{"下载任务已不存在，请重新获取"}) << type;
        EXPECT_EQ(service.count(endpoint::downFile), 0u);
    }
}

// A task restored from its record knows no address: resuming it asks for one, and when none
// comes the task is left paused, without an address, with the reason shown.
TEST_F(DownloadWidgetTest, ResumingARestoredGameIsRefusedWhenNoAddressComes)
{
    // A result of 0 makes the address request fail, and its msg becomes the toast.
    Fault refused;
    refused.result = 0;
    refused.msg = "资源已下架";
    // The request succeeds but every address field is blank, so no usable address comes.
    Fault empty;
    empty.patch = {{"filelist", nlohmann::json::array({""})}, {"fileurl", ""},
                   {"filelist2", nlohmann::json::array()}, {"fileurl2", ""}};
    const struct
    {
        const char *name;
        Fault fault;
        const char *toast;
    } cases[] = {
        {"the address request fails", refused, "资源已下架"},
        {"the sources carry no usable address", empty, "获取下载地址失败"},
    };
    // Each case uses its own game id, moved on at the end of the loop, so records from one case
    // never meet the next.
    int64_t gameId = 1000031;
    // The service's downFile count is not reset between cases, so the expected count grows by one
    // per case.
    std::size_t asked = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.setFault(endpoint::downFile, c.fault);
        db::Game game = libraryGame(gameId, "魂斗罗", 1, 125, romFile("FC/" + std::to_string(gameId)), 0);
        game.installed = false;
        ASSERT_TRUE(DbUtil::replace(game).ok());
        db::DownloadTask record;
        record.id = DownloadMgr::takeNextTaskId();
        record.name = L"魂斗罗";
        record.status = PAUSE;
        record.item_type = ITEM_GAME;
        record.tid = gameId;
        // Starting from a missing result, read.ok() proves createTaskFromDb itself reported
        // success.
        db::Result read = db::Result::ofMissing();
        const DownloadTaskPtr task = DownloadMgr::createTaskFromDb(record, read);
        ASSERT_TRUE(read.ok()) << read.describe();
        ASSERT_EQ(task->items.size(), 1u);
        // Appending queues the task, so, unlike the previous test, the resume reaches the address
        // request.
        DownloadMgr::appendTasks({task});

        DownloadInfo paused = info(PAUSE);
        paused.taskId = record.id;
        paused.targetId = static_cast<int32_t>(gameId);
        row->setInfo(paused);
        toasts();
        // The row shows PAUSE, so this click asks to resume the queued task.
        QTest::mouseClick(button("btnPause"), Qt::LeftButton);
        EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
        EXPECT_EQ(service.count(endpoint::downFile), ++asked);
        {
            // The task's status and items are read under the manager's mutex, the lock the manager
            // holds around its tasks.
            std::lock_guard lock(DownloadMgr::instance()->mutex);
            EXPECT_EQ(task->status, PAUSE);
            EXPECT_TRUE(task->items.front()->urls.empty());
        }
        // Removing the task leaves no queued task from this case for the next one to find.
        DownloadMgr::remove(static_cast<int32_t>(record.id));
        ++gameId;
    }
}
