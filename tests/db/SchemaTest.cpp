// Schema synchronisation against real files: fresh files, files written by earlier versions of
// the program, and tables that drifted from the current shape.
#include <algorithm>
#include <filesystem>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "support/LibraryReads.h"
#include "DbTestEnv.h"
#include "db/DbUtil.h"
#include "records/KeyConfig.h"

using tenrik::test::DbTest;
using Lines = std::vector<std::string>;

namespace {

// The table statements of files written by earlier versions of the program.
const char *kOriginalGame =
    "CREATE TABLE \"Game\" (\"id\" INTEGER PRIMARY KEY NOT NULL, \"name\" TEXT NOT NULL, \"size\" TEXT NOT NULL, "
    "\"icon\" TEXT NOT NULL, \"save_menu\" TEXT NOT NULL, \"filenames\" BLOB NOT NULL, \"emu_type\" INTEGER NOT NULL, "
    "\"type\" INTEGER NOT NULL, \"update_time\" INTEGER NOT NULL, \"installed\" INTEGER DEFAULT (1) NOT NULL, "
    "\"lang\" INTEGER NOT NULL)";
// Text columns here are declared TEXT, not BLOB, so a task's wide-string fields come back in the
// same TEXT storage class that dump() records.
const char *kOriginalDownloadTask =
    "CREATE TABLE \"DownloadTask\" (\"id\" INTEGER PRIMARY KEY NOT NULL, \"name\" TEXT NOT NULL, "
    "\"downloaded_size\" INTEGER NOT NULL, \"total_size\" INTEGER NOT NULL, \"status\" INTEGER NOT NULL, "
    "\"ico\" TEXT NOT NULL, \"item_type\" INTEGER NOT NULL, \"tid\" INTEGER NOT NULL)";
// update_time is TEXT here but INTEGER in Game, so the Emulator row stores a date string, not a
// number.
const char *kOriginalEmulator =
    "CREATE TABLE \"Emulator\" (\"id\" INTEGER PRIMARY KEY NOT NULL, \"name\" TEXT NOT NULL, \"version\" TEXT NOT NULL, "
    "\"download_url\" TEXT NOT NULL, \"update_time\" TEXT NOT NULL, \"desc\" TEXT NOT NULL, \"installed\" INTEGER NOT NULL, "
    "\"emu_type\" INTEGER NOT NULL, \"bit\" INTEGER NOT NULL, \"executes\" BLOB NOT NULL, \"execute_param\" TEXT NOT NULL, "
    "\"config_type\" INTEGER NOT NULL, \"key_configs\" TEXT NOT NULL, \"set_configs\" TEXT NOT NULL, "
    "\"dependencies\" BLOB NOT NULL)";

// Each entry follows the DDL above as name|type|NOT NULL flag|default|primary-key flag; only
// installed carries a default, the "1" from DEFAULT (1), and only id is flagged as the key.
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

// Each test starts with the fixture's file and compares it, through raw SQL, against what
// DbUtil::init leaves behind.
class Schema : public DbTest
{
protected:
    // SQLite raises schema_version on every schema change, so an equal value before and after init
    // proves init issued no DDL.
    std::string schemaVersion() const { return scalar("PRAGMA schema_version"); }

