// The download page against a library file the player's machine left unfit, each action in each
// state: the file read-only, the pages of one table overwritten (the games', the emulators', the
// download records' in turn), and the file held by another program. Every case starts from a
// home with one game got (its row, files and emulator installed, its download finished) and one
// download paused, with the real page, rows and queue. The player is told what the file met and
// its path; no success is claimed for what did not happen; a download whose game could not be
// read is neither shown removed nor queued half-built; the page keeps what the file keeps; and
// the file's bytes stay as they were.
#include "LibraryCases.h"
#include "ModalDriver.h"
#include "PageEnv.h"
#include "QueueProbe.h"

#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/DownloadRecords.h"
#include "download/TaskStatus.h"
#include "support/LibraryState.h"
#include "support/LockedFile.h"
#include "support/StallMeter.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"
#include "ui/widgets/QtPagination.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tenrik::test;

namespace {

// The states of the library file are kLibraryCases, the pages' own. A file whose records can be
// read is so from the program's start (the start's check ran on it); one whose records cannot
// becomes so while the page is open: a page opened on it lists no row to act on.
bool fromTheStart(const LibraryCase &c)
{
    return c.reads("DownloadTask");
}

constexpr int64_t kGotGame = 1000001;
constexpr int64_t kPausedGame = 1000002;
constexpr int64_t kGotTask = 1;
constexpr int64_t kPausedTask = 2;

using Rows = std::map<int64_t, std::string>;    // task id -> what the row says of it
using Queue = std::map<int64_t, int32_t>;       // task id -> queued status
using Said = std::vector<std::string>;

class DownloadLibraryFaultsTest : public PageTest, public ::testing::WithParamInterface<LibraryCase>
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        m_library = m_tmp.file("home/app/tenrik.db");
        std::filesystem::create_directories(m_tmp.file("home/app"));
        DbUtil::initStorage(StrUtil::utf8ToWide(m_library));
        ASSERT_TRUE(DbUtil::init());
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(100));
        // A queue of this program start alone: the restore fills it.
        m_firstQueue = DownloadMgr::instance();
        DownloadMgr::setInstance(&m_queue);
        m_queue.nextTaskId = 100;
    }
    void TearDown() override
    {
        leaveCondition();
        page.reset();
        removeEveryTask();
        m_queue.requestStop();
        EXPECT_TRUE(m_queue.waitForWorker(10000));
        DownloadMgr::setInstance(m_firstQueue);
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
        DbUtil::initStorage(guitest::home().wfile("app/tenrik.db"));
        PageTest::TearDown();
    }

    // One game got (row, file and emulator installed, its download finished) and one download
    // paused halfway; `filler` more finished records before them make a second page.
    void makeHome(int filler = 0)
    {
        db::Emulator emulator;
        emulator.id = 55;
        emulator.name = "Nestopia";
        emulator.emu_type = 125;
        emulator.installed = true;
        ASSERT_TRUE(DbUtil::replace(emulator).ok());
        const std::string folder = romFile("FC/" + std::to_string(kGotGame));
        writeBytes(folder + "/game.nes", "rom");
        ASSERT_TRUE(DbUtil::replace(libraryGame(kGotGame, "魂斗罗", 1, 125, folder, 1)).ok());
        db::Game paused = libraryGame(kPausedGame, "赤色要塞", 1, 125, romFile("FC/" + std::to_string(kPausedGame)), 2);
        paused.installed = false;
        paused.filenames.clear();
        ASSERT_TRUE(DbUtil::replace(paused).ok());
        ASSERT_TRUE(DbUtil::replace(record(kGotTask, FINISHED, kGotGame, 1000)).ok());
        ASSERT_TRUE(DbUtil::replace(record(kPausedTask, PAUSE, kPausedGame, 400)).ok());
        for (int64_t id = 3; id < 3 + filler; ++id) {
            db::DownloadTask module = record(id, FINISHED, 0, 1000);
            module.item_type = ITEM_MODULE;
            module.tid = 9;
            ASSERT_TRUE(DbUtil::replace(module).ok());
        }
    }
    static db::DownloadTask record(int64_t id, int32_t status, int64_t gameId, int64_t done)
    {
        db::DownloadTask r;
        r.id = id;
        r.name = L"任务" + std::to_wstring(id);
        r.status = status;
        r.item_type = ITEM_GAME;
        r.tid = static_cast<int32_t>(gameId);
        r.total_size = 1000;
        r.downloaded_size = done;
        return r;
    }

    // Puts the file into the case's state; empty when done, else why this machine refuses it
    // (the case skips). The file's bytes are taken then.
    std::string enterCondition()
    {
        const LibraryCase &c = GetParam();
        switch (c.kind) {
        case LibraryCase::Kind::ReadOnly:
            m_locked = std::make_unique<LockedFile>(m_library);
            if (!m_locked->refused().empty())
                return m_locked->refused();
            break;
        case LibraryCase::Kind::Held:
            // Work off the window's thread waits the hold out longer than the window may stop
            // answering; the window's own calls must not.
            DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(1000));
            m_held = std::make_unique<HeldLibrary>(m_library);
            EXPECT_EQ(m_held->refused(), "");
            m_stalls.start();
            break;
        case LibraryCase::Kind::Damaged:
            EXPECT_EQ(damageTable(m_library, c.table), "");
            break;
        }
        m_bytes = readBytes(m_library);
        return {};
    }
    // The program starts on the file as it is: the start's check judges it.
    void start()
    {
        DbUtil::initStorage(StrUtil::utf8ToWide(m_library));
        (void)DbUtil::checkFile();
    }
    void openPage()
    {
        page = std::make_unique<DownloadMgrWidget>();
        page->resize(900, 1400);
        page->show();
        page->initIfNeed();
    }
    // The page opened on the file in the case's state, from the start or put into it later;
    // empty when so, else why the case skips.
    std::string openInCondition()
    {
        if (fromTheStart(GetParam())) {
            if (std::string why = enterCondition(); !why.empty())
                return why;
            start();
            openPage();
        } else {
            start();
            openPage();
            if (std::string why = enterCondition(); !why.empty())
                return why;
        }
        toasts();
        return {};
    }
    void leaveCondition()
    {
        if (m_held) {
            EXPECT_LT(m_stalls.stop(), 500) << "the window did not answer while another program held the library";
        }
        m_locked.reset();
        m_held.reset();
    }

    std::string failed(const std::string &action) const { return told(GetParam(), action, m_library); }
    Said said()
    {
        QCoreApplication::processEvents();
        return toasts();
    }
    DownloadWidget *row(int64_t taskId) const
    {
        for (int i = 0; i < page->rowCount(); ++i)
            if (page->rowAt(i) && page->rowAt(i)->info().taskId == taskId)
                return page->rowAt(i);
        return nullptr;
    }
    Rows rows() const
    {
        Rows shown;
        for (int i = 0; i < page->rowCount(); ++i)
            shown[page->rowAt(i)->info().taskId] = page->rowAt(i)->findChild<QLabel *>("lblSpeed")->text().toStdString();
        return shown;
    }
    static QPushButton *button(DownloadWidget *row, const char *name)
    {
        return row->findChild<QPushButton *>(QLatin1String(name));
    }
    QPushButton *header(const char *name) const { return page->findChild<QPushButton *>(QLatin1String(name)); }
    static Queue queue()
    {
        Queue statuses;
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        for (const auto &task : DownloadMgr::instance()->tasks)
            statuses[task->id] = task->status;
        return statuses;
    }
    // The file as it was when the state began, and its records as the home has them.
    void expectFileKept()
    {
        EXPECT_EQ(readBytes(m_library), m_bytes) << "the library file changed";
        if (!GetParam().reads("DownloadTask"))
            return; // the bytes say it all: the records cannot be read
        std::vector<db::DownloadTask> records;
        ASSERT_TRUE(DbUtil::getAll(records).found());
        std::map<int64_t, std::pair<int32_t, int64_t>> stored;
        for (const db::DownloadTask &r : records)
            stored[r.id] = {r.status, r.downloaded_size};
        EXPECT_EQ(stored[kGotTask], std::make_pair(int32_t{FINISHED}, int64_t{1000}));
        EXPECT_EQ(stored[kPausedTask], std::make_pair(int32_t{PAUSE}, int64_t{400}));
    }

    std::unique_ptr<DownloadMgrWidget> page;
    std::string m_library;
    std::string m_bytes;
    std::unique_ptr<LockedFile> m_locked;
    std::unique_ptr<HeldLibrary> m_held;
    StallMeter m_stalls;
    DownloadMgr m_queue;
    DownloadMgr *m_firstQueue = nullptr;
};

