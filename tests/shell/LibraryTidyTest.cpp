// The library tidy against a real database and real folders: what has vanished leaves the
// library or is marked not installed, and nothing is judged missing where the drive, mount or
// folder holding it cannot be seen.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "app/ProgramStop.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/EmulatorUtil.h"
#include "shell/LibraryTidy.h"

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

class LibraryTidyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        EXPECT_TRUE(DbUtil::removeAll<db::Game>().ok());
        EXPECT_TRUE(DbUtil::removeAll<db::Emulator>().ok());
    }
    void TearDown() override
    {
        EXPECT_TRUE(DbUtil::removeAll<db::Game>().ok());
        EXPECT_TRUE(DbUtil::removeAll<db::Emulator>().ok());
    }

    // An installed catalogue game in <rom>/FC/<id> with its files (written when `present`).
    db::Game game(int64_t id, const fs::path &folder, std::vector<std::string> files, bool present = true,
                  bool installed = true)
    {
        db::Game g;
        g.id = id;
        g.name = "game " + std::to_string(id);
        g.save_menu = folder.string();
        g.filenames = files;
        g.emu_type = 125;
        g.type = 1;
        g.installed = installed;
        for (const std::string &f : files) {
            if (present)
                writeBytes(folder / f, "rom");
        }
        EXPECT_TRUE(DbUtil::replace(g).ok());
        return g;
    }
    static std::set<int64_t> storedGameIds()
    {
        std::vector<db::Game> rows;
        DbUtil::getAll(rows).found();
        std::set<int64_t> ids;
        for (const db::Game &g : rows)
            ids.insert(g.id);
        return ids;
    }

    TempDir dir;
};

} // namespace

TEST_F(LibraryTidyTest, VanishedGamesLeaveTheLibraryAndTheRestStays)
{
    const fs::path rom = dir.path() / "Games";
    game(1000001, rom / "FC/1000001", {"a.nes"});                       // all there
    game(1000002, rom / "FC/1000002", {"b.nes"});                       // its file is deleted below
    game(1000003, rom / "FC/1000003", {"c1.cue", "c2.cue"}, false);     // folder made, both files missing
    fs::create_directories(rom / "FC/1000003");
    game(1000004, rom / "FC/1000004", {});                              // installed without file names
    game(1000005, rom / "FC/1000005", {"e.nes"}, false, false);         // an unfinished get: not installed
    game(1000006, rom / "FC/1000006", {"f.nes"});                       // its whole folder goes below: kept
    game(12, rom / "LocalGame/FC/0000012", {"本地 游戏.nes"});          // local import, there
    fs::remove(rom / "FC/1000002/b.nes");
    fs::remove_all(rom / "FC/1000006");

    LogCapture log;
    const LibraryTidy::Result result = LibraryTidy::run(StrUtil::utf8ToWide(rom.string()));
    EXPECT_FALSE(result.gamesSkipped);
    EXPECT_EQ(result.gamesRemoved, 3u);
    EXPECT_EQ(result.gamesKept, 1u);
    EXPECT_EQ(storedGameIds(), (std::set<int64_t>{1000001, 1000005, 1000006, 12}));

    const std::string text = log.text();
    EXPECT_NE(text.find("removed 1000002. because not exist game. " + (rom / "FC/1000002/b.nes").string()),
              std::string::npos) << text;
    EXPECT_NE(text.find("removed 1000003. because not exist game. " + (rom / "FC/1000003/c1.cue").string()),
              std::string::npos);
    EXPECT_NE(text.find("removed 1000003. because not exist game. " + (rom / "FC/1000003/c2.cue").string()),
              std::string::npos);
    EXPECT_NE(text.find("removed 1000004. because filenames is empty."), std::string::npos);
}

TEST_F(LibraryTidyTest, AProgramThatBeginsToEndLeavesTheRestToTheNextStart)
{
    const fs::path rom = dir.path() / "Games";
    game(1000001, rom / "FC/1000001", {"a.nes"}, false);
    fs::create_directories(rom / "FC/1000001");
    ProgramStop::request();
    LogCapture log;
    const LibraryTidy::Result stopped = LibraryTidy::run(StrUtil::utf8ToWide(rom.string()));
    ProgramStop::reset();
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.gamesRemoved, 0u);
    EXPECT_EQ(storedGameIds(), (std::set<int64_t>{1000001}));
    EXPECT_TRUE(log.contains("I | library tidy left off, the program ends")) << log.text();

    const LibraryTidy::Result next = LibraryTidy::run(StrUtil::utf8ToWide(rom.string()));
    EXPECT_FALSE(next.stopped);
    EXPECT_EQ(next.gamesRemoved, 1u);
    EXPECT_TRUE(storedGameIds().empty());
}

