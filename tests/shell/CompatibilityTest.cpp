/*
 * Checks how compatibility() takes over a previous installation, which it finds through an
 * InstallLocation value in the registry store. From that folder it reads an ANSI-encoded settings
 * file and an SQLite database with Gameinfo (catalogue) and LocalGame (local files) tables. The
 * fixture points the settings path, the Config instance, the library storage and the registry
 * store at a per-test temporary folder, and TearDown puts the shared ones back. Each test drives
 * compatibility() and then checks its "compatibility" log lines, the in-memory and re-read
 * settings, and the library rows. FirstRun is 1 before any takeover, 2 once only the settings are
 * taken over, and 3 when the import is recorded as done.
 */
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/LibraryState.h"
#include "support/LockedFile.h"
#include "support/LogCapture.h"

#include "app/Config.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/Game.h"
#include "platform/CodePage.h"
#include "platform/RegistryStore.h"
#include "platform/Wine.h"
#include "shell/Compatibility.h"
#include "shell/LibraryFileNotice.h"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using tenrik::test::damageTable;
using tenrik::test::HeldLibrary;
using tenrik::test::LockedFile;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

// Every column is TEXT, as in the previous database, so the import must parse GameId and
// EmulatorId itself; "abc" and "FC" in the damaged-database test make that parsing throw.
const char *const kGameInfoSql =
    "CREATE TABLE Gameinfo (Id INTEGER PRIMARY KEY NOT NULL, Icon TEXT, Size TEXT, GameId TEXT, "
    "GameName TEXT, EmulatorShortName TEXT, CategoryShortName TEXT, IsPlay TEXT, IsPK TEXT, "
    "FilePath TEXT, FileName TEXT, EmulatorId TEXT, CategoryId TEXT, PlayUrl TEXT)";
// Only FilePath and EmulatorId are filled by writePreviousDb; GameName is a fixed text that the
// import does not use, since imported local games are named after their file.
const char *const kLocalGameSql =
    "CREATE TABLE LocalGame (Id INTEGER PRIMARY KEY NOT NULL, GameName TEXT, Icon TEXT, Size TEXT, "
    "EmulatorShortName TEXT, IsPlay TEXT, FilePath TEXT, FileName TEXT, EmulatorId TEXT, PlayUrl TEXT)";

// One Gameinfo row for writePreviousDb; filePath may end in "\\", "/" or neither, to exercise
// separator stripping.
struct OldGame
{
    std::string gameId, name, filePath, emulatorId;
};

// One LocalGame row: a full path to a single file and its emulator id as text.
struct OldLocal
{
    std::string filePath, emulatorId;
};

// Each test gets its own settings file, library, registry store and previous installation;
// what the shared test environment had is put back afterwards.
class CompatibilityTest : public ::testing::Test
{
protected:
    // Order matters: the old values are saved before anything is replaced, and configPath is set
    // before the Config is built, so the new instance and every later Config() read the temporary
    // settings file.
    void SetUp() override
    {
        guitest::ensureEnvironment();
        m_oldConfigPath = TkUtil::configPath;
        m_oldConfig = &Config::instance();
        m_oldDbPath = DbUtil::storage().path();
        m_oldRegPath = platform::RegistryStore::instance().filePath();

        TkUtil::configPath = tmp.wfile("app/tenrik.cfg");
        std::filesystem::create_directories(tmp.file("app"));
        m_config = std::make_unique<Config>();
        Config::setInstance(m_config.get());
        // The library is created fresh in the temporary folder; ASSERT_TRUE only ends SetUp, which
        // is why derived fixtures check HasFatalFailure afterwards.
        DbUtil::initStorage(tmp.wfile("app/tenrik.db"));
        ASSERT_TRUE(DbUtil::init());
        // The store stands for the registry here, as on a machine without Wine.
        platform::Wine::setLauncher(tmp.file("no-wine/wine"));
        platform::RegistryStore::instance().setFilePath(tmp.file("registry.reg"));
    }

    // Restores in the reverse order of SetUp; storage is re-initialised with the saved UTF-8 path
    // converted back to the wide form initStorage takes.
    void TearDown() override
    {
        platform::RegistryStore::instance().setFilePath(m_oldRegPath);
        platform::Wine::setLauncher({});
        DbUtil::initStorage(StrUtil::utf8ToWide(m_oldDbPath));
        Config::setInstance(m_oldConfig);
        TkUtil::configPath = m_oldConfigPath;
    }

