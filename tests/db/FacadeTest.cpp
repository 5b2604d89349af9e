// DbUtil operations on real files: results, outputs left alone on a miss, and the log lines.
#include <gtest/gtest.h>

#include "support/LibraryReads.h"
#include "DbTestEnv.h"
#include "app/TkUtil.h"
#include "db/DbUtil.h"

#include <algorithm>

using tenrik::test::DbTest;
using Lines = std::vector<std::string>;

namespace {

// Builds a Game with every column filled, so a round trip shows any field that is lost. The name
// and the second filename hold Chinese text, and the second filename has backslashes, which tests
// UTF-8 and escaping. type follows the id: game(7).type is 2 and game(1000001).type is 1.
// update_time adds the id so that rows differ.
db::Game game(int64_t id, bool installed = true)
{
    db::Game g;
    g.id = id;
    g.name = "游戏 " + std::to_string(id);
    g.size = "12.50";
    g.icon = "/icon/" + std::to_string(id) + ".png";
    g.save_menu = "/home/u/Games/FC/" + std::to_string(id);
    g.filenames = {"rom.nes", "C:\\x\\光盘.cue"};
    g.emu_type = 125;
    g.type = id < 1000000 ? 2 : 1;
    g.update_time = 1700000000 + id;
    g.installed = installed;
    g.lang = 1;
    return g;
}

// Builds a DownloadTask whose wide strings hold Chinese text. total_size is 5<<32 = 21474836480,
// which needs more than 32 bits, so a column cut to 32 bits would show. For task(9),
// downloaded_size is 900 and tid is 1000009.
db::DownloadTask task(int64_t id)
{
    db::DownloadTask t;
    t.id = id;
    t.name = L"下载任务 " + std::to_wstring(id);
    t.downloaded_size = id * 100;
    t.total_size = int64_t{5} << 32;
    t.status = 4;
    t.ico = L"https://img.example/图标.png";
    t.item_type = 1;
    t.tid = static_cast<int32_t>(1000000 + id);
    return t;
}

// Builds an Emulator with every field set. key_configs is JSON text with a null inside, and
// dependencies is a one-element list. The caller picks emuType so that several emulators can share
// one platform.
db::Emulator emulator(int64_t id, int64_t emuType)
{
    db::Emulator e;
    e.id = id;
    e.name = "emu" + std::to_string(id);
    e.version = "1.0";
    e.download_url = "http://dl.example/e.7z";
    e.update_time = "2024-05-01";
    e.desc = "描述";
    e.installed = true;
    e.emu_type = emuType;
    e.bit = 64;
    e.executes = {"emu.exe"};
    e.execute_param = "-f";
    e.config_type = 2;
    e.key_configs = R"([{"defaultsource":null,"source":"a","target":"b"}])";
    e.set_configs = "[]";
    e.dependencies = {"3|4"};
    return e;
}

// Each test starts on the fresh file from DbTest after a successful DbUtil::init(). TearDown fails
// the test on any logged error unless the test cleared expectNoErrors.
class Facade : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(DbUtil::init());
        // Lines that init logged would otherwise count in every test's log expectations.
        clearLog();
    }
    void TearDown() override
    {
        if (expectNoErrors) {
            // gtest evaluates the streamed message only when the expectation fails, that is when
            // the list is not empty, so indexing [0] there has an element.
            EXPECT_TRUE(logLines("error").empty()) << logLines("error")[0];
        }
        DbTest::TearDown();
    }
    // Tests that provoke error lines on purpose set this to false before TearDown runs.
    bool expectNoErrors = true;
};