TEST_F(LibraryTidyTest, WithTheDownloadFolderOnAMissingMountEveryRowIsKept)
{
    // The drive that held the download folder is not mounted: neither it nor its mount point exists.
    const fs::path rom = dir.path() / "media/usb0/Games";
    for (int64_t id = 1000001; id <= 1000003; ++id)
        game(id, rom / "FC" / std::to_string(id), {"x.nes"}, false);
    game(3, rom / "LocalGame/FC/0000003", {"y.nes"}, false);
    game(1000009, rom / "FC/1000009", {}, false);

    LogCapture log;
    const LibraryTidy::Result result = LibraryTidy::run(StrUtil::utf8ToWide(rom.string()));
    EXPECT_TRUE(result.gamesSkipped);
    EXPECT_EQ(result.gamesRemoved, 0u);
    EXPECT_EQ(storedGameIds(), (std::set<int64_t>{1000001, 1000002, 1000003, 3, 1000009}));
    EXPECT_NE(log.text().find("W | download folder " + rom.string() + " missing, library tidy skipped"),
              std::string::npos) << log.text();
}

TEST_F(LibraryTidyTest, GamesWhoseFolderCannotBeSeenKeepTheirRows)
{
    const fs::path rom = dir.path() / "Games";
    fs::create_directories(rom / "FC");
    // Moved from a drive that is gone: the platform folder holding the game folder does not exist.
    game(1000001, dir.path() / "old-drive/Games/FC/1000001", {"a.nes"}, false);
    // On a mount point without its drive: the parent is there but empty.
    fs::create_directories(dir.path() / "mnt/usb1/FC");
    game(1000002, dir.path() / "mnt/usb1/FC/1000002", {"b.nes"}, false);
    // Behind a path that cannot be resolved (a symbolic-link loop stands in for a dead share).
    fs::create_symlink("loop2", dir.path() / "loop1");
    fs::create_symlink("loop1", dir.path() / "loop2");
    game(1000003, dir.path() / "loop1/FC/1000003", {"c.nes"}, false);
    // A folder gone from a platform folder that holds others (moved away, or its download folder
    // renamed away and made again): the game may be anywhere, its row stays.
    game(1000004, rom / "FC/1000004", {"d.nes"});
    game(1000005, rom / "FC/1000005", {"e.nes"});
    fs::remove_all(rom / "FC/1000005");
    // The control: a file deleted from its game's folder, which is there, goes.
    game(1000006, rom / "FC/1000006", {"f.nes"});
    fs::remove(rom / "FC/1000006/f.nes");

    LogCapture log;
    const LibraryTidy::Result result = LibraryTidy::run(StrUtil::utf8ToWide(rom.string()));
    EXPECT_EQ(result.gamesKept, 4u);
    EXPECT_EQ(result.gamesRemoved, 1u);
    EXPECT_EQ(storedGameIds(), (std::set<int64_t>{1000001, 1000002, 1000003, 1000004, 1000005}));
    EXPECT_NE(log.text().find("kept 1000001. folder"), std::string::npos) << log.text();
}

TEST_F(LibraryTidyTest, AGameInADownloadFolderRenamedAwayKeepsItsRowWhenTheOldPlaceHoldsGamesAgain)
{
    const fs::path rom = dir.path() / "Games";
    game(1000001, rom / "FC/1000001", {"a.nes"});
    fs::rename(rom, dir.path() / "Moved");
    // Something made the folder again and a newer game went into it.
    game(1000002, rom / "FC/1000002", {"b.nes"});

    const LibraryTidy::Result result = LibraryTidy::run(StrUtil::utf8ToWide(rom.string()));
    EXPECT_EQ(result.gamesRemoved, 0u);
    EXPECT_EQ(result.gamesKept, 1u);
    EXPECT_EQ(storedGameIds(), (std::set<int64_t>{1000001, 1000002}));
}

TEST_F(LibraryTidyTest, EmulatorsWhoseProgramVanishedBecomeNotInstalledAndKeepTheirRows)
{
    const auto emulator = [](int64_t id, int64_t type, const std::string &name, std::vector<std::string> executes,
                             bool installed) {
        db::Emulator e;
        e.id = id;
        e.emu_type = type;
        e.name = name;
        e.executes = std::move(executes);
        e.installed = installed;
        EXPECT_TRUE(DbUtil::replace(e).ok());
        return e;
    };
    emulator(1, 125, "fceux", {"fceux.exe"}, true);       // program there
    emulator(2, 120, "vba", {"bin\\vba.exe"}, true);      // program deleted
    emulator(3, 127, "desmume", {}, true);                // names no program: left alone
    emulator(4, 121, "snes9x", {"snes9x.exe"}, false);    // not installed: untouched
    writeBytes(fs::path(StrUtil::wideToUtf8(EmulatorUtil::getEmulatorDir(125, "fceux"))) / "fceux.exe", "MZ");
    writeBytes(fs::path(StrUtil::wideToUtf8(EmulatorUtil::getEmulatorDir(120, "vba"))) / "readme.txt", "x");

    EXPECT_EQ(LibraryTidy::tidyEmulators(), 1u);
    std::vector<db::Emulator> rows;
    ASSERT_TRUE(DbUtil::getAll(rows).found());
    ASSERT_EQ(rows.size(), 4u);
    for (const db::Emulator &e : rows)
        EXPECT_EQ(e.installed, e.id == 1 || e.id == 3) << e.name;
    // The files of the reset emulator are not touched.
    EXPECT_TRUE(fs::exists(fs::path(StrUtil::wideToUtf8(EmulatorUtil::getEmulatorDir(120, "vba"))) / "readme.txt"));
}