    // The previous installation's folder, as its installer stored it (with a final separator).
    std::string previousDir() const { return tmp.file("旧版 Tenrik") + "/"; }

    // Stores the previous installation's folder as a string value; the string is taken as stored,
    // so whether it ends in a separator decides whether the import finds its files.
    void registerLocation(const std::wstring &location)
    {
        ASSERT_TRUE(platform::RegistryStore::instance().setValue(
            kPreviousUninstallKey, platform::RegValue::string("InstallLocation", location)));
    }

    // The file holds RomPath, W=1600, H=1000, Theme=2 in [Set], then any extra lines in more, then
    // Uid in [User]; the tests check these exact values after the takeover.
    void writePreviousSettings(const std::string &romPath, const std::string &more = {})
    {
        // The previous installation's Windows program wrote it in its ANSI code page.
        writeBytes(previousDir() + "tenrik.cfg",
                   platform::CodePage::encodeAnsi(StrUtil::utf8ToWide(
                       "[Set]\r\nRomPath=" + romPath + "\r\nW=1600\r\nH=1000\r\nTheme=2\r\n" + more
                       + "[User]\r\nUid=玩家42\r\nTicket=t-1\r\n")));
    }

    // Must stay under previousDir(), because the import locates the database relative to the
    // registered install location.
    std::string previousDbPath() const { return previousDir() + "database/tenrik.db"; }