TEST_F(Facade, RowsRoundTripAndReplaceOverwritesEveryColumn)
{
    db::Game g = game(1000001);
    g.filename = "contra.zip";
    ASSERT_TRUE(DbUtil::replace(g).ok());
    db::Game back;
    ASSERT_TRUE(DbUtil::getById(g.id, back).found());
    g.filename.clear();  // no column: a record read back has it empty
    EXPECT_EQ(back, g);

    db::Game changed = game(1000001, false);
    changed.name = "changed";
    changed.filenames = {};
    ASSERT_TRUE(DbUtil::replace(changed).ok());
    // The value is one the stored row cannot give back, so the equality below shows that getById
    // replaces the whole record rather than merging into it.
    back.filename = "stale";
    ASSERT_TRUE(DbUtil::getById(changed.id, back).found());
    EXPECT_EQ(back, changed);
    // A second replace with the same id overwrote the row instead of adding one.
    EXPECT_EQ(scalar("SELECT count(*) FROM Game"), "1");

    const db::DownloadTask t = task(9);
    ASSERT_TRUE(DbUtil::replace(t).ok());
    db::DownloadTask tBack;
    ASSERT_TRUE(DbUtil::getById(9, tBack).found());
    EXPECT_EQ(tBack, t);
    // Wide text comes back whole, a NUL inside it (a name the service sent) included.
    db::DownloadTask odd = task(10);
    // The length argument keeps the embedded NUL. Two characters, the NUL and two more give 5, and
    // the BOM, 'a' and NUL below give 3.
    odd.name = std::wstring(L"合金\0装备", 5);
    odd.ico = std::wstring(L"\uFEFFa\0", 3);
    ASSERT_TRUE(DbUtil::replace(odd).ok());
    ASSERT_TRUE(DbUtil::getById(10, tBack).found());
    EXPECT_EQ(tBack, odd);

    const db::Emulator e = emulator(55, 125);
    ASSERT_TRUE(DbUtil::replace(e).ok());
    db::Emulator eBack;
    ASSERT_TRUE(DbUtil::getById(55, eBack).found());
    EXPECT_EQ(eBack, e);
}

TEST_F(Facade, ListColumnsAreCompactJsonText)
{
    db::Game g = game(5);
    const struct
    {
        std::vector<std::string> list;
        std::string stored;
    } cases[] = {
        {{}, "[]"},
        {{"a", "b"}, R"(["a","b"])"},
        {{"C:\\Games\\光盘 1.iso", "\"q\"\t"}, R"(["C:\\Games\\光盘 1.iso","\"q\"\t"])"},
    };
    // Every case rewrites row 5, so each stored value comes only from that case's list. The
    // expected text is compact: no spaces, backslashes doubled, and quotes and tabs escaped.
    // typeof shows it is stored as text, not as a blob.
    for (const auto &c : cases) {
        g.filenames = c.list;
        ASSERT_TRUE(DbUtil::replace(g).ok());
        EXPECT_EQ(scalar("SELECT filenames FROM Game WHERE id = 5"), c.stored);
        EXPECT_EQ(scalar("SELECT typeof(filenames) FROM Game WHERE id = 5"), "text");
        db::Game back;
        ASSERT_TRUE(DbUtil::getById(5, back).found());
        EXPECT_EQ(back.filenames, c.list);
    }
}

TEST_F(Facade, MissesLeaveOutputsAsTheyWere)
{
    db::Game g = game(77);
    const db::Game before = g;
    // A single-record miss leaves the output untouched, while the list reads below empty their
    // vectors on a miss.
    EXPECT_TRUE(DbUtil::getById(12345, g).missing());
    EXPECT_EQ(g, before);

    EXPECT_TRUE(DbUtil::remove<db::Game>(12345).ok());  // nothing to delete is no failure

    std::vector<db::Game> games{game(1)};
    EXPECT_TRUE(DbUtil::getAll(games).missing());
    EXPECT_TRUE(games.empty());

    std::vector<db::DownloadTask> tasks{task(1)};
    EXPECT_TRUE(DbUtil::queryPage(0, tasks).missing());
    EXPECT_TRUE(tasks.empty());
    // With both tables empty, the helpers report 0.
    EXPECT_EQ(tenrik::test::lastDownloadTaskId(), 0);
    EXPECT_EQ(tenrik::test::lastLocalGameId(), 0);
    EXPECT_TRUE(DbUtil::getInstalledGames(games).missing());

    db::Emulator e = emulator(1, 125);
    const db::Emulator eBefore = e;
    // Both lookups miss, but only getEmulatorByType logs a warning. The filtered log lines carry
    // the message without the "level|" prefix.
    EXPECT_TRUE(DbUtil::getEmulatorByEmuType(125, e).missing());
    EXPECT_TRUE(logLines("warning").empty());
    EXPECT_TRUE(DbUtil::getEmulatorByType(125, e).missing());
    EXPECT_EQ(e, eBefore);
    EXPECT_EQ(logLines("warning"), Lines{"not found emulator type 125 info."});
}