    // Every row as "storage class:value" per column, by id.
    Lines dump(const std::string &table) const
    {
        auto db = raw();
        // Ordering by id makes two dumps of the same rows comparable whatever order the table
        // returns them in.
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
    // Only the three tables exist: init created no index, trigger or view.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master"), "3");  // no index, trigger or view
    // The filtered log drops the level prefix, so one debug line reads just "db init".
    EXPECT_EQ(logLines("debug"), Lines{"db init"});
    EXPECT_TRUE(logLines("error").empty());

    const std::string version = schemaVersion();
    // The second init runs against the file the first one created.
    ASSERT_TRUE(DbUtil::init());
    EXPECT_EQ(schemaVersion(), version);
    expectCurrentSchema();
}

// The original program's files, written as its ORM wrote them: quoted names, the column
// constraints in declaration order followed by NOT NULL, lists bound as TEXT. Older builds of
// that ORM quoted names with single quotes and spaced the column list; both must be in step.
struct OriginalStyle
{
    const char *what;
    std::string game, downloadTask, emulator;
};

// Rewrites every double quote as a single quote and every comma as " ,", so "\"id\" INTEGER,
// \"name\"" becomes "'id' INTEGER , 'name'"; the DDL holds no string literal that this would
// corrupt.
std::string singleQuoted(const std::string &sql)
{
    std::string out;
    for (char c : sql) {
        if (c == '"')
            out += '\'';
        else if (c == ',')
            out += " ,";
        else
            out += c;
    }
    return out;
}

// The values the first Game row inserted by plain SQL must read back as.
db::Game originalGame()
{
    db::Game g;
    g.id = 1000123;
    g.icon = "https://img.example/游戏/1.png";
    g.size = "1.25MB";
    // The C++ escape yields a single backslash, matching the single backslash inside the SQL
    // literal.
    g.name = "魂斗罗 \\ Contra";
    g.save_menu = "C:\\Games\\FC\\1000123";
    // Matches the JSON text ["a\\b.nes","魂斗罗.nes"], whose escaped backslash decodes to one.
    g.filenames = {"a\\b.nes", "魂斗罗.nes"};
    g.emu_type = 125;
    g.type = 1;
    g.update_time = 1700000000;
    g.installed = true;
    g.lang = 1;
    return g;
}

// The uninstalled game with an empty list, stored as installed 0 and the text [].
db::Game originalLocalGame()
{
    db::Game g;
    g.id = 7;
    g.icon = ":/icon";
    g.size = "0.50";
    g.name = "导入的游戏";
    g.save_menu = "/home/玩家/Games/GBA/7";
    g.filenames = {};
    g.emu_type = 120;
    g.type = 2;
    g.update_time = 5;
    g.installed = false;
    g.lang = 2;
    return g;
}

db::DownloadTask originalTask()
{
    db::DownloadTask t;
    t.id = 3;
    t.name = L"下载 \\ 任务";
    t.downloaded_size = 10;
    // 2^32, one past the largest unsigned 32-bit value, so a narrower column or member would lose
    // it.
    t.total_size = 4294967296;
    t.status = 4;
    t.ico = L"ico\\图标.png";
    t.item_type = 1;
    t.tid = 1000123;
    return t;
}

db::Emulator originalEmulator()
{
    db::Emulator e;
    e.id = 55;
    e.name = "FCEUX 中文";
    e.version = "2.6.4";
    e.download_url = "http://dl.example/fceux.7z";
    e.update_time = "2024-01-01 10:00:00";
    // The embedded double quotes and backslash must survive as plain text, since desc is not JSON.
    e.desc = "任天堂 \"FC\" 模拟器 \\ 说明";
    e.installed = true;
    e.emu_type = 125;
    e.bit = 64;
    e.executes = {"fceux.exe", "bin\\fceux64.exe"};
    e.execute_param = "-fullscreen 1";
    e.config_type = 3;
    // key_configs is kept as raw JSON text, so its doubled backslash stays doubled in the member
    // and is only decoded when parsed.
    e.key_configs = R"([{"defaultsource":null,"source":"cfg\\键位.ini","target":"fceux.cfg"}])";
    e.set_configs = R"([{"defaultsource":"默认\\a.cfg","source":"b","target":"c"}])";
    // An element holding a pipe stays one element, since lists are stored as JSON, not split on
    // pipes.
    e.dependencies = {"1|2", "3"};
    return e;
}

TEST_F(Schema, FileOfTheOriginalProgramIsInStepAndEveryValueRoundTrips)
{
    // Each style lays down the same three tables, once with the original double quotes and once in
    // the single-quoted, comma-spaced form.
    const OriginalStyle styles[] = {
        {"double-quoted names", kOriginalGame, kOriginalDownloadTask, kOriginalEmulator},
        {"single-quoted names", singleQuoted(kOriginalGame), singleQuoted(kOriginalDownloadTask),
         singleQuoted(kOriginalEmulator)},
    };
    for (const auto &style : styles) {
        SCOPED_TRACE(style.what);
        // Resetting the fixture and deleting the file gives each style an empty database.
        TearDown();
        std::filesystem::remove(dbPath);
        SetUp();

        // Tables and rows made with plain SQL only; the lists are the JSON text the original's
        // binder wrote (backslashes doubled, UTF-8 as is).
        exec(style.emulator);
        exec(style.downloadTask);
        exec(style.game);
        // The DDL of either style must produce exactly the column shape the current code expects.
        EXPECT_EQ(tableInfo("Game"), kGameInfo) << style.game;
        EXPECT_EQ(tableInfo("DownloadTask"), kDownloadTaskInfo) << style.downloadTask;
        EXPECT_EQ(tableInfo("Emulator"), kEmulatorInfo) << style.emulator;
        {
            auto db = raw();
            // In the SQL literal a backslash is literal, while inside the JSON list it is doubled,
            // so both decode to the same single backslash.
            db.exec(R"(INSERT INTO Game VALUES (1000123, '魂斗罗 \ Contra', '1.25MB', 'https://img.example/游戏/1.png',
                       'C:\Games\FC\1000123', '["a\\b.nes","魂斗罗.nes"]', 125, 1, 1700000000, 1, 1))");
            db.exec(R"(INSERT INTO Game VALUES (7, '导入的游戏', '0.50', ':/icon', '/home/玩家/Games/GBA/7', '[]',
                       120, 2, 5, 0, 2))");
            db.exec(R"(INSERT INTO DownloadTask VALUES (3, '下载 \ 任务', 10, 4294967296, 4, 'ico\图标.png', 1, 1000123))");
            db.exec(R"(INSERT INTO Emulator VALUES (55, 'FCEUX 中文', '2.6.4', 'http://dl.example/fceux.7z',
                       '2024-01-01 10:00:00', '任天堂 "FC" 模拟器 \ 说明', 1, 125, 64, '["fceux.exe","bin\\fceux64.exe"]',
                       '-fullscreen 1', 3, '[{"defaultsource":null,"source":"cfg\\键位.ini","target":"fceux.cfg"}]',
                       '[{"defaultsource":"默认\\a.cfg","source":"b","target":"c"}]', '["1|2","3"]'))");
        }
        const std::string version = schemaVersion();
        // The full schema text is kept so the check after init also catches changes that leave
        // schema_version unchanged.
        const std::string ddl = scalar("SELECT group_concat(sql, ';') FROM sqlite_master");
        const Lines games = dump("Game"), tasks = dump("DownloadTask"), emulators = dump("Emulator");

