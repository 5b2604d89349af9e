// Schema synchronisation against real files: fresh files, files written by earlier versions of
// the program, and tables that drifted from the current shape.
#include <algorithm>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "DbTestEnv.h"
#include "db/DbUtil.h"

using tenrik::test::DbTest;
using Lines = std::vector<std::string>;

namespace {

// The table statements of files written by earlier versions of the program.
const char *kOriginalGame =
    "CREATE TABLE \"Game\" (\"id\" INTEGER PRIMARY KEY NOT NULL, \"name\" TEXT NOT NULL, \"size\" TEXT NOT NULL, "
    "\"icon\" TEXT NOT NULL, \"save_menu\" TEXT NOT NULL, \"filenames\" BLOB NOT NULL, \"emu_type\" INTEGER NOT NULL, "
    "\"type\" INTEGER NOT NULL, \"update_time\" INTEGER NOT NULL, \"installed\" INTEGER DEFAULT (1) NOT NULL, "
    "\"lang\" INTEGER NOT NULL)";
const char *kOriginalDownloadTask =
    "CREATE TABLE \"DownloadTask\" (\"id\" INTEGER PRIMARY KEY NOT NULL, \"name\" TEXT NOT NULL, "
    "\"downloaded_size\" INTEGER NOT NULL, \"total_size\" INTEGER NOT NULL, \"status\" INTEGER NOT NULL, "
    "\"ico\" TEXT NOT NULL, \"item_type\" INTEGER NOT NULL, \"tid\" INTEGER NOT NULL)";
const char *kOriginalEmulator =
    "CREATE TABLE \"Emulator\" (\"id\" INTEGER PRIMARY KEY NOT NULL, \"name\" TEXT NOT NULL, \"version\" TEXT NOT NULL, "
    "\"download_url\" TEXT NOT NULL, \"update_time\" TEXT NOT NULL, \"desc\" TEXT NOT NULL, \"installed\" INTEGER NOT NULL, "
    "\"emu_type\" INTEGER NOT NULL, \"bit\" INTEGER NOT NULL, \"executes\" BLOB NOT NULL, \"execute_param\" TEXT NOT NULL, "
    "\"config_type\" INTEGER NOT NULL, \"key_configs\" TEXT NOT NULL, \"set_configs\" TEXT NOT NULL, "
    "\"dependencies\" BLOB NOT NULL)";

const Lines kGameInfo = {
    "id|INTEGER|1||1", "name|TEXT|1||0", "size|TEXT|1||0", "icon|TEXT|1||0", "save_menu|TEXT|1||0",
    "filenames|BLOB|1||0", "emu_type|INTEGER|1||0", "type|INTEGER|1||0", "update_time|INTEGER|1||0",
    "installed|INTEGER|1|1|0", "lang|INTEGER|1||0",
};
const Lines kDownloadTaskInfo = {
    "id|INTEGER|1||1", "name|TEXT|1||0", "downloaded_size|INTEGER|1||0", "total_size|INTEGER|1||0",
    "status|INTEGER|1||0", "ico|TEXT|1||0", "item_type|INTEGER|1||0", "tid|INTEGER|1||0",
};
const Lines kEmulatorInfo = {
    "id|INTEGER|1||1", "name|TEXT|1||0", "version|TEXT|1||0", "download_url|TEXT|1||0",
    "update_time|TEXT|1||0", "desc|TEXT|1||0", "installed|INTEGER|1||0", "emu_type|INTEGER|1||0",
    "bit|INTEGER|1||0", "executes|BLOB|1||0", "execute_param|TEXT|1||0", "config_type|INTEGER|1||0",
    "key_configs|TEXT|1||0", "set_configs|TEXT|1||0", "dependencies|BLOB|1||0",
};

class Schema : public DbTest
{
protected:
    std::string schemaVersion() const { return scalar("PRAGMA schema_version"); }

    // Every row as "storage class:value" per column, by id.
    Lines dump(const std::string &table) const
    {
        auto db = raw();
        SQLite::Statement s(db, "SELECT * FROM \"" + table + "\" ORDER BY id");
        Lines rows;
        while (s.executeStep()) {
            std::string row;
            for (int i = 0; i < s.getColumnCount(); ++i) {
                const auto c = s.getColumn(i);
                row += std::to_string(c.getType()) + ":" + c.getString() + ";";
            }
            rows.push_back(row);
        }
        return rows;
    }