TEST_F(Facade, RemoveAndRemoveAll)
{
    for (int64_t id : {1, 2, 3})
        ASSERT_TRUE(DbUtil::replace(task(id)).ok());
    ASSERT_TRUE(DbUtil::replace(game(1)).ok());
    // Only id 2 goes, and the rows left come back as 1 then 3.
    EXPECT_TRUE(DbUtil::remove<db::DownloadTask>(2).ok());
    std::vector<db::DownloadTask> tasks;
    ASSERT_TRUE(DbUtil::getAll(tasks).found());
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].id, 1);
    EXPECT_EQ(tasks[1].id, 3);

    EXPECT_TRUE(DbUtil::removeAll<db::DownloadTask>().ok());
    EXPECT_TRUE(DbUtil::getAll(tasks).missing());
    std::vector<db::Game> games;
    // removeAll empties only its own table, so the Game row stored above stays.
    EXPECT_TRUE(DbUtil::getAll(games).found()) << "another table is not touched";
}

TEST_F(Facade, QueryPagesTenRecordsLargestIdFirst)
{
    for (int64_t id = 1; id <= 25; ++id)
        ASSERT_TRUE(DbUtil::replace(task(id * 3)).ok());  // ids 3 .. 75, stored out of page order
    auto ids = [](const std::vector<db::DownloadTask> &tasks) {
        std::vector<int64_t> out;
        for (const auto &t : tasks)
            out.push_back(t.id);
        return out;
    };
    std::vector<db::DownloadTask> page;
    ASSERT_TRUE(DbUtil::queryPage(0, page).found());
    EXPECT_EQ(ids(page), (std::vector<int64_t>{75, 72, 69, 66, 63, 60, 57, 54, 51, 48}));
    // A page holds whole records, not only ids.
    EXPECT_EQ(page[0], task(75));
    ASSERT_TRUE(DbUtil::queryPage(1, page).found());
    EXPECT_EQ(ids(page), (std::vector<int64_t>{45, 42, 39, 36, 33, 30, 27, 24, 21, 18}));
    ASSERT_TRUE(DbUtil::queryPage(2, page).found());
    EXPECT_EQ(ids(page), (std::vector<int64_t>{15, 12, 9, 6, 3}));
    EXPECT_TRUE(DbUtil::queryPage(3, page).missing());
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(tenrik::test::lastDownloadTaskId(), 75);
}

TEST_F(Facade, LocalGameLastIdLooksBelowTheCatalogueIds)
{
    // Ids from 1000000 up do not count as local. With only 1000000 and 2500000 stored the answer
    // is 0, after 7 and 1 it is 7, and 999999 is the largest id that counts.
    ASSERT_TRUE(DbUtil::replace(game(1000000)).ok());
    ASSERT_TRUE(DbUtil::replace(game(2500000)).ok());
    EXPECT_EQ(tenrik::test::lastLocalGameId(), 0);
    ASSERT_TRUE(DbUtil::replace(game(7)).ok());
    ASSERT_TRUE(DbUtil::replace(game(1)).ok());
    EXPECT_EQ(tenrik::test::lastLocalGameId(), 7);
    ASSERT_TRUE(DbUtil::replace(game(999999)).ok());
    EXPECT_EQ(tenrik::test::lastLocalGameId(), 999999);
}

