/*
 * Checks how local games are imported into the library, how a game's file names and folder are
 * worked out, and what name a download is saved under. Each fixture test gets a fresh temporary
 * folder holding the configuration file, the download folder and the database. The configuration
 * is installed as the shared instance for the length of the test, so imports write real files and
 * rows that the test then reads back through the database. The last test builds its games by hand
 * and uses no fixture.
 */
#include <gtest/gtest.h>

#include "support/LogCapture.h"

#include "app/Config.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/GameUtil.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

// A download folder and a library of the test's own; no Handler, so toasts reach only the log.
class GameUtilTest : public ::testing::Test
{
protected:
    // Points the configuration file, the download folder and the database at the temporary folder,
    // so no test touches the user's own; a database that fails to start stops the test before any
    // import runs.
    void SetUp() override
    {
        TkUtil::configPath = tmp.wfile("tenrik.cfg");
        m_config = std::make_unique<Config>();
        m_config->RomPath = tmp.wfile("游戏");
        Config::setInstance(m_config.get());
        DbUtil::initStorage(tmp.wfile("tenrik.db"));
        ASSERT_TRUE(DbUtil::init());
    }
    // The instance is cleared because m_config is destroyed with the fixture, and a pointer left
    // in Config would dangle into the next test.
    void TearDown() override { Config::setInstance(nullptr); }

    // UTF-8 path inside the imported-games folder of the download folder; local("") is that folder
    // itself.
    std::string local(const std::string &rest) const { return tmp.file("游戏/LocalGame/" + rest); }

    // Every row in the library. EXPECT is used rather than ASSERT because gtest's ASSERT macros
    // only compile in functions returning void.
    static std::vector<db::Game> games()
    {
        std::vector<db::Game> rows;
        EXPECT_FALSE(DbUtil::getAll(rows).failed());
        return rows;
    }

    TempDir tmp;
    std::unique_ptr<Config> m_config;
};

} // namespace

TEST_F(GameUtilTest, ImportCopiesEveryFileAndNamesOnlyThePlayableOnes)
{
    writeBytes(tmp.file("src/最终幻想.cue"), std::string(524288, 'c'));
    writeBytes(tmp.file("src/最终幻想.bin"), std::string(1048576, 'b'));
    // The third path does not exist and is skipped without failing the import; the two real files
    // total 524288 + 1048576 = 1572864 bytes, 1.5 MiB, which the size check expects as "1.50".
    ASSERT_TRUE(GameUtil::importLocalGame(
        {tmp.wfile("src/最终幻想.cue"), tmp.wfile("src/最终幻想.bin"), tmp.wfile("src/missing.bin")}, 119, 0));

    const auto rows = games();
    ASSERT_EQ(rows.size(), 1u);
    const db::Game &g = rows[0];
    // Id 0 asks for a new id, which is 1 in an empty library; the game's folder under PS is that
    // id padded to seven digits.
    EXPECT_EQ(g.id, 1);
    EXPECT_EQ(g.name, "最终幻想");
    // The cue is copied but not listed: only the bin counts as playable for type 119.
    EXPECT_EQ(g.filenames, std::vector<std::string>{"最终幻想.bin"});
    EXPECT_EQ(g.size, "1.50") << "both files counted";
    EXPECT_EQ(g.save_menu, local("PS/0000001"));
    EXPECT_EQ(g.type, 2);
    EXPECT_EQ(g.emu_type, 119);
    EXPECT_EQ(g.icon, ":/icon/tenrik.png");
    EXPECT_TRUE(g.installed);
    EXPECT_EQ(readBytes(local("PS/0000001/最终幻想.cue")).size(), 524288u);
    EXPECT_TRUE(std::filesystem::exists(tmp.file("src/最终幻想.bin"))) << "a file from elsewhere is copied";

    // The same files again, now in place: nothing copied or removed, the row written again.
    ASSERT_TRUE(GameUtil::importLocalGame({StrUtil::utf8ToWide(local("PS/0000001/最终幻想.bin"))}, 119, 1));
    EXPECT_TRUE(std::filesystem::exists(local("PS/0000001/最终幻想.bin")));
    ASSERT_EQ(games().size(), 1u);
    EXPECT_EQ(games()[0].filenames, std::vector<std::string>{"最终幻想.bin"});

    // A file taken from another folder inside the imported-games folder is moved.
    writeBytes(local("stray/Mario.NeS"), "N");
    // The mixed-case extension is still taken as playable, and id 0 now gets 2, the next after the
    // first game.
    ASSERT_TRUE(GameUtil::importLocalGame({StrUtil::utf8ToWide(local("stray/Mario.NeS"))}, 125, 0));
    EXPECT_FALSE(std::filesystem::exists(local("stray/Mario.NeS")));
    EXPECT_TRUE(std::filesystem::exists(local("FC/0000002/Mario.NeS")));
}