        ASSERT_TRUE(DbUtil::init());
        EXPECT_EQ(schemaVersion(), version) << "the original's file must not be altered";
        EXPECT_EQ(scalar("SELECT group_concat(sql, ';') FROM sqlite_master"), ddl);
        // The unfiltered log lines carry the level as a prefix; exactly this one line means
        // nothing was logged as rebuilt or failed.
        EXPECT_EQ(logLines(), Lines{"debug|db init"});

        // Every member of every row reads back as the original stored it.
        std::vector<db::Game> gameRows;
        ASSERT_TRUE(DbUtil::getAll(gameRows).found());
        // getAll's order is not asserted, so rows are sorted by id before comparing; 7 sorts
        // before 1000123.
        std::sort(gameRows.begin(), gameRows.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
        EXPECT_EQ(gameRows, (std::vector<db::Game>{originalLocalGame(), originalGame()}));
        std::vector<db::DownloadTask> taskRows;
        ASSERT_TRUE(DbUtil::getAll(taskRows).found());
        EXPECT_EQ(taskRows, std::vector<db::DownloadTask>{originalTask()});
        std::vector<db::Emulator> emulatorRows;
        ASSERT_TRUE(DbUtil::getAll(emulatorRows).found());
        EXPECT_EQ(emulatorRows, std::vector<db::Emulator>{originalEmulator()});
        const auto keyConfigs = nlohmann::json::parse(emulatorRows[0].key_configs).get<std::vector<apifox::KeyConfig>>();
        // The JSON null becomes std::nullopt, and the doubled backslash decodes to one.
        EXPECT_EQ(keyConfigs, (std::vector<apifox::KeyConfig>{{std::nullopt, "cfg\\键位.ini", "fceux.cfg"}}));

        // The named queries serve it like a file of our own.
        std::vector<db::Game> installed;
        // Only the game stored with installed 1 is expected; the local game stored 0.
        ASSERT_TRUE(DbUtil::getInstalledGames(installed).found());
        EXPECT_EQ(installed, std::vector<db::Game>{originalGame()});
        EXPECT_EQ(tenrik::test::lastLocalGameId(), 7);
        EXPECT_EQ(tenrik::test::lastDownloadTaskId(), 3);
        std::vector<db::DownloadTask> page;
        ASSERT_TRUE(DbUtil::queryPage(0, page).found());
        EXPECT_EQ(page, std::vector<db::DownloadTask>{originalTask()});
        db::Emulator emulator;
        // Type 125 is the emu_type of the only Emulator row.
        ASSERT_TRUE(DbUtil::getEmulatorByType(125, emulator).found());
        EXPECT_EQ(emulator, originalEmulator());

        // Writing every row back stores the very same values with the same storage classes.
        for (const auto &row : gameRows)
            ASSERT_TRUE(DbUtil::replace(row).ok());
        // Writing each row back over itself must leave every dump identical, values and storage
        // classes alike, and must log nothing further.
        ASSERT_TRUE(DbUtil::replace(taskRows[0]).ok());
        ASSERT_TRUE(DbUtil::replace(emulatorRows[0]).ok());
        EXPECT_EQ(dump("Game"), games);
        EXPECT_EQ(dump("DownloadTask"), tasks);
        EXPECT_EQ(dump("Emulator"), emulators);
        EXPECT_EQ(logLines(), Lines{"debug|db init"});
    }
}