TEST_F(Facade, InstalledGamesAndEmulatorsByPlatform)
{
    for (int64_t id : {1000003, 1000001, 1000002, 4})
        ASSERT_TRUE(DbUtil::replace(game(id, id != 1000002)).ok());
    std::vector<db::Game> games;
    ASSERT_TRUE(DbUtil::getInstalledGames(games).found());
    ASSERT_EQ(games.size(), 3u);
    for (const auto &g : games) {
        EXPECT_TRUE(g.installed);
        EXPECT_EQ(g, game(g.id));
    }

    ASSERT_TRUE(DbUtil::replace(emulator(12, 120)).ok());
    ASSERT_TRUE(DbUtil::replace(emulator(10, 125)).ok());
    ASSERT_TRUE(DbUtil::replace(emulator(11, 125)).ok());
    db::Emulator e;
    ASSERT_TRUE(DbUtil::getEmulatorByType(125, e).found());
    EXPECT_EQ(e.emu_type, 125);
    // Two emulators share type 125, and either may be returned.
    EXPECT_TRUE(e.id == 10 || e.id == 11);
    ASSERT_TRUE(DbUtil::getEmulatorByEmuType(120, e).found());
    EXPECT_EQ(e, emulator(12, 120));
    EXPECT_TRUE(logLines("warning").empty());
}

// "Which installed games lie in this folder": a range on the text, so a folder name with LIKE's
// wildcards, another case or a longer sibling name finds nothing it should not; stored "\"
// separators read as "/"; never more than asked for.
TEST_F(Facade, InstalledGameFoldersInAFolderAreFoundByTheirTextOnly)
{
    // The root holds '%' and '_', which are LIKE wildcards. The rows below must be matched by
    // their exact text, not by a pattern.
    const std::string root = "/g/My Games%_";
    const struct
    {
        std::string folder;
        bool installed;
        bool inside;
    } rows[] = {
        {root + "/FC/1000001", true, true},
        {root + "/LocalGame/FC/0000002", true, true},
        {"\\g\\My Games%_\\FC\\1000003", true, true},
        {root + "/FC/1000004", false, false},      // not installed
        {root, true, false},                      // the folder itself
        {root + "x/FC/1000006", true, false},     // a longer sibling name
        {root + "0/FC/1000007", true, false},     // '0' follows '/'
        {"/g/My Gamesxyz/FC/1000008", true, false}, // what "My Games%_/%" matches with LIKE
        {"/G/MY GAMES%_/FC/1000009", true, false},  // another case: another folder here
        {"/g/My Games/FC/1000010", true, false},
    };
    // Ids 1 to 10 follow the order of the rows.
    int64_t id = 1;
    std::vector<std::string> expected;
    for (const auto &r : rows) {
        db::Game g = game(id++, r.installed);
        g.save_menu = r.folder;
        ASSERT_TRUE(DbUtil::replace(g).ok());
        if (r.inside)
            expected.push_back(r.folder);
    }
    // Both lists are sorted because the order of the answer is not checked.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found;
    ASSERT_TRUE(DbUtil::getInstalledGameFoldersIn(root, 100, found).found());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    // Three folders match, so a limit of 2 returns exactly two.
    ASSERT_TRUE(DbUtil::getInstalledGameFoldersIn(root, 2, found).found());
    EXPECT_EQ(found.size(), 2u);
    // A miss also empties the vector left over from the call before.
    EXPECT_TRUE(DbUtil::getInstalledGameFoldersIn("/g/other", 100, found).missing());
    EXPECT_TRUE(found.empty());

    // Chinese names compare by their bytes as well.
    db::Game cn = game(100);
    cn.save_menu = "/g/游戏/GBA/1000100";
    ASSERT_TRUE(DbUtil::replace(cn).ok());
    cn = game(101);
    cn.save_menu = "/g/游戏机/GBA/1000101";
    ASSERT_TRUE(DbUtil::replace(cn).ok());
    // "/g/游戏机" starts with the same bytes as "/g/游戏", but the next character is not '/', so it
    // lies outside.
    ASSERT_TRUE(DbUtil::getInstalledGameFoldersIn("/g/游戏", 100, found).found());
    EXPECT_EQ(found, Lines{"/g/游戏/GBA/1000100"});
}