TEST_F(GameUtilTest, PreparingOnAnotherThreadCopiesAndLeavesTheRowToTheCaller)
{
    // The scan and the import page copy on the pool and store the row on their own.
    writeBytes(tmp.file("src/Sonic.md"), "rom");
    db::Game game;
    bool prepared = false;
    // The result and the game are written only on the worker and read after join, which orders
    // them without a lock.
    std::thread worker([&] { prepared = GameUtil::prepareLocalGame({tmp.wfile("src/Sonic.md")}, 122, 12, game); });
    worker.join();
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(games().empty()) << "nothing stored yet";
    // The caller's id 12 is used as given and shapes the folder as MD/0000012.
    EXPECT_EQ(game.id, 12);
    EXPECT_EQ(game.name, "Sonic");
    EXPECT_EQ(game.save_menu, local("MD/0000012"));
    EXPECT_TRUE(game.installed);
    EXPECT_EQ(readBytes(local("MD/0000012/Sonic.md")), "rom");
}

TEST_F(GameUtilTest, AFileThatCannotBeCopiedFailsTheImportEvenWhenALaterOneIsCopied)
{
    // The cue cannot be read (reading a process's memory from its start fails, even as root);
    // the bin copies.
    std::filesystem::create_directories(tmp.file("src"));
    std::filesystem::create_symlink("/proc/self/mem", tmp.file("src/Disc.cue"));
    writeBytes(tmp.file("src/Disc.bin"), "bin");
    LogCapture log;
    EXPECT_FALSE(GameUtil::importLocalGame({tmp.wfile("src/Disc.cue"), tmp.wfile("src/Disc.bin")}, 119, 3));
    // The error names the game's destination folder, not the source file that failed.
    EXPECT_TRUE(log.contains("E | 复制文件失败 (" + local("PS/0000003") + ")")) << log.text();
    EXPECT_TRUE(games().empty()) << "no row for a game whose files are not all there";
    // A source outside the library is copied, not moved, so it survives the failed import.
    EXPECT_TRUE(std::filesystem::exists(tmp.file("src/Disc.bin")));
}

// A download folder that is a file: the import fails, saying so once and naming the folder.
TEST_F(GameUtilTest, ADownloadFolderThatIsAFileIsNamedWhenTheImportFails)
{
    writeBytes(tmp.file("not-a-folder"), "a file where the download folder should be");
    // m_config is the shared instance, so changing it here changes the folder the import reads.
    m_config->RomPath = tmp.wfile("not-a-folder");
    writeBytes(tmp.file("src/Disc.cue"), "cue");
    writeBytes(tmp.file("src/Disc.bin"), "bin");
    LogCapture log;
    EXPECT_FALSE(GameUtil::importLocalGame({tmp.wfile("src/Disc.cue"), tmp.wfile("src/Disc.bin")}, 119, 4));
    const std::string told = "E | 下载路径无法使用，请重新设置 (" + tmp.file("not-a-folder") + ")";
    const std::string text = log.text();
    ASSERT_NE(text.find(told), std::string::npos) << text;
    // Searching again from one past the first match shows the message was logged exactly once.
    EXPECT_EQ(text.find(told, text.find(told) + 1), std::string::npos) << "said once";
    EXPECT_TRUE(games().empty());
}

TEST_F(GameUtilTest, NothingPlayableIsRefusedWithAnErrorToast)
{
    writeBytes(tmp.file("src/readme.txt"), "t");
    // A bare name equal to an extension has no extension and is not taken as playable.
    writeBytes(tmp.file("src/nes"), "no extension");
    LogCapture log;
    EXPECT_FALSE(GameUtil::importLocalGame({tmp.wfile("src/readme.txt"), tmp.wfile("src/nes")}, 125, 0));
    EXPECT_TRUE(log.contains("E | 不存在游戏文件")) << log.text();
    EXPECT_TRUE(games().empty());
    // The import is refused before any copying, so the imported-games folder is never created.
    EXPECT_FALSE(std::filesystem::exists(local("")));
}