// A drifted table keeps every row and ends in the current shape.
TEST_F(Schema, DriftedTablesKeepTheirRows)
{
    // rebuilt tells whether init is expected to rebuild the table (declared column order, an info
    // line containing "rebuilt") or only add a column at the end (compared in any order).
    struct Case
    {
        const char *what;
        const char *table;
        std::vector<std::string> setup;
        bool rebuilt;
        std::string check;     // a query over the synchronised table ...
        std::string expected;  // ... and its answer
    };
    // Adding installed with DEFAULT (1) works in place and fills old rows with 1. SQLite cannot
    // add a NOT NULL column without a default, so the Emulator case needs a rebuild and its rows
    // read 0.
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
        // A table that is not rebuilt has its column appended last, so it is compared in any
        // order.
        expectCurrentSchema(!c.rebuilt);
        EXPECT_EQ(scalar(c.check), c.expected);
        EXPECT_TRUE(logLines("error").empty());
        const Lines info = logLines("info");
        // Each case must log exactly one info line, and that line mentions "rebuilt" only for
        // rebuilt tables.
        EXPECT_EQ(info.size(), 1u);
        if (!info.empty()) {
            EXPECT_EQ(info[0].find("rebuilt") != std::string::npos, c.rebuilt) << info[0];
        }
        // In step now: a second start changes nothing.
        const std::string version = schemaVersion();
        // Clearing first means the info check below sees only the second init's lines.
        clearLog();
        ASSERT_TRUE(DbUtil::init());
        EXPECT_EQ(schemaVersion(), version);
        EXPECT_TRUE(logLines("info").empty());
        // The rebuilt table serves the facade like any other.
        if (std::string(c.table) == "Game") {
            std::vector<db::Game> games;
            EXPECT_TRUE(DbUtil::getAll(games).found());
        }
    }
}

TEST_F(Schema, FailedRebuildLeavesTheOldTableAsItWas)
{
    // Two rows share an id that must become the key: the copy fails half-way.
    exec("CREATE TABLE Game (id INTEGER NOT NULL, name TEXT NOT NULL, extra TEXT)");
    // Both rows have id 1, so copying them into a table keyed on id breaks uniqueness on the
    // second row.
    exec("INSERT INTO Game VALUES (1, 'first', 'x'), (1, 'second', 'y')");
    const std::string before = scalar("SELECT sql FROM sqlite_master WHERE name = 'Game'");

    EXPECT_FALSE(DbUtil::init());
    const Lines errors = logLines("error");
    ASSERT_EQ(errors.size(), 1u);
    // rfind at position 0 only matches at the start, so this checks that the error line begins
    // with the table name and SQLite's message.
    EXPECT_EQ(errors[0].rfind("db init error. table: Game, what: UNIQUE constraint failed", 0), 0u) << errors[0];

    // The failed rebuild must leave the old DDL and both rows as they were, with no leftover
    // object whose name contains "rebuild".
    EXPECT_EQ(scalar("SELECT sql FROM sqlite_master WHERE name = 'Game'"), before);
    EXPECT_EQ(scalar("SELECT group_concat(name || extra, ',') FROM Game"), "firstx,secondy");
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE '%rebuild%'"), "0");
    // The other tables were still brought in step.
    EXPECT_EQ(tableInfo("Emulator"), kEmulatorInfo);
    EXPECT_EQ(tableInfo("DownloadTask"), kDownloadTaskInfo);
}

TEST_F(Schema, InitWithoutAUsableFileLogsAndReturns)
{
    // SQLite does not create missing parent folders, so opening fails; init reports that and
    // returns false without creating the folder.
    DbUtil::initStorage(dir.wfile("missing-folder/tenrik.db"));
    EXPECT_FALSE(DbUtil::init());
    EXPECT_EQ(logLines("error"), Lines{"db init error. what: unable to open database file"});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing-folder"));
}

} // namespace
