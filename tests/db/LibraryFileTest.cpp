// The check of the library file on a real file: a sound file is usable; one cut short,
// overwritten with garbage, damaged inside or made read-only is found, every write to it says it
// failed, and the file's bytes stay as they were, also for writes that come before the check.
#include <gtest/gtest.h>

#include "DbTestEnv.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "support/DamagedFile.h"
#include "support/FileModePower.h"
#include "support/LibraryState.h"
#include "support/LockedFile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using tenrik::test::DbTest;
using tenrik::test::LockedFile;
using tenrik::test::readBytes;
using tenrik::test::writeBytes;

namespace {

db::Game row(int64_t id)
{
    db::Game g;
    g.id = id;
    g.name = "游戏 " + std::to_string(id) + std::string(300, 'x');
    g.save_menu = "/home/u/Games/FC/" + std::to_string(id);
    g.filenames = {"rom.nes"};
    g.emu_type = 125;
    g.type = 1;
    g.installed = true;
    return g;
}

class LibraryFile : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(DbUtil::init());
        // Enough rows for the tables to take many pages, as a used library does.
        std::vector<db::Game> games;
        for (int64_t id = 1000001; id <= 1000200; ++id)
            games.push_back(row(id));
        ASSERT_TRUE(DbUtil::replaceAll(games).ok());
    }

    // Every write of the facade fails on the file, and leaves its bytes as they were.
    void expectWritesFailAndFileKept()
    {
        const std::string before = readBytes(dbPath);
        EXPECT_FALSE(DbUtil::replace(row(1000999)).ok());
        EXPECT_FALSE(DbUtil::replaceAll(std::vector<db::Game>{row(1000998)}).ok());
        EXPECT_FALSE(DbUtil::remove<db::Game>(1000001).ok());
        EXPECT_FALSE(DbUtil::removeAll<db::Game>().ok());
        EXPECT_EQ(readBytes(dbPath), before) << "the file is never changed";
        EXPECT_FALSE(std::filesystem::exists(dbPath + "-journal"));
    }
};

} // namespace

TEST_F(LibraryFile, ASoundFileIsUsableAndTheCheckChangesNothing)
{
    const std::string before = readBytes(dbPath);
    EXPECT_EQ(DbUtil::checkFile(), DbUtil::FileState::Usable);
    EXPECT_EQ(readBytes(dbPath), before);
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'tenrik_write_check'"), "0");
    EXPECT_EQ(DbUtil::filePath(), dbPath);
    EXPECT_TRUE(logLines("error").empty());
}

TEST_F(LibraryFile, ADamagedFileIsUnreadableAndKeptAsItIs)
{
    const std::string sound = readBytes(dbPath);
    ASSERT_GT(sound.size(), 8192u);
    const std::vector<std::pair<std::string, std::string>> damages{
        {"cut to half its size", sound.substr(0, sound.size() / 2)},
        {"filled with garbage", std::string(sound.size(), '\x5a')},
        {"its pages overwritten behind the header", sound.substr(0, 4096) + std::string(sound.size() - 4096, '\xff')},
    };
    for (const auto &[what, bytes] : damages) {
        SCOPED_TRACE(what);
        writeBytes(dbPath, bytes);
        clearLog();
        EXPECT_EQ(DbUtil::checkFile(), DbUtil::FileState::Ruined);
        EXPECT_EQ(readBytes(dbPath), bytes);
        ASSERT_FALSE(logLines("error").empty());
        EXPECT_NE(logLines("error").front().find(dbPath), std::string::npos) << logLines("error").front();
        std::vector<db::Game> games;
        const db::Result read = DbUtil::getInstalledGames(games);
        EXPECT_TRUE(read.failed()) << read.describe();
        EXPECT_EQ(read.fault(), db::Fault::Damaged);
        expectWritesFailAndFileKept();
    }
}

TEST_F(LibraryFile, AReadOnlyFileIsUnwritableAndEveryWriteSaysSo)
{
    LockedFile locked(dbPath);
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    clearLog();
    EXPECT_EQ(DbUtil::checkFile(), DbUtil::FileState::Unwritable);
    ASSERT_FALSE(logLines("error").empty());
    EXPECT_NE(logLines("error").front().find(dbPath), std::string::npos) << logLines("error").front();
    // It is still read.
    std::vector<db::Game> games;
    EXPECT_TRUE(DbUtil::getInstalledGames(games).found());
    EXPECT_EQ(games.size(), 200u);
    expectWritesFailAndFileKept();
}