    // Row ids count from 1 in each table; every game gets Icon "/img/<GameId>.png", Size "12.5M"
    // and EmulatorShortName "FC". withLocalTable=false leaves the LocalGame table out entirely, so
    // locals are then ignored.
    void writePreviousDb(const std::vector<OldGame> &games, const std::vector<OldLocal> &locals,
                         bool withLocalTable = true)
    {
        std::filesystem::create_directories(previousDir() + "database");
        // The tables are created without IF NOT EXISTS, so callers must start with no database
        // file; the damaged-database test removes previousDir() before each case.
        SQLite::Database db(previousDbPath(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(kGameInfoSql);
        int id = 1;
        for (const auto &g : games) {
            SQLite::Statement s(db, "INSERT INTO Gameinfo (Id, Icon, Size, GameId, GameName, "
                                    "EmulatorShortName, FilePath, EmulatorId) VALUES (?,?,?,?,?,?,?,?)");
            s.bind(1, id++);
            s.bind(2, "/img/" + g.gameId + ".png");
            s.bind(3, "12.5M");
            s.bind(4, g.gameId);
            s.bind(5, g.name);
            s.bind(6, "FC");
            s.bind(7, g.filePath);
            s.bind(8, g.emulatorId);
            s.exec();
        }
        if (!withLocalTable)
            return;
        db.exec(kLocalGameSql);
        id = 1;
        for (const auto &l : locals) {
            SQLite::Statement s(db, "INSERT INTO LocalGame (Id, GameName, FilePath, EmulatorId) "
                                    "VALUES (?,?,?,?)");
            s.bind(1, id++);
            s.bind(2, "本地游戏");
            s.bind(3, l.filePath);
            s.bind(4, l.emulatorId);
            s.exec();
        }
    }

    // Sorted by id so that comparisons do not depend on the order getAll returns; local imports
    // (small ids) come before catalogue games (GameId ids).
    static std::vector<db::Game> libraryGames()
    {
        std::vector<db::Game> games;
        DbUtil::getAll(games).found();
        std::sort(games.begin(), games.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
        return games;
    }

    // The log lines of the import, without their level letters.
    static std::vector<std::string> importLines(const LogCapture &log)
    {
        // Each kept line is compared whole, level letter and separator included, e.g. "I |
        // compatibility...".
        std::vector<std::string> lines;
        for (const auto &line : StrUtil::split(log.text(), "\n")) {
            if (line.find("compatibility") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    // A fresh temporary folder per test; every path the fixture sets up lives inside it.
    TempDir tmp;
    // The Config installed as the instance in SetUp; tests that install another Config reinstall
    // this one before the other goes out of scope.
    std::unique_ptr<Config> m_config;

private:
    // What SetUp replaced, restored by TearDown.
    std::wstring m_oldConfigPath;
    Config *m_oldConfig = nullptr;
    std::string m_oldDbPath;
    std::string m_oldRegPath;
};

} // namespace

TEST_F(CompatibilityTest, ImportsSettingsCatalogueAndLocalGamesOnceThenSkips)
{
    // Game 1001 has a game file and a text file, 1002 is an empty folder and 1003 holds only text,
    // so only 1001 is imported; the text files never appear in filenames.
    const std::string roms = tmp.file("roms");
    // A catalogue game stored by the Windows version: backslash-ended folder path.
    writeBytes(roms + "/fc/1001/魂斗罗.nes", "NES\x1a");
    writeBytes(roms + "/fc/1001/说明.txt", "readme");
    std::filesystem::create_directories(roms + "/fc/1002");        // emptied folder
    writeBytes(roms + "/fc/1003/notes.txt", "no game here");         // nothing playable
    // 1572864 bytes is 1.5 × 1048576, which the import records as size "1.50" with two decimals.
    writeBytes(roms + "/mine/超级马里奥.nes", std::string(1572864, 'x'));
    writeBytes(roms + "/mine/俄罗斯方块.gb", "GB");
    writeBytes(roms + "/mine/gone.nes", "deleted below");
    const std::string games = tmp.file("游戏");

    writePreviousSettings(games + "/");
    writePreviousDb({{"2001001", "魂斗罗", roms + "/fc/1001\\", "125"},
                     {"2001002", "空的", roms + "/fc/1002/", "125"},
                     {"2001003", "说明书", roms + "/fc/1003", "125"}},
                    {{roms + "/mine/超级马里奥.nes", "125"},
                     {roms + "/mine/gone.nes", "125"},
                     {roms + "/mine/俄罗斯方块.gb", "124"}});
    // The file is listed in LocalGame but gone at import time: the log reports "LocalGame 2 items"
    // for three rows and it gets no id, whereas Gameinfo reports all 3 rows even though two are
    // skipped.
    std::filesystem::remove(roms + "/mine/gone.nes");
    // Snapshot so the test can prove that the import never writes to the previous database.
    const std::string previousDbBytes = readBytes(previousDbPath());
    registerLocation(StrUtil::utf8ToWide(previousDir()));

    {
        LogCapture log;
        compatibility();
        EXPECT_EQ(importLines(log),
                  (std::vector<std::string>{
                      "I | compatibility...",
                      "I | compatibility. last version install location: " + previousDir(),
                      "I | compatibility. Gameinfo 3 items",
                      "I | compatibility. insert game 2001001",
                      "W | compatibility. game 2001002 filenames is empty",
                      "W | compatibility. game 2001003 filenames is empty",
                      "I | compatibility. LocalGame 2 items",
                      "I | compatibility. success",
                  }))
            << log.text();
        // This line comes from filling the file names, and it shows the stored "/fc/1002/" without
        // its final separator.
        EXPECT_TRUE(log.contains("W | fillGameNames. menu " + roms + "/fc/1002 is empty")) << log.text();
    }

    // Settings: the previous file's values, RomPath without its final separator, FirstRun 3,
    // in memory and on disk.
    Config &config = Config::instance();
    // RomPath was stored as games + "/" and is kept without that separator.
    EXPECT_EQ(config.RomPath, StrUtil::utf8ToWide(games));
    EXPECT_EQ(config.W, 1600);
    EXPECT_EQ(config.H, 1000);
    EXPECT_EQ(config.Theme, 2);
    EXPECT_EQ(config.Uid, L"玩家42");
    EXPECT_EQ(config.FirstRun, 3);
    // A freshly built Config reads the settings file, so these checks prove the takeover was saved
    // and not only set in memory.
    Config reread;
    EXPECT_EQ(reread.FirstRun, 3);
    EXPECT_EQ(reread.RomPath, StrUtil::utf8ToWide(games));
    EXPECT_EQ(reread.Uid, L"玩家42");

    const auto library = libraryGames();
    ASSERT_EQ(library.size(), 3u);
    // Local imports take the free ids 1 and 2, in the order of the previous table.
    const db::Game &mario = library[0];
    EXPECT_EQ(mario.type, 2);
    EXPECT_EQ(mario.name, "超级马里奥");
    EXPECT_EQ(mario.emu_type, 125);
    EXPECT_EQ(mario.size, "1.50");
    // The local game's folder is RomPath/LocalGame/<emulator folder>/<id padded to seven digits>;
    // emulator id 125 gives FC here and 124 gives GBC below.
    EXPECT_EQ(mario.save_menu, games + "/LocalGame/FC/0000001");
    EXPECT_EQ(mario.filenames, std::vector<std::string>{"超级马里奥.nes"});
    EXPECT_TRUE(FileUtil::exists(StrUtil::utf8ToWide(mario.save_menu + "/超级马里奥.nes")));
    EXPECT_TRUE(FileUtil::exists(StrUtil::utf8ToWide(roms + "/mine/超级马里奥.nes"))) << "copied, not moved";
    const db::Game &tetris = library[1];
    EXPECT_EQ(tetris.id, 2);
    EXPECT_EQ(tetris.emu_type, 124);
    EXPECT_EQ(tetris.save_menu, games + "/LocalGame/GBC/0000002");

    // A catalogue game keeps its GameId as its library id, its stored folder minus the trailing
    // "\\", and type 1, against type 2 for local games.
    const db::Game &contra = library[2];
    EXPECT_EQ(contra.id, 2001001);
    EXPECT_EQ(contra.name, "魂斗罗");
    EXPECT_EQ(contra.icon, "/img/2001001.png");
    EXPECT_EQ(contra.size, "12.5M");
    EXPECT_EQ(contra.save_menu, roms + "/fc/1001");
    EXPECT_EQ(contra.filenames, std::vector<std::string>{"魂斗罗.nes"});
    EXPECT_EQ(contra.emu_type, 125);
    EXPECT_EQ(contra.type, 1);
    EXPECT_TRUE(contra.installed);
    EXPECT_EQ(contra.lang, 0);
    EXPECT_GT(contra.update_time, 1700000000);

    EXPECT_EQ(readBytes(previousDbPath()), previousDbBytes) << "the previous database is only read";

    // The next start: the settings file says the import is done.
    Config nextStart;
    Config::setInstance(&nextStart);
    {
        LogCapture log;
        compatibility();
        EXPECT_EQ(importLines(log),
                  (std::vector<std::string>{"I | compatibility...", "I | compatibility ok"}))
            << log.text();
    }
    // Reinstalled before nextStart is destroyed so the instance pointer never dangles; the equal
    // library then shows that the skipped run wrote nothing.
    Config::setInstance(m_config.get());
    EXPECT_EQ(libraryGames(), library);
}

TEST_F(CompatibilityTest, NoReadableInstallLocationChangesNothingAndIsRetried)
{
    // One way the install location can be unreadable: the registry store's stderr message and the
    // log line with the error number it reports.
    struct Case
    {
        const char *what;
        bool createKey;
        std::optional<platform::RegValue> value;
        std::string stderrLine;
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {"no key", false, std::nullopt, "Failed to open registry key.\n", "compatibility. queryValue fail. 2"},
        {"no value", true, std::nullopt, "Failed to RegQueryValueEx.\n", "compatibility. queryValue fail. 2"},
        {"value too long for its buffer", true,
         platform::RegValue::string("InstallLocation", std::wstring(255, L'x')),
         "Failed to RegQueryValueEx.\n", "compatibility. queryValue fail. 234"},
        {"not a string", true, platform::RegValue::dword("InstallLocation", 7),
         "Failed to RegQueryValueEx.\n", "compatibility. queryValue fail. 13"},
    };
    writePreviousSettings("D:\\Old\\");
    for (const auto &c : cases) {
        auto &store = platform::RegistryStore::instance();
        // Deleted first so that no case sees the key or value left by the previous one.
        store.deleteKey(kPreviousUninstallKey);
        if (c.createKey) {
            ASSERT_TRUE(store.createKey(kPreviousUninstallKey));
        }
        if (c.value) {
            ASSERT_TRUE(store.setValue(kPreviousUninstallKey, *c.value));
        }

        LogCapture log;
        // Captures stderr so that the store's message can be compared exactly.
        testing::internal::CaptureStderr();
        compatibility();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrLine) << c.what;
        EXPECT_EQ(importLines(log), (std::vector<std::string>{"I | compatibility...", "I | " + c.logLine}))
            << c.what << "\n" << log.text();
        // FirstRun stays 1 and no settings file is created, so the next start tries again.
        EXPECT_EQ(Config::instance().FirstRun, 1) << c.what;
        EXPECT_FALSE(FileUtil::exists(TkUtil::configPath)) << c.what << ": settings untouched";
    }

    // Found on a later start: the import runs then.
    registerLocation(StrUtil::utf8ToWide(previousDir()));
    compatibility();
    EXPECT_EQ(Config::instance().FirstRun, 3);
    EXPECT_EQ(Config::instance().RomPath, L"D:\\Old");
}

TEST_F(CompatibilityTest, RomPathLosesOneFinalSeparator)
{
    // Only one final separator is removed: a doubled backslash keeps one, a path without one is
    // unchanged, and "/" counts as a separator too.
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"D:\\Games\\", L"D:\\Games"},
        {"D:\\Games\\\\", L"D:\\Games\\"},
        {"D:\\Games", L"D:\\Games"},
        {"/home/玩家/Games/", L"/home/玩家/Games"},
    };
    registerLocation(StrUtil::utf8ToWide(previousDir()));
    for (const auto &[stored, expected] : cases) {
        writePreviousSettings(stored);
        // Reset each round, because the previous round recorded FirstRun 3 and compatibility()
        // would otherwise only log "ok".
        Config::instance().FirstRun = 1;
        LogCapture log;
        compatibility();
        EXPECT_EQ(Config::instance().RomPath, expected) << stored;
        EXPECT_EQ(Config().RomPath, expected) << stored << ": saved";
        // No previous database: the import ends after the settings.
        EXPECT_EQ(importLines(log).back(), "W | compatibility. dbPath not exist") << log.text();
    }
}

// The location lacks its final separator, so neither file under it is found; the import still ends
// as done with FirstRun 3 and the current settings untouched.
TEST_F(CompatibilityTest, LocationWithoutFinalSeparatorFindsNeitherFile)
{
    writePreviousSettings("D:\\Old\\");
    writePreviousDb({}, {});
    std::string location = previousDir();
    location.pop_back();
    registerLocation(StrUtil::utf8ToWide(location));
    // Saved first so that the check below can show the settings were re-read from the current file
    // and not replaced.
    Config::instance().W = 1234;
    Config::save(Config::Change::ProgramRecord);

    LogCapture log;
    compatibility();
    EXPECT_EQ(importLines(log).back(), "W | compatibility. dbPath not exist") << log.text();
    EXPECT_EQ(Config::instance().FirstRun, 3);
    EXPECT_EQ(Config::instance().W, 1234) << "current settings re-read unchanged";
    EXPECT_EQ(Config::instance().RomPath, Config::defaultRomPath());
    EXPECT_TRUE(libraryGames().empty());
}

// Shown by the cases: a table's read stops at its first bad row, rows already read are kept, the
// other table is still imported, and the run still ends in "success" with FirstRun 3.
TEST_F(CompatibilityTest, DamagedPreviousDatabaseEndsOnlyTheTableItBreaks)
{
    const std::string roms = tmp.file("roms");
    writeBytes(roms + "/1001/a.nes", "A");
    writeBytes(roms + "/1003/c.nes", "C");
    writeBytes(roms + "/mine/本地.nes", "L");
    const std::string games = tmp.file("游戏");

    struct Case
    {
        const char *what;
        std::function<void()> build;
        std::vector<int64_t> ids;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"letters in GameId",
         [&] {
             // "abc" in the middle: 2001001 is imported, 2001003 after it is not, and the local
             // game still gets id 1.
             writePreviousDb({{"2001001", "甲", roms + "/1001/", "125"},
                              {"abc", "乙", roms + "/1001/", "125"},
                              {"2001003", "丙", roms + "/1003/", "125"}},
                             {{roms + "/mine/本地.nes", "125"}});
         },
         {1, 2001001},
         {"W | compatibility. database fail. stoull"}},
        {"letters in EmulatorId of a local game",
         [&] {
             writePreviousDb({{"2001001", "甲", roms + "/1001/", "125"}},
                             {{roms + "/mine/本地.nes", "FC"}});
         },
         {2001001},
         {"W | compatibility. database fail. stoi"}},
        {"no LocalGame table",
         [&] { writePreviousDb({{"2001003", "丙", roms + "/1003/", "125"}}, {}, false); },
         {2001003},
         {"W | compatibility. database fail. no such table: LocalGame"}},
        {"not an SQLite file",
         [&] { writeBytes(previousDbPath(), std::string(4096, '\x5a')); },
         {},
         {"W | compatibility. database fail. file is not a database",
          "W | compatibility. database fail. file is not a database"}},
    };
    for (const auto &c : cases) {
        // Each case starts from nothing: the previous folder, the copied games, FirstRun and the
        // library rows are all reset.
        std::filesystem::remove_all(previousDir());
        std::filesystem::remove_all(games);
        writePreviousSettings(games + "/");
        c.build();
        registerLocation(StrUtil::utf8ToWide(previousDir()));
        Config::instance().FirstRun = 1;
        EXPECT_TRUE(DbUtil::removeAll<db::Game>().ok());

        LogCapture log;
        compatibility();
        const auto lines = importLines(log);
        std::vector<std::string> warnings;
        for (const auto &line : lines) {
            if (line.starts_with("W | compatibility. database fail. "))
                warnings.push_back(line);
        }
        // Only the start of each warning is compared; the rest of the message is left unchecked.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << c.what << "\n" << log.text();
        for (size_t i = 0; i < warnings.size(); ++i)
            EXPECT_TRUE(warnings[i].starts_with(c.warnings[i])) << c.what << ": " << warnings[i];
        EXPECT_EQ(lines.back(), "I | compatibility. success") << c.what;
        EXPECT_EQ(Config::instance().FirstRun, 3) << c.what;

        std::vector<int64_t> ids;
        for (const auto &g : libraryGames())
            ids.push_back(g.id);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

namespace {

// A library file that refuses the import at a start, and what the start's box says of it.
struct Refusal
{
    // ReadOnly is the file locked against writes, Held is another connection holding it, and
    // Damaged is a file whose Game table is broken.
    enum class Kind
    {
        ReadOnly,
        Held,
        Damaged,
    };
    const char *name;
    Kind kind;
    // The check's finding in the log line of the import.
    const char *state;
    // What the start's box says of the file.
    const char *words;
};

// Lets Google Test print a parameter by its name in failure messages.
void PrintTo(const Refusal &r, std::ostream *out)
{
    *out << r.name;
}

// The library in a folder of its own, so that its folder made read-only leaves the settings file
// writable.
class CompatibilityRefusedTest : public CompatibilityTest, public ::testing::WithParamInterface<Refusal>
{
protected:
    // The base SetUp's assertions only leave that function, so its fatal failure is checked here
    // before going on; the short busy timeout makes the Held case fail quickly instead of waiting.
    void SetUp() override
    {
        CompatibilityTest::SetUp();
        if (HasFatalFailure())
            return;
        library = tmp.file("library/tenrik.db");
        std::filesystem::create_directories(tmp.file("library"));
        DbUtil::initStorage(StrUtil::utf8ToWide(library));
        ASSERT_TRUE(DbUtil::init());
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(200));
        roms = tmp.file("roms");
        games = tmp.file("游戏");
        writeBytes(roms + "/fc/1001/魂斗罗.nes", "NES\x1a");
        writeBytes(roms + "/mine/超级马里奥.nes", "NES");
        writePreviousSettings(games + "/");
        registerLocation(StrUtil::utf8ToWide(previousDir()));
    }
    // The lock and the hold are released first so that resetting the timeout and the base TearDown
    // can reach the library file again.
    void TearDown() override
    {
        held.reset();
        locked.reset();
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
        Config::setInstance(m_config.get());
        CompatibilityTest::TearDown();
    }

    // A start of the program: settings read from their file, the library's finding forgotten.
    void newStart(Config &config)
    {
        Config::setInstance(&config);
        DbUtil::initStorage(StrUtil::utf8ToWide(library));
    }

    // The second start, with a library that takes writes: the import goes through once, keeps
    // what the player changed in the settings since the first, and the third start skips it.
    void expectImportedAtTheNextStart()
    {
        // Built from the file, which still says FirstRun 2 from the refused first start.
        Config second;
        newStart(second);
        EXPECT_EQ(second.FirstRun, 2);
        {
            LogCapture log;
            compatibility();
            const auto lines = importLines(log);
            // At least one such line is required; the settings are not read from the previous file
            // again.
            EXPECT_TRUE(std::count(lines.begin(), lines.end(), "I | compatibility. settings taken over before"))
                << log.text();
            EXPECT_EQ(lines.back(), "I | compatibility. success") << log.text();
        }
        EXPECT_EQ(Config().FirstRun, 3);
        // 5 is the player's change from the first run; 2 would mean the previous settings were
        // taken over a second time.
        EXPECT_EQ(Config().Theme, 5) << "the settings are not taken over again";
        const auto imported = libraryGames();
        ASSERT_EQ(imported.size(), 2u);
        EXPECT_EQ(imported[0].id, 1);
        EXPECT_EQ(imported[0].save_menu, games + "/LocalGame/FC/0000001");
        EXPECT_EQ(imported[1].id, 2001001);

        Config third;
        newStart(third);
        LogCapture log;
        compatibility();
        EXPECT_EQ(importLines(log), (std::vector<std::string>{"I | compatibility...", "I | compatibility ok"}));
        EXPECT_EQ(libraryGames(), imported);
    }

    // The player changes a setting during the first run.
    static void changeASetting()
    {
        // ASSERT_TRUE here only returns from this helper; a failed save still fails the test.
        Config::instance().Theme = 5;
        ASSERT_TRUE(Config::save(Config::Change::PlayerChoice));
    }

    std::string library;
    std::string roms;
    std::string games;
    std::optional<LockedFile> locked;
    std::optional<HeldLibrary> held;
};

// The names also become the instantiated test names, via the lambda at INSTANTIATE_TEST_SUITE_P.
const Refusal kRefusals[] = {
    {"ReadOnly", Refusal::Kind::ReadOnly, "unwritable", "无法写入"},
    {"Held", Refusal::Kind::Held, "busy", "正被其他程序占用"},
    {"Damaged", Refusal::Kind::Damaged, "damaged", "已损坏"},
};

} // namespace

// A first start with a library that cannot take the previous games: the settings are taken over,
// nothing is copied or written, the import is not marked done, and the start's box says what the
// file is. The next start, with the file usable again, imports the games once.
TEST_P(CompatibilityRefusedTest, TheImportIsMarkedDoneOnlyWhenTheLibraryTookItsGames)
{
    writePreviousDb({{"2001001", "魂斗罗", roms + "/fc/1001\\", "125"}}, {{roms + "/mine/超级马里奥.nes", "125"}});
    switch (GetParam().kind) {
    case Refusal::Kind::ReadOnly:
        // LockedFile reports why it could not lock the file; in that case the case cannot be set
        // up here and is skipped.
        locked.emplace(library);
        if (!locked->refused().empty())
            GTEST_SKIP() << locked->refused();
        break;
    case Refusal::Kind::Held:
        held.emplace(library);
        ASSERT_EQ(held->refused(), "");
        break;
    case Refusal::Kind::Damaged:
        // damageTable returns an empty string on success, like refused().
        ASSERT_EQ(damageTable(library, "Game"), "");
        break;
    }
    // Re-initialised so that the library file is checked afresh, as at a start.
    DbUtil::initStorage(StrUtil::utf8ToWide(library)); // met as at a start
    const std::string bytes = readBytes(library);
    {
        LogCapture log;
        compatibility();
        const auto lines = importLines(log);
        EXPECT_EQ(lines.back(),
                  std::string("W | compatibility. library ") + GetParam().state + ", tried again at next start")
            << log.text();
    }
    EXPECT_EQ(Config::instance().FirstRun, 2);
    EXPECT_EQ(Config().FirstRun, 2) << "not marked done in the file";
    EXPECT_EQ(Config().Theme, 2) << "the previous settings are taken over";
    EXPECT_FALSE(std::filesystem::exists(games + "/LocalGame/FC/0000001")) << "nothing copied";
    // Compared byte for byte: a refused library must not be touched at all.
    EXPECT_TRUE(readBytes(library) == bytes) << "the library file is left as it was";
    // The message the start shows, built from the storage's finding about the file, must use this
    // kind's wording.
    const QString said = LibraryFileNotice::text(DbUtil::fileState(), QString::fromStdString(library));
    EXPECT_TRUE(said.contains(QString::fromUtf8(GetParam().words))) << said.toStdString();
    changeASetting();

    held.reset();
    locked.reset();
    // Held and Locked only need releasing; a damaged file is deleted and a new library created in
    // its place.
    if (GetParam().kind == Refusal::Kind::Damaged) {
        // The player puts a sound library in its place.
        std::filesystem::remove(library);
        DbUtil::initStorage(StrUtil::utf8ToWide(library));
        ASSERT_TRUE(DbUtil::init());
    }
    expectImportedAtTheNextStart();
}

INSTANTIATE_TEST_SUITE_P(States, CompatibilityRefusedTest, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// The file passes the check, then another program holds it while the local games are copied (as
// the second, which is no game, is refused): the refused write of the games leaves the import for
// the next start, which takes the first local game in once, under the same id and folder.
TEST_F(CompatibilityRefusedTest, AWriteRefusedAfterTheCheckLeavesTheImportForTheNextStart)
{
    writeBytes(roms + "/mine/说明.txt", "readme");
    writePreviousDb({{"2001001", "魂斗罗", roms + "/fc/1001\\", "125"}},
                    {{roms + "/mine/超级马里奥.nes", "125"}, {roms + "/mine/说明.txt", "125"}});
    {
        LogCapture log;
        // Hooked on the line logged when the text file, which is no game, is refused; that comes
        // after the file check and after the first game was copied, so the hold only hits the
        // write.
        const OnLogLine hold("不存在游戏文件", [this] { held.emplace(library); });
        compatibility();
        ASSERT_TRUE(held && held->refused().empty()) << log.text();
        EXPECT_EQ(importLines(log).back(), "W | compatibility. games not stored, tried again at next start. busy")
            << log.text();
    }
    EXPECT_EQ(Config().FirstRun, 2) << "not marked done in the file";
    // The copy made before the refused write stays on disk; the next start reuses its folder
    // instead of making another.
    EXPECT_TRUE(std::filesystem::exists(games + "/LocalGame/FC/0000001/超级马里奥.nes")) << "copied before the write";
    changeASetting();
    held.reset();
    EXPECT_TRUE(libraryGames().empty());
    expectImportedAtTheNextStart();
    std::vector<std::string> folders;
    for (const auto &entry : std::filesystem::directory_iterator(games + "/LocalGame/FC"))
        folders.push_back(entry.path().filename().string());
    // Only one folder proves that the next start did not copy the game under a new id.
    EXPECT_EQ(folders, std::vector<std::string>{"0000001"});
}

// A settings file that refuses the previous settings: the library is left too, since the import
// could not be recorded and its local games would be taken in again at every start. The next
// start, with the file writable, imports both.
TEST_F(CompatibilityRefusedTest, ASettingsFileThatRefusesLeavesTheWholeImportForTheNextStart)
{
    writePreviousDb({{"2001001", "魂斗罗", roms + "/fc/1001\\", "125"}}, {{roms + "/mine/超级马里奥.nes", "125"}});
    // Saved first so that the settings file exists and can be locked.
    ASSERT_TRUE(Config::save(Config::Change::ProgramRecord));
    const std::string settings = readBytes(StrUtil::wideToUtf8(TkUtil::configPath));
    {
        LockedFile lockedSettings(StrUtil::wideToUtf8(TkUtil::configPath));
        if (!lockedSettings.refused().empty())
            GTEST_SKIP() << lockedSettings.refused();
        LogCapture log;
        compatibility();
        EXPECT_EQ(importLines(log).back(), "W | compatibility. settings not stored, tried again at next start")
            << log.text();
    }
    // The locked settings file is left byte for byte as it was.
    EXPECT_TRUE(readBytes(StrUtil::wideToUtf8(TkUtil::configPath)) == settings);
    EXPECT_TRUE(libraryGames().empty());
    EXPECT_FALSE(std::filesystem::exists(games + "/LocalGame/FC/0000001")) << "nothing copied";

    Config second;
    newStart(second);
    // FirstRun is still 1 in the file: not even the settings takeover was recorded, so the next
    // start imports settings and games together.
    EXPECT_EQ(second.FirstRun, 1);
    compatibility();
    EXPECT_EQ(Config().FirstRun, 3);
    EXPECT_EQ(Config().Theme, 2) << "the previous settings";
    const auto imported = libraryGames();
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].id, 1);
    EXPECT_EQ(imported[1].id, 2001001);
}
