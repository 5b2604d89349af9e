// The download records' store on a real library file: pages of ten, largest id first, with the
// records whose write the library refused listed as kept, and written once the library takes
// them again; a deletion the library refused is answered as failed and leaves the record listed.
#include "support/LibraryReads.h"
#include "DownloadTestEnv.h"

#include "db/DbUtil.h"
#include "db/Session.h"
#include "download/DownloadRecords.h"
#include "download/TaskStatus.h"

#include <gtest/gtest.h>

using namespace tenrik::test;

namespace {

class DownloadRecordsTest : public DownloadTest
{
protected:
    void TearDown() override
    {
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