const Rows kHomeRows{{kGotTask, "下载成功"}, {kPausedTask, "已暂停"}};

} // namespace

// The first opening in each state. A download whose game or emulator could not be read keeps
// its record and shows as stored (the finished one finished, never "已删除"), is not queued,
// and its resume says why; the player is told once that those were not read. Records that
// cannot be read at all are told, not shown as no downloads, and not said cleared by 清空; the
// next opening tries again.
TEST_P(DownloadLibraryFaultsTest, TheFirstOpeningRestoresWhatCanBeReadAndTellsTheRest)
{
    makeHome();
    if (const std::string why = enterCondition(); !why.empty())
        GTEST_SKIP() << why;
    start();
    toasts();
    openPage();
    const LibraryCase &c = GetParam();
    const std::string loadFailed = failed("加载下载记录失败");
    // The records were read and are listed; the rows of some of their tasks were not.
    const std::string targetsFailed = failed("部分下载的游戏或模拟器读取失败");
    struct Expected
    {
        Said said;
        Rows rows;
        Queue queue;
    };
    const std::map<std::string, Expected> expected{
        {"ReadOnly", {{}, kHomeRows, {{kGotTask, FINISHED}, {kPausedTask, PAUSE}}}},
        {"GameDamaged", {{targetsFailed}, kHomeRows, {}}},
        {"EmulatorDamaged", {{targetsFailed}, kHomeRows, {{kGotTask, FINISHED}}}},
        {"DownloadTaskDamaged", {{loadFailed}, {}, {}}},
        {"Held", {{loadFailed}, {}, {}}},
    };
    const Expected &e = expected.at(c.name);
    EXPECT_EQ(said(), e.said);
    EXPECT_EQ(rows(), e.rows);
    EXPECT_EQ(queue(), e.queue);
    if (DownloadWidget *got = row(kGotTask)) {
        EXPECT_TRUE(button(got, "btnRun")->isVisible()) << "the game got can be run";
    }

    // The paused download not queued: its resume says what the file met, and queues nothing.
    if (row(kPausedTask) && !e.queue.count(kPausedTask)) {
        QPushButton *resume = button(row(kPausedTask), "btnPause");
        EXPECT_EQ(resume->text(), "恢复");
        QTest::mouseClick(resume, Qt::LeftButton);
        EXPECT_EQ(said(), Said{failed("恢复失败")});
        EXPECT_EQ(queue(), e.queue);
        EXPECT_EQ(rows(), e.rows);
    }

    if (e.rows.empty()) {
        // 清空 over the list the file could not give: told, nothing asked, nothing changed.
        auto asked = onModal([](QDialog *d) { d->reject(); }, 300);
        header("btnClear")->click();
        EXPECT_EQ(said(), Said{failed("清空失败")});
        EXPECT_FALSE(*asked) << "nothing to confirm";
        EXPECT_EQ(rows(), e.rows);

        // Records not read are tried again at the next opening: told again while the file is so.
        page->initIfNeed();
        EXPECT_EQ(said(), Said{loadFailed});
        EXPECT_EQ(queue(), Queue{});
    }
    expectFileKept();

    // Once the other program let the file go, the next opening restores the records.
    if (c.kind == LibraryCase::Kind::Held) {
        leaveCondition();
        page->initIfNeed();
        EXPECT_EQ(said(), Said{});
        EXPECT_EQ(rows(), kHomeRows);
        EXPECT_EQ(queue(), (Queue{{kGotTask, FINISHED}, {kPausedTask, PAUSE}}));
        EXPECT_EQ(readBytes(m_library), m_bytes) << "records already as restored are not written";
    }
}