    // An added column comes last; every other way the columns keep their declared order.
    void expectCurrentSchema(bool anyOrder = false) const
    {
        auto info = [&](const std::string &table) {
            Lines columns = tableInfo(table);
            if (anyOrder)
                std::sort(columns.begin(), columns.end());
            return columns;
        };
        auto expected = [&](Lines columns) {
            if (anyOrder)
                std::sort(columns.begin(), columns.end());
            return columns;
        };
        EXPECT_EQ(info("Game"), expected(kGameInfo));
        EXPECT_EQ(info("DownloadTask"), expected(kDownloadTaskInfo));
        EXPECT_EQ(info("Emulator"), expected(kEmulatorInfo));
    }
};

TEST_F(Schema, FreshFileGetsTheThreeTablesAndASecondInitChangesNothing)
{
    ASSERT_TRUE(DbUtil::init());
    expectCurrentSchema();
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master"), "3");  // no index, trigger or view
    EXPECT_EQ(logLines("debug"), Lines{"db init"});
    EXPECT_TRUE(logLines("error").empty());

    const std::string version = schemaVersion();
    ASSERT_TRUE(DbUtil::init());
    EXPECT_EQ(schemaVersion(), version);
    expectCurrentSchema();
}

TEST_F(Schema, FileOfEarlierVersionsIsInStepAndEveryValueRoundTrips)
{
    exec(kOriginalEmulator);
    exec(kOriginalDownloadTask);
    exec(kOriginalGame);
    {
        auto db = raw();
        SQLite::Statement game(db, "INSERT INTO Game VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        game.bind(1, int64_t{1000123});
        game.bind(2, "魂斗罗 \\ Contra");
        game.bind(3, "1.25MB");
        game.bind(4, "https://img.example/游戏/1.png");
        game.bind(5, "/home/u/Games/FC/1000123");
        game.bind(6, "[\"a\\\\b.nes\",\"魂斗罗.nes\"]");
        game.bind(7, 125);
        game.bind(8, 1);
        game.bind(9, int64_t{1700000000});
        game.bind(10, 1);
        game.bind(11, 1);
        game.exec();
        db.exec("INSERT INTO Game VALUES (7, '导入', '0.50', ':/icon', 'C:\\Games\\LocalGame', '[]', 120, 2, 5, 0, 2)");
        db.exec("INSERT INTO DownloadTask VALUES (3, '下载 \\ 任务', 10, 4294967296, 4, 'ico\\1', 1, 1000123)");
        SQLite::Statement emu(db, "INSERT INTO Emulator VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const std::string keyConfigs = R"([{"defaultsource":null,"source":"cfg\\键位.ini","target":"fceux.cfg"}])";
        int i = 1;
        emu.bind(i++, 55);
        emu.bind(i++, "FCEUX 中文");
        emu.bind(i++, "2.6.4");
        emu.bind(i++, "http://dl.example/fceux.7z");
        emu.bind(i++, "2024-01-01 10:00:00");
        emu.bind(i++, "任天堂 \"FC\" 模拟器");
        emu.bind(i++, 1);
        emu.bind(i++, 125);
        emu.bind(i++, 64);
        emu.bind(i++, "[\"fceux.exe\",\"bin\\\\fceux64.exe\"]");
        emu.bind(i++, "-fullscreen 1");
        emu.bind(i++, 3);
        emu.bind(i++, keyConfigs);
        emu.bind(i++, "[]");
        emu.bind(i++, "[\"1|2\",\"3\"]");
        emu.exec();
    }
    const std::string version = schemaVersion();
    const Lines games = dump("Game"), tasks = dump("DownloadTask"), emulators = dump("Emulator");

    ASSERT_TRUE(DbUtil::init());
    EXPECT_EQ(schemaVersion(), version) << "an earlier file must not be altered";
    EXPECT_TRUE(logLines("info").empty());

    std::vector<db::Game> gameRows;
    ASSERT_TRUE(DbUtil::getAll(gameRows));
    ASSERT_EQ(gameRows.size(), 2u);
    const db::Game &g = gameRows[0].id == 7 ? gameRows[1] : gameRows[0];
    EXPECT_EQ(g.name, "魂斗罗 \\ Contra");
    EXPECT_EQ(g.filenames, (std::vector<std::string>{"a\\b.nes", "魂斗罗.nes"}));
    EXPECT_EQ(g.emu_type, 125);
    EXPECT_EQ(g.update_time, 1700000000);
    EXPECT_TRUE(g.installed);

    db::DownloadTask task;
    ASSERT_TRUE(DbUtil::getById(3, task));
    EXPECT_EQ(task.name, L"下载 \\ 任务");
    EXPECT_EQ(task.total_size, 4294967296);
    EXPECT_EQ(task.ico, L"ico\\1");

    db::Emulator emu;
    ASSERT_TRUE(DbUtil::getById(55, emu));
    EXPECT_EQ(emu.desc, "任天堂 \"FC\" 模拟器");
    EXPECT_EQ(emu.executes, (std::vector<std::string>{"fceux.exe", "bin\\fceux64.exe"}));
    EXPECT_EQ(emu.dependencies, (std::vector<std::string>{"1|2", "3"}));
    EXPECT_EQ(emu.key_configs, R"([{"defaultsource":null,"source":"cfg\\键位.ini","target":"fceux.cfg"}])");

    // Writing every row back stores the very same values.
    for (const auto &row : gameRows)
        ASSERT_TRUE(DbUtil::replace(row));
    ASSERT_TRUE(DbUtil::replace(task));
    ASSERT_TRUE(DbUtil::replace(emu));
    EXPECT_EQ(dump("Game"), games);
    EXPECT_EQ(dump("DownloadTask"), tasks);
    EXPECT_EQ(dump("Emulator"), emulators);
    EXPECT_TRUE(logLines("error").empty());
}

// A drifted table keeps every row and ends in the current shape.
TEST_F(Schema, DriftedTablesKeepTheirRows)
{
    struct Case
    {
        const char *what;
        const char *table;
        std::vector<std::string> setup;
        bool rebuilt;
        std::string check;     // a query over the synchronised table ...
        std::string expected;  // ... and its answer
    };
    const Case cases[] = {
        {"game without installed: the column is added and reads installed", "Game",
         {"CREATE TABLE Game (id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, size TEXT NOT NULL, icon TEXT NOT NULL, "
          "save_menu TEXT NOT NULL, filenames BLOB NOT NULL, emu_type INTEGER NOT NULL, type INTEGER NOT NULL, "
          "update_time INTEGER NOT NULL, lang INTEGER NOT NULL)",
          "INSERT INTO Game VALUES (1, 'a', '1', 'i', 's', '[\"x\"]', 125, 1, 9, 1)",
          "INSERT INTO Game VALUES (2, 'b', '2', 'i', 's', '[]', 120, 2, 9, 2)"},
         false, "SELECT group_concat(id || ':' || installed || ':' || name, ',') FROM Game", "1:1:a,2:1:b"},
        {"emulator without installed (NOT NULL, no default): rebuilt, rows read not installed", "Emulator",
         {"CREATE TABLE Emulator (id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, version TEXT NOT NULL, "
          "download_url TEXT NOT NULL, update_time TEXT NOT NULL, desc TEXT NOT NULL, emu_type INTEGER NOT NULL, "
          "bit INTEGER NOT NULL, executes BLOB NOT NULL, execute_param TEXT NOT NULL, config_type INTEGER NOT NULL, "
          "key_configs TEXT NOT NULL, set_configs TEXT NOT NULL, dependencies BLOB NOT NULL)",
          "INSERT INTO Emulator VALUES (5, 'fceux', '1', 'u', 't', 'd', 125, 64, '[\"f.exe\"]', 'p', 2, '[]', '[]', '[]')",
          "INSERT INTO Emulator VALUES (6, 'mame', '2', 'u', 't', 'd', 123, 32, '[]', '', 0, '[]', '[]', '[]')"},
         true, "SELECT group_concat(id || ':' || installed || ':' || executes, ',') FROM Emulator",
         "5:0:[\"f.exe\"],6:0:[]"},
        {"game with an extra column: rebuilt without it", "Game",
         {std::string(kOriginalGame).replace(std::string(kOriginalGame).size() - 1, 1, ", \"old\" TEXT)"),
          "INSERT INTO Game VALUES (3, 'c', '1', 'i', 's', '[]', 125, 1, 9, 0, 1, 'gone')"},
         true, "SELECT group_concat(id || ':' || installed || ':' || name, ',') FROM Game", "3:0:c"},
        {"download record whose name may be NULL: rebuilt, NULL becomes empty", "DownloadTask",
         {"CREATE TABLE DownloadTask (id INTEGER PRIMARY KEY NOT NULL, name TEXT, downloaded_size INTEGER NOT NULL, "
          "total_size INTEGER NOT NULL, status INTEGER NOT NULL, ico TEXT NOT NULL, item_type INTEGER NOT NULL, "
          "tid INTEGER NOT NULL)",
          "INSERT INTO DownloadTask VALUES (1, NULL, 1, 2, 7, 'i', 1, 9)",
          "INSERT INTO DownloadTask VALUES (2, '名', 1, 2, 7, 'i', 1, 9)"},
         true, "SELECT group_concat(id || ':' || typeof(name) || ':' || name, ',') FROM DownloadTask",
         "1:text:,2:text:名"},
        {"download record table whose id is no key: rebuilt with the key", "DownloadTask",
         {"CREATE TABLE DownloadTask (id INTEGER NOT NULL, name TEXT NOT NULL, downloaded_size INTEGER NOT NULL, "
          "total_size INTEGER NOT NULL, status INTEGER NOT NULL, ico TEXT NOT NULL, item_type INTEGER NOT NULL, "
          "tid INTEGER NOT NULL)",
          "INSERT INTO DownloadTask VALUES (40, 'x', 1, 2, 7, 'i', 1, 9)"},
         true, "SELECT group_concat(rowid || ':' || name, ',') FROM DownloadTask", "40:x"},
        {"game without its list column: rebuilt, the list reads empty", "Game",
         {"CREATE TABLE Game (id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, size TEXT NOT NULL, icon TEXT NOT NULL, "
          "save_menu TEXT NOT NULL, emu_type INTEGER NOT NULL, type INTEGER NOT NULL, "
          "update_time INTEGER NOT NULL, installed INTEGER DEFAULT (1) NOT NULL, lang INTEGER NOT NULL)",
          "INSERT INTO Game VALUES (4, 'd', '1', 'i', 's', 125, 1, 9, 0, 1)"},
         true, "SELECT group_concat(id || ':' || filenames || ':' || installed, ',') FROM Game", "4:[]:0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        std::filesystem::remove(dbPath);
        SetUp();
        for (const auto &sql : c.setup)
            exec(sql);

        ASSERT_TRUE(DbUtil::init());
        expectCurrentSchema(!c.rebuilt);
        EXPECT_EQ(scalar(c.check), c.expected);
        EXPECT_TRUE(logLines("error").empty());
        const Lines info = logLines("info");
        EXPECT_EQ(info.size(), 1u);
        if (!info.empty())
            EXPECT_EQ(info[0].find("rebuilt") != std::string::npos, c.rebuilt) << info[0];
        // In step now: a second start changes nothing.
        const std::string version = schemaVersion();
        clearLog();
        ASSERT_TRUE(DbUtil::init());
        EXPECT_EQ(schemaVersion(), version);
        EXPECT_TRUE(logLines("info").empty());
        // The rebuilt table serves the facade like any other.
        if (std::string(c.table) == "Game") {
            std::vector<db::Game> games;
            EXPECT_TRUE(DbUtil::getAll(games));
        }
    }
}

TEST_F(Schema, FailedRebuildLeavesTheOldTableAsItWas)
{
    // Two rows share an id that must become the key: the copy fails half-way.
    exec("CREATE TABLE Game (id INTEGER NOT NULL, name TEXT NOT NULL, extra TEXT)");
    exec("INSERT INTO Game VALUES (1, 'first', 'x'), (1, 'second', 'y')");
    const std::string before = scalar("SELECT sql FROM sqlite_master WHERE name = 'Game'");

    EXPECT_FALSE(DbUtil::init());
    const Lines errors = logLines("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("db init error. table: Game, what: UNIQUE constraint failed", 0), 0u) << errors[0];

    EXPECT_EQ(scalar("SELECT sql FROM sqlite_master WHERE name = 'Game'"), before);
    EXPECT_EQ(scalar("SELECT group_concat(name || extra, ',') FROM Game"), "firstx,secondy");
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE '%rebuild%'"), "0");
    // The other tables were still brought in step.
    EXPECT_EQ(tableInfo("Emulator"), kEmulatorInfo);
    EXPECT_EQ(tableInfo("DownloadTask"), kDownloadTaskInfo);
}

TEST_F(Schema, InitWithoutAUsableFileLogsAndReturns)
{
    DbUtil::initStorage(dir.wfile("missing-folder/tenrik.db"));
    EXPECT_FALSE(DbUtil::init());
    EXPECT_EQ(logLines("error"), Lines{"db init error. what: unable to open database file"});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing-folder"));
}

} // namespace
