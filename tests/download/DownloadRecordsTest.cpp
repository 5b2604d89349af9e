// The download records' store on a real library file: pages of ten, largest id first, with the
// records whose write the library refused listed as kept, told once, written once the library
// takes them again and tried a last time at the quit; a deletion the library refused is
// answered as failed and leaves the record listed; a status of a record the table could not
// read is kept, and one of a record deleted brings nothing back.
#include "support/LibraryReads.h"
#include "support/LibraryState.h"
#include "support/LogCapture.h"
#include "DownloadTestEnv.h"

#include "app/Reporter.h"
#include "db/DbUtil.h"
#include "db/Session.h"
#include "download/DownloadRecords.h"
#include "download/TaskStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace tenrik::test;

namespace {

class DownloadRecordsTest : public DownloadTest
{
protected:
    void TearDown() override
    {
        Reporter::setSink({});
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
        if (refusing)
            accept();
        EXPECT_TRUE(DownloadRecords::instance().clear().ok());
        DownloadTest::TearDown();
    }

    // Every write and deletion of a download record fails as on a full disk; reads go on.
    void refuse()
    {
        DbUtil::storage().write([](db::orm::Session &s) {
            s.exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON DownloadTask "
                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
            s.exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON DownloadTask "
                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        });
        refusing = true;
    }
    void accept()
    {
        DbUtil::storage().write([](db::orm::Session &s) {
            s.exec("DROP TRIGGER refuse_insert");
            s.exec("DROP TRIGGER refuse_delete");
        });
        refusing = false;
    }

    static db::DownloadTask record(int64_t id, const std::wstring &name = L"魂斗罗")
    {
        db::DownloadTask r;
        r.id = id;
        r.name = name;
        r.status = FINISHED;
        r.item_type = ITEM_GAME;
        r.tid = static_cast<int32_t>(1000000 + id);
        return r;
    }
    static std::vector<int64_t> ids(const std::vector<db::DownloadTask> &records)
    {
        std::vector<int64_t> out;
        for (const auto &r : records)
            out.push_back(r.id);
        return out;
    }

    bool refusing = false;
};

} // namespace

TEST_F(DownloadRecordsTest, PagesListKeptRecordsAsKeptAndTheLibraryTakesThemLater)
{
    DownloadRecords &records = DownloadRecords::instance();
    for (int64_t id = 25; id >= 1; --id)
        records.store(record(id));
    ASSERT_FALSE(records.hasKept());

    refuse();
    records.store(record(30, L"新的"));       // a new record
    records.store(record(12, L"改过的"));     // a changed one
    // A deletion refused is said so, and the record stays where it is.
    const db::Result dropped = records.drop(20);
    EXPECT_TRUE(dropped.failed()) << dropped.describe();
    EXPECT_EQ(dropped.fault(), db::Fault::Unwritable);
    ASSERT_TRUE(records.hasKept());

    const struct
    {
        int asked;
        int given;
        std::vector<int64_t> ids;
    } pages[] = {
        {0, 0, {30, 25, 24, 23, 22, 21, 20, 19, 18, 17}},
        {1, 1, {16, 15, 14, 13, 12, 11, 10, 9, 8, 7}},
        {2, 2, {6, 5, 4, 3, 2, 1}},
        {7, 2, {6, 5, 4, 3, 2, 1}},   // past the last: the last
        {-1, 0, {30, 25, 24, 23, 22, 21, 20, 19, 18, 17}},
    };
    auto check = [&](const char *when) {
        for (const auto &p : pages) {
            const DownloadRecords::Page page = records.page(p.asked);
            EXPECT_TRUE(page.read.ok()) << when;
            EXPECT_EQ(page.total, 26) << when << ", page " << p.asked;
            EXPECT_EQ(page.index, p.given) << when << ", page " << p.asked;
            EXPECT_EQ(ids(page.records), p.ids) << when << ", page " << p.asked;
        }
        const DownloadRecords::Page second = records.page(1);
        ASSERT_EQ(second.records.size(), 10u);
        EXPECT_EQ(second.records[4].name, L"改过的") << when;
        EXPECT_EQ(records.page(0).records.front().name, L"新的") << when;
        EXPECT_EQ(records.all().size(), 26u) << when;
    };
    check("refused");
    db::DownloadTask stored;
    EXPECT_TRUE(DbUtil::getById(30, stored).missing());
    EXPECT_TRUE(DbUtil::getById(20, stored).found());

    // The library takes writes again: the next try writes what was kept, and the pages stay.
    accept();
    records.retry();
    EXPECT_FALSE(records.hasKept());
    check("written");
    ASSERT_TRUE(DbUtil::getById(12, stored).found());
    EXPECT_EQ(stored.name, L"改过的");
    EXPECT_TRUE(DbUtil::getById(30, stored).found());
    EXPECT_EQ(tenrik::test::downloadTaskCount(), 26);
    // The player's delete, asked again, goes through now; one the library never had is done.
    EXPECT_TRUE(records.drop(20).ok());
    EXPECT_TRUE(records.drop(99).ok());
    EXPECT_TRUE(DbUtil::getById(20, stored).missing());
    EXPECT_EQ(records.page(0).total, 25);
}