// A row's 删除, the header's 删除 over every row and 清空: each refused deletion is told with
// what the file met, the rows stay as the file keeps them, and so do their queued tasks.
TEST_P(DownloadLibraryFaultsTest, DeletionsTheFileRefusesAreToldAndKeepRowsAndTasks)
{
    makeHome();
    if (const std::string why = openInCondition(); !why.empty())
        GTEST_SKIP() << why;
    const Queue queued = queue();
    ASSERT_EQ(rows(), kHomeRows);

    QTest::mouseClick(button(row(kGotTask), "btnRemove"), Qt::LeftButton);
    EXPECT_EQ(said(), Said{failed("删除失败")}) << "a row's 删除";
    EXPECT_EQ(rows(), kHomeRows);
    EXPECT_EQ(queue(), queued);

    page->findChild<QCheckBox *>("chkAll")->click();
    ASSERT_TRUE(row(kGotTask)->isChecked());
    header("btnRemove")->click();
    EXPECT_EQ(said(), Said{failed("删除失败")}) << "the header's 删除";
    EXPECT_EQ(rows(), kHomeRows);
    EXPECT_EQ(queue(), queued);

    auto ok = onModalAccept();
    header("btnClear")->click();
    EXPECT_TRUE(*ok);
    EXPECT_EQ(said(), Said{failed("清空失败")}) << "清空";
    EXPECT_EQ(rows(), kHomeRows);
    EXPECT_EQ(queue(), queued);
    expectFileKept();
}