TEST_F(LibraryFile, AFolderThatCannotTakeTheFileIsUnwritable)
{
    DbUtil::initStorage(StrUtil::utf8ToWide(dir.file("missing/folder/tenrik.db")));
    EXPECT_EQ(DbUtil::checkFile(), DbUtil::FileState::Unwritable);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// Damaged inside, as a disk leaves a file: the header and the schema read, the emulator and
// download tables' pages overwritten, the games' pages sound. The next start writes nothing into
// it, though nobody asked for a check first: not the missing table the schema wants, not a row
// into the sound table. What can be read is still read.
TEST_F(LibraryFile, AFileDamagedInsideTakesNoWriteFromTheStartOn)
{
    db::Emulator emulator;
    emulator.id = 1250002;
    emulator.name = "FCEUX";
    emulator.emu_type = 125;
    ASSERT_TRUE(DbUtil::replace(emulator).ok());
    exec("DROP TABLE DownloadTask");
    ASSERT_EQ(scalar("SELECT rootpage FROM sqlite_master WHERE name = 'Emulator'"), "2");
    ASSERT_TRUE(tenrik::test::damageInside(dbPath, 4096, 4096));
    const std::string damaged = readBytes(dbPath);

    DbUtil::initStorage(StrUtil::utf8ToWide(dbPath)); // the next start
    clearLog();
    EXPECT_FALSE(DbUtil::init()) << "the schema is not repaired in a damaged file";
    EXPECT_EQ(readBytes(dbPath), damaged);
    db::Game game;
    EXPECT_TRUE(DbUtil::getById(1000001, game).found());
    expectWritesFailAndFileKept();
    EXPECT_EQ(DbUtil::fileState(), DbUtil::FileState::Damaged);
    ASSERT_FALSE(logLines("error").empty());
    EXPECT_EQ(logLines("error").front().rfind("db file damaged. path: " + dbPath, 0), 0u) << logLines("error").front();
    EXPECT_EQ(readBytes(dbPath), damaged);
}

// Another program holding the file past the wait is busy, not damaged: every read and write
// answers busy (never "no such row", never done), the check finds nothing to keep, and once the
// hold ends the very next write goes through without a word.
TEST_F(LibraryFile, AFileHeldByAnotherProgramIsBusyAndCheckedAgainAtTheNextWrite)
{
    using namespace std::chrono_literals;
    DbUtil::storage().setBusyTimeout(200ms);
    const std::string before = readBytes(dbPath);
    clearLog();
    {
        tenrik::test::HeldLibrary held(dbPath);
        ASSERT_TRUE(held.refused().empty()) << held.refused();
        EXPECT_EQ(DbUtil::checkFile(), DbUtil::FileState::Busy);
        db::Game game;
        const db::Result read = DbUtil::getById(1000001, game);
        EXPECT_TRUE(read.failed()) << read.describe();
        EXPECT_EQ(read.fault(), db::Fault::Busy);
        std::vector<db::Game> games;
        EXPECT_EQ(DbUtil::getInstalledGames(games).fault(), db::Fault::Busy);
        const db::Result written = DbUtil::replace(row(1000999));
        EXPECT_TRUE(written.failed());
        EXPECT_EQ(written.fault(), db::Fault::Busy);
        EXPECT_EQ(DbUtil::remove<db::Game>(1000001).fault(), db::Fault::Busy);
        EXPECT_EQ(readBytes(dbPath), before);
    }
    EXPECT_TRUE(logLines("error").empty() || logLines("error").front().find("damaged") == std::string::npos);
    const db::Result written = DbUtil::replace(row(1000999));
    EXPECT_TRUE(written.ok()) << written.describe();
    EXPECT_EQ(DbUtil::fileState(), DbUtil::FileState::Usable);
    for (const std::string &line : logLines())
        EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
    DbUtil::storage().setBusyTimeout(10000ms);
}

// The check whether the file would take a row's write changes nothing in it: a sound file
// answers done, a held or read-only one the refusal, and the file's bytes stay as they were.
TEST_F(LibraryFile, TheCheckOfAWriteChangesNothingAndStillMeetsTheRefusal)
{
    using namespace std::chrono_literals;
    db::Game changed = row(1000001);
    changed.name = "改过的名字";
    const std::string before = readBytes(dbPath);
    const db::Result taken = DbUtil::checkReplace(changed);
    EXPECT_TRUE(taken.ok()) << taken.describe();
    EXPECT_TRUE(readBytes(dbPath) == before) << "the file was changed";
    EXPECT_FALSE(std::filesystem::exists(dbPath + "-journal"));
    db::Game stored;
    ASSERT_TRUE(DbUtil::getById(1000001, stored).found());
    EXPECT_EQ(stored, row(1000001));

    DbUtil::storage().setBusyTimeout(200ms);
    {
        tenrik::test::HeldLibrary held(dbPath);
        ASSERT_TRUE(held.refused().empty()) << held.refused();
        const db::Result busy = DbUtil::checkReplace(changed);
        EXPECT_TRUE(busy.failed()) << busy.describe();
        EXPECT_EQ(busy.fault(), db::Fault::Busy);
    }
    DbUtil::storage().setBusyTimeout(10000ms);
    EXPECT_TRUE(readBytes(dbPath) == before) << "the file was changed";

    LockedFile locked(dbPath);
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    const db::Result unwritable = DbUtil::checkReplace(changed);
    EXPECT_TRUE(unwritable.failed()) << unwritable.describe();
    EXPECT_EQ(unwritable.fault(), db::Fault::Unwritable);
    EXPECT_TRUE(readBytes(dbPath) == before) << "the file was changed";
}

// One table's pages overwritten, in turn for each table: the check finds the file damaged but
// readable; a read of the damaged table fails as damaged, the others read as before, and no
// write reaches the file. A read that meets the damage before any check marks the file too.
TEST_F(LibraryFile, ATableDamagedInsideFailsItsReadsOnlyAndTakesNoWrite)
{
    db::Emulator emulator;
    emulator.id = 1250002;
    emulator.name = "FCEUX";
    emulator.emu_type = 125;
    ASSERT_TRUE(DbUtil::replace(emulator).ok());
    db::DownloadTask task;
    task.id = 7;
    task.name = L"魂斗罗";
    task.tid = 1000001;
    ASSERT_TRUE(DbUtil::replace(task).ok());
    const std::string sound = readBytes(dbPath);

    struct Reads
    {
        db::Result game, emulator, task;
    };
    auto readAll = [] {
        db::Game g;
        db::Emulator e;
        db::DownloadTask t;
        return Reads{DbUtil::getById(1000001, g), DbUtil::getEmulatorByEmuType(125, e), DbUtil::getById(7, t)};
    };
    for (const std::string table : {"Game", "Emulator", "DownloadTask"}) {
        SCOPED_TRACE(table);
        writeBytes(dbPath, sound);
        ASSERT_EQ(tenrik::test::damageTable(dbPath, table), "");
        const std::string damaged = readBytes(dbPath);

        // Before any check: the read meets the damage and no write follows it.
        DbUtil::initStorage(StrUtil::utf8ToWide(dbPath));
        const Reads first = readAll();
        const db::Result &hit = table == "Game" ? first.game : table == "Emulator" ? first.emulator : first.task;
        EXPECT_TRUE(hit.failed()) << hit.describe();
        EXPECT_EQ(hit.fault(), db::Fault::Damaged);
        for (const db::Result *other : {&first.game, &first.emulator, &first.task}) {
            if (other != &hit) {
                EXPECT_TRUE(other->found()) << other->describe();
            }
        }
        const db::Result written = DbUtil::replace(row(1000999));
        EXPECT_EQ(written.fault(), db::Fault::Damaged) << written.describe();
        EXPECT_EQ(readBytes(dbPath), damaged);

        // The check's finding: damaged, yet readable.
        DbUtil::initStorage(StrUtil::utf8ToWide(dbPath));
        EXPECT_EQ(DbUtil::checkFile(), DbUtil::FileState::Damaged);
        expectWritesFailAndFileKept();
        const db::Result game = readAll().game;
        if (table == "Game")
            EXPECT_EQ(game.fault(), db::Fault::Damaged) << game.describe();
        else
            EXPECT_TRUE(game.found()) << game.describe();
    }
}

// Nothing of the file reads (its tables' pages and the schema's overwritten): unreadable, which
// the start tells as an empty library.
TEST_F(LibraryFile, AFileWhoseTablesAllFailIsUnreadable)
{
    db::Emulator emulator;
    emulator.id = 1250002;
    emulator.emu_type = 125;
    ASSERT_TRUE(DbUtil::replace(emulator).ok());
    for (const std::string table : {"Game", "Emulator", "DownloadTask"})
        ASSERT_EQ(tenrik::test::damageTable(dbPath, table), "") << table;
    EXPECT_EQ(DbUtil::checkFile(), DbUtil::FileState::Ruined);
    expectWritesFailAndFileKept();
}

// A file this program may not open (its modes taken away): closed, not damaged. Reads and writes
// say the file cannot be read, its bytes stay, and once the modes are given back the next write
// goes through without a restart. Root runs it in a copy without the power to pass the modes.
TEST_F(LibraryFile, AFileClosedToTheProgramIsUnreadableNotDamagedAndCheckedAgainAtTheNextWrite)
{
    TENRIK_RUN_WITHOUT_FILE_MODE_POWER();
    namespace fs = std::filesystem;
    const std::string before = readBytes(dbPath);
    fs::permissions(dbPath, fs::perms::none);
    ASSERT_FALSE(std::ifstream(dbPath).is_open()) << "a file of mode 000 is read";
    clearLog();
    EXPECT_EQ(DbUtil::checkFile(), DbUtil::FileState::Unreadable);
    db::Game game;
    const db::Result read = DbUtil::getById(1000001, game);
    EXPECT_TRUE(read.failed()) << read.describe();
    EXPECT_EQ(read.fault(), db::Fault::Unreadable);
    const db::Result written = DbUtil::replace(row(1000999));
    EXPECT_TRUE(written.failed()) << written.describe();
    EXPECT_EQ(written.fault(), db::Fault::Unreadable);
    for (const std::string &line : logLines())
        EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
    fs::permissions(dbPath, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readBytes(dbPath), before);
    EXPECT_TRUE(DbUtil::replace(row(1000999)).ok());
    EXPECT_EQ(DbUtil::fileState(), DbUtil::FileState::Usable);
}