TEST_F(Facade, DamagedListValueHidesNoOtherRow)
{
    for (int64_t id : {1, 2, 3})
        ASSERT_TRUE(DbUtil::replace(game(id)).ok());
    // A list cut short after its first element.
    exec("UPDATE Game SET filenames = '[\"a\",' WHERE id = 2");
    // Stored as a blob instead of text: still a good list.
    exec(R"(UPDATE Game SET filenames = CAST('["z"]' AS BLOB) WHERE id = 3)");

    std::vector<db::Game> games;
    ASSERT_TRUE(DbUtil::getInstalledGames(games).found());
    ASSERT_EQ(games.size(), 3u);
    for (const auto &g : games) {
        // Id 1 reads whole. Id 3's blob still parses to ["z"], and id 2's damaged list reads as
        // empty while its other columns still read, as the name check below shows.
        if (g.id == 1)
            EXPECT_EQ(g, game(1));
        else if (g.id == 3)
            EXPECT_EQ(g.filenames, std::vector<std::string>{"z"});
        else
            EXPECT_TRUE(g.filenames.empty());
        EXPECT_EQ(g.name, game(g.id).name);
    }
    const Lines errors = logLines("error");
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 is a starts-with test: one error line, starting with the message and
    // json's parse error number.
    EXPECT_EQ(errors[0].rfind("db column filenames holds a damaged list, read as empty. what: "
                              "[json.exception.parse_error.101]", 0), 0u) << errors[0];
    expectNoErrors = false;

    // Values that are JSON but no list of strings count as damaged too.
    for (const char *bad : {"{\"a\":1}", "[1]", "\"x\"", "[\"a\"] x", "[\"a\"]//"}) {
        // A JSON object, a number list, a bare string, trailing text and a trailing comment are
        // each rejected. g starts as game(99), so its empty filenames show that getById wrote the
        // column.
        exec(std::string("UPDATE Game SET filenames = '") + bad + "' WHERE id = 2");
        db::Game g = game(99);
        ASSERT_TRUE(DbUtil::getById(2, g).found()) << bad;
        EXPECT_TRUE(g.filenames.empty()) << bad;
    }
}

// Every operation reports a failing database with its own line and a neutral result.
TEST_F(Facade, ErrorsAreLoggedWithTheOperationsLines)
{
    expectNoErrors = false;
    // With the tables gone, every operation below fails with "no such table".
    exec("DROP TABLE Game");
    exec("DROP TABLE DownloadTask");
    exec("DROP TABLE Emulator");
    const db::Game keptGame = game(3);
    db::Game g = keptGame;
    std::vector<db::Game> games{keptGame};
    std::vector<db::DownloadTask> tasks{task(1)};
    db::Emulator e = emulator(1, 1);
    const db::Emulator keptEmulator = e;

    // Every answer is a failure that names no damage (the tables are gone, not corrupt), a read
    // one of reading, a write one of writing: never "no such row", never done.
    int64_t lastTask = 99;
    int64_t lastLocal = 99;
    int64_t count = 99;
    std::vector<std::string> folders{"kept"};
    using db::Fault;
    // The braced initializers run in order, so the operations log in the same order as the
    // expected lines at the end.
    const struct
    {
        std::string call;
        db::Result answer;
        Fault fault;
    } answers[] = {
        {"replace", DbUtil::replace(game(1)), Fault::Unwritable},
        {"remove", DbUtil::remove<db::Game>(42), Fault::Unwritable},
        {"removeAll", DbUtil::removeAll<db::DownloadTask>(), Fault::Unwritable},
        {"getAll", DbUtil::getAll(games), Fault::Unreadable},
        {"getById", DbUtil::getById(42, g), Fault::Unreadable},
        {"getEmulatorByType", DbUtil::getEmulatorByType(125, e), Fault::Unreadable},
        {"getEmulatorByEmuType", DbUtil::getEmulatorByEmuType(126, e), Fault::Unreadable},
        {"queryPage", DbUtil::queryPage(0, tasks), Fault::Unreadable},
        {"getDownloadTaskLastId", DbUtil::getDownloadTaskLastId(lastTask), Fault::Unreadable},
        {"getLocalGameLastId", DbUtil::getLocalGameLastId(lastLocal), Fault::Unreadable},
        {"getInstalledGames", DbUtil::getInstalledGames(games), Fault::Unreadable},
        {"downloadTaskCount", DbUtil::downloadTaskCount(count), Fault::Unreadable},
        {"getInstalledGameFoldersIn", DbUtil::getInstalledGameFoldersIn("/games", 4, folders), Fault::Unreadable},
    };
    for (const auto &a : answers) {
        EXPECT_TRUE(a.answer.failed()) << a.call << ": " << a.answer.describe();
        EXPECT_EQ(a.answer.fault(), a.fault) << a.call << ": " << a.answer.describe();
    }
    // folders is emptied on failure, while the other outputs keep their sentinels and earlier
    // contents.
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(lastTask, 99);
    EXPECT_EQ(lastLocal, 99);
    EXPECT_EQ(count, 99);
    EXPECT_EQ(g, keptGame);
    EXPECT_EQ(e, keptEmulator);
    EXPECT_EQ(games, std::vector<db::Game>{keptGame});
    EXPECT_EQ(tasks, std::vector<db::DownloadTask>{task(1)});
    // The unfiltered lines carry "level|". remove and getById also name the id they were given.
    EXPECT_EQ(logLines(), (Lines{
        "error|db.replace error. what: no such table: Game",
        "error|db.remove error. id: 42, what: no such table: Game",
        "error|db.removeAll error. what: no such table: DownloadTask",
        "error|db.getAll error. what: no such table: Game",
        "error|db.getById error. id: 42, what: no such table: Game",
        "error|db.getEmulatorByType error. what: no such table: Emulator",
        "error|db.getEmulatorByEmuType error. what: no such table: Emulator",
        "error|db.queryPage error. what: no such table: DownloadTask",
        "error|db.getDownloadTaskLastId error. what: no such table: DownloadTask",
        "error|db.getLocalGameLastId error. what: no such table: Game",
        "error|db.getInstalledGames error. what: no such table: Game",
        "error|db.downloadTaskCount error. what: no such table: DownloadTask",
        "error|db.getInstalledGameFoldersIn error. what: no such table: Game",
    }));
}