TEST_F(GameUtilTest, FillGameNamesListsThePlayableFilesOfTheFolder)
{
    writeBytes(tmp.file("g/a.zip"), "z");
    writeBytes(tmp.file("g/b.nes"), "n");
    // A folder named like a ROM must not be listed; only files count.
    std::filesystem::create_directories(tmp.file("g/sub.nes"));
    std::filesystem::create_directories(tmp.file("empty"));

    db::Game arcade;
    arcade.id = 7;
    arcade.emu_type = 126; // no list of its own: ZIP only
    arcade.save_menu = tmp.file("g");
    EXPECT_TRUE(GameUtil::fillGameNames(arcade));
    EXPECT_EQ(arcade.filenames, std::vector<std::string>{"a.zip"});
    // A second fill does nothing once the list is filled, and reports false.
    EXPECT_FALSE(GameUtil::fillGameNames(arcade)) << "names already there";

    db::Game fc;
    fc.id = 8;
    fc.emu_type = 125;
    fc.save_menu = tmp.file("g");
    EXPECT_TRUE(GameUtil::fillGameNames(fc));
    // Type 125 takes ZIP archives besides .nes files, unlike type 126, which took only the ZIP.
    EXPECT_EQ(fc.filenames, (std::vector<std::string>{"a.zip", "b.nes"}));
    // getGameFiles joins save_menu with each listed name.
    EXPECT_EQ(GameUtil::getGameFiles(fc),
              (std::vector<std::wstring>{tmp.wfile("g/a.zip"), tmp.wfile("g/b.nes")}));

    db::Game noId = fc;
    noId.id = 0;
    noId.filenames.clear();
    // A game with id 0 is never filled, even when its folder holds playable files.
    EXPECT_FALSE(GameUtil::fillGameNames(noId));
    EXPECT_TRUE(noId.filenames.empty());

    LogCapture log;
    db::Game empty;
    empty.id = 9;
    empty.save_menu = tmp.file("empty");
    EXPECT_FALSE(GameUtil::fillGameNames(empty));
    // An empty folder is only a warning in the log, and the game is left with no names.
    EXPECT_TRUE(log.contains("W | fillGameNames. menu " + tmp.file("empty") + " is empty")) << log.text();
}

TEST_F(GameUtilTest, DownloadFileNameOfArcadeSetsAndOtherGames)
{
    db::Game g;
    g.id = 1234;
    g.filename = "kof97.zip";
    for (int type : {123, 126, 146}) {
        g.emu_type = type;
        // For these three types the stored filename is kept as it is.
        EXPECT_EQ(GameUtil::getDownloadFileName(g), L"kof97.zip") << type;
    }
    g.emu_type = 125;
    // For any other type the name is the id with .zip: 1234 gives 1234.zip.
    EXPECT_EQ(GameUtil::getDownloadFileName(g), L"1234.zip");
}

// Where a get (or the retry of a failed one) puts a game: only a catalogue game not yet installed
// follows the download folder set now; one installed, or imported, stays where its files are.
TEST(GameUtilFolder, OnlyACatalogueGameNotYetInstalledFollowsTheDownloadFolder)
{
    const struct
    {
        const char *what;
        int32_t type;
        bool installed;
        std::string stored;
        std::wstring expected;
    } cases[] = {
        {"new to the library", 1, false, "", L"/新/Games/FC/1000001"},
        {"a get that never ended", 1, false, "/旧/Games/FC/1000001", L"/新/Games/FC/1000001"},
        {"installed", 1, true, "/旧/Games/FC/1000001", L"/旧/Games/FC/1000001"},
        {"imported", 2, false, "/旧/Games/LocalGame/FC/0000001", L"/旧/Games/LocalGame/FC/0000001"},
    };
    for (const auto &c : cases) {
        db::Game game;
        // Catalogue games (type 1) and imported ones (type 2) get ids of different shapes,
        // matching the seven-digit folders in the cases.
        game.id = c.type == 1 ? 1000001 : 1;
        game.emu_type = 125;
        game.type = c.type;
        game.installed = c.installed;
        game.save_menu = c.stored;
        // A following game's folder is the download folder, then the platform folder FC, then the
        // id, whatever path was stored.
        EXPECT_EQ(GameUtil::getFolder(game, L"/新/Games"), c.expected) << c.what;
        EXPECT_EQ(GameUtil::followsDownloadFolder(game, L"/新/Games"), c.type == 1 && !c.installed) << c.what;
        // With no download folder set, every case gets its stored path back, even a new game whose
        // stored path is empty.
        EXPECT_EQ(GameUtil::getFolder(game, L""), StrUtil::utf8ToWide(c.stored)) << c.what << ", no folder set";
        EXPECT_FALSE(GameUtil::followsDownloadFolder(game, L"")) << c.what << ", no folder set";
    }
}
