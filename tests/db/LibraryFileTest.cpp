// The check of the library file on a real file: a sound file is usable; one cut short,
// overwritten with garbage, damaged inside or made read-only is found, every write to it says it
// failed, and the file's bytes stay as they were, also for writes that come before the check.
#include <gtest/gtest.h>

#include "DbTestEnv.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "support/DamagedFile.h"
#include "support/LockedFile.h"

#include <filesystem>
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
        EXPECT_EQ(DbUtil::checkFile(), DbUtil::FileState::Unreadable);
        EXPECT_EQ(readBytes(dbPath), bytes);
        ASSERT_FALSE(logLines("error").empty());
        EXPECT_NE(logLines("error").front().find(dbPath), std::string::npos) << logLines("error").front();
        std::vector<db::Game> games;
        EXPECT_FALSE(DbUtil::getInstalledGames(games).found());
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