TEST_F(DownloadRecordsTest, MarkingRemovedAndClearingReachKeptRecordsToo)
{
    DownloadRecords &records = DownloadRecords::instance();
    records.store(record(1));
    refuse();
    records.store(record(2));
    records.markRemoved(1);
    records.markRemoved(2);
    records.markRemoved(3); // none: nothing made up
    std::vector<db::DownloadTask> all = records.all();
    ASSERT_EQ(ids(all), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(all[0].status, REMOVED);
    EXPECT_EQ(all[1].status, REMOVED);

    // Clearing while refused: said so, and nothing is forgotten, kept or stored.
    const db::Result cleared = records.clear();
    EXPECT_TRUE(cleared.failed()) << cleared.describe();
    EXPECT_EQ(ids(records.all()), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(records.page(0).total, 2);
    accept();
    EXPECT_TRUE(records.clear().ok());
    records.store(record(4));
    EXPECT_EQ(ids(records.all()), std::vector<int64_t>{4});
    EXPECT_EQ(tenrik::test::downloadTaskCount(), 1);
}

TEST_F(DownloadRecordsTest, KeptRecordsAreToldOnceAndTriedAgainAtTheQuit)
{
    std::vector<std::string> reports;
    Reporter::setSink([&reports](Reporter::Kind, const QString &text, QObject *) { reports.push_back(text.toStdString()); });
    const std::string told = "下载记录保存失败：游戏库文件无法写入（" + tmp.file("tenrik.db") + "）";
    DownloadRecords &records = DownloadRecords::instance();
    records.store(record(1));
    refuse();
    records.store(record(1, L"改过的"));
    records.store(record(2));
    records.retry();
    EXPECT_EQ(reports, std::vector<std::string>{told}) << "once while records stay kept";

    // The quit, still refused: each record lost is logged.
    {
        LogCapture log;
        records.retryAtQuit();
        EXPECT_TRUE(log.contains("download record lost at quit. id 1, status 7")) << log.text();
        EXPECT_TRUE(log.contains("download record lost at quit. id 2, status 7")) << log.text();
    }
    EXPECT_EQ(reports.size(), 1u);
    // The quit, the library taking writes again: the records are written.
    accept();
    {
        LogCapture log;
        records.retryAtQuit();
        EXPECT_FALSE(log.contains("lost at quit")) << log.text();
    }
    EXPECT_FALSE(records.hasKept());
    db::DownloadTask stored;
    ASSERT_TRUE(DbUtil::getById(1, stored).found());
    EXPECT_EQ(stored.name, L"改过的");
    EXPECT_TRUE(DbUtil::getById(2, stored).found());

    // Refused again once all was written: told again.
    refuse();
    records.store(record(3));
    EXPECT_EQ(reports, (std::vector<std::string>{told, told}));
}

// A status arriving while the table cannot be read (another program holds the file) is of a
// record that may well be there: it is kept, listed, and written once the file is free. A
// status of a record deleted, read as gone, brings it not back, and still writes what is kept.
TEST_F(DownloadRecordsTest, AnUpdateWhileTheTableCannotBeReadIsKeptAndADeletedRecordStaysDeleted)
{
    DownloadRecords &records = DownloadRecords::instance();
    records.store(record(1));
    records.store(record(2));
    ASSERT_TRUE(records.drop(2).ok());
    db::DownloadTask paused = record(1, L"暂停的");
    paused.status = PAUSE;
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(100));
    {
        HeldLibrary held(tmp.file("tenrik.db"));
        ASSERT_EQ(held.refused(), "");
        db::DownloadTask unread;
        ASSERT_TRUE(DbUtil::getById(1, unread).failed()) << "the hold lets reads through";
        records.update(paused);
        EXPECT_TRUE(records.hasKept()) << "a record not read was taken for none";
        db::Result read = db::Result::ofDone();
        const std::vector<db::DownloadTask> listed = records.all(&read);
        EXPECT_TRUE(read.failed()) << read.describe();
        ASSERT_EQ(ids(listed), std::vector<int64_t>{1});
        EXPECT_EQ(listed[0].status, PAUSE);
    }

    records.update(record(2, L"删除后"));
    db::DownloadTask stored;
    EXPECT_TRUE(DbUtil::getById(2, stored).missing()) << "a deleted record came back";
    EXPECT_FALSE(records.hasKept()) << "the kept status was tried again";
    ASSERT_TRUE(DbUtil::getById(1, stored).found());
    EXPECT_EQ(stored.status, PAUSE);
    EXPECT_EQ(stored.name, L"暂停的");
}