// A row's 运行: a game the file cannot read is not called missing, it is said what the file
// met; a game read is launched.
TEST_P(DownloadLibraryFaultsTest, RunLaunchesTheGameReadAndTellsAGameNotRead)
{
    makeHome();
    if (const std::string why = openInCondition(); !why.empty())
        GTEST_SKIP() << why;
    QTest::mouseClick(button(row(kGotTask), "btnRun"), Qt::LeftButton);
    if (!GetParam().reads("Game")) {
        EXPECT_EQ(said(), Said{failed("启动失败")});
        EXPECT_TRUE(launchCalls.empty());
    } else {
        EXPECT_EQ(said(), Said{});
        ASSERT_EQ(launchCalls.size(), 1u);
        EXPECT_EQ(launchCalls[0].id, kGotGame);
    }
    EXPECT_EQ(rows(), kHomeRows);
    expectFileKept();
}

// Turning to the second page: where the records cannot be read the player is told, and the rows
// and page number shown stay (not an empty list); once the file reads again the same click
// shows the page.
TEST_P(DownloadLibraryFaultsTest, APageThatCannotBeReadIsToldAndTheShownOneStays)
{
    makeHome(10);
    if (const std::string why = openInCondition(); !why.empty())
        GTEST_SKIP() << why;
    auto *pager = page->findChild<QtPagination *>("pagination");
    ASSERT_EQ(pager->pages(), 2);
    ASSERT_EQ(page->rowCount(), 10);
    const Rows first = rows();
    auto turnTo = [&](int number) {
        for (QToolButton *b : pager->pageButtons())
            if (b->text() == QString::number(number))
                return QTest::mouseClick(b, Qt::LeftButton);
        ADD_FAILURE() << "no button for page " << number;
    };
    turnTo(2);
    if (!GetParam().reads("DownloadTask")) {
        EXPECT_EQ(said(), Said{failed("加载下载记录失败")});
        EXPECT_EQ(rows(), first);
        EXPECT_EQ(pager->current, 1);
        EXPECT_EQ(pager->pages(), 2);
    } else {
        EXPECT_EQ(said(), Said{});
        EXPECT_EQ(rows(), kHomeRows);
        EXPECT_EQ(pager->current, 2);
    }
    expectFileKept();

    if (GetParam().kind == LibraryCase::Kind::Held) {
        leaveCondition();
        turnTo(2);
        ASSERT_TRUE(waitUntil([&] { return rows() == kHomeRows; }));
        EXPECT_EQ(said(), Said{});
    }
}

INSTANTIATE_TEST_SUITE_P(States, DownloadLibraryFaultsTest, ::testing::ValuesIn(kLibraryCases), libraryCaseName);