TEST_F(Facade, UnwritableListIsNotStoredAndReplaceSaysSo)
{
    expectNoErrors = false;
    ASSERT_TRUE(DbUtil::replace(game(8)).ok());
    db::Game bad = game(8);
    bad.name = "new name";
    // These bytes cannot be turned into a JSON string, so writing the list throws json's
    // type_error 316.
    bad.filenames = {std::string("\xff\xfe", 2)};  // not UTF-8
    EXPECT_FALSE(DbUtil::replace(bad).ok());
    const Lines errors = logLines("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("db.replace error. what: [json.exception.type_error.316]", 0), 0u) << errors[0];
    db::Game back;
    // The failed replace changed nothing: the row still has game(8)'s name, not "new name".
    ASSERT_TRUE(DbUtil::getById(8, back).found());
    EXPECT_EQ(back, game(8));
}

TEST_F(Facade, FileComesFromTheApplicationFolderUnlessGiven)
{
    // An empty path and an empty appDir leave DbUtil with no file to use, so the replace fails
    // without creating one.
    DbUtil::initStorage({});
    const std::wstring savedAppDir = TkUtil::appDir;
    TkUtil::appDir.clear();
    EXPECT_FALSE(DbUtil::replace(game(1)).ok());  // no folder known yet: no stray file anywhere
    EXPECT_EQ(logLines("error"), Lines{"db.replace error. what: database path not set"});

    std::filesystem::create_directories(dir.path() / "应用");
    TkUtil::appDir = dir.wfile("应用");
    // init now derives the file from appDir, tenrik.db inside the Chinese-named folder, as the
    // check below shows.
    EXPECT_TRUE(DbUtil::init());
    EXPECT_TRUE(DbUtil::replace(game(1)).ok());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "应用" / "tenrik.db"));
    // appDir is restored for later tests. expectNoErrors is cleared because the failed replace
    // above logged an error.
    TkUtil::appDir = savedAppDir;
    expectNoErrors = false;
}

} // namespace
