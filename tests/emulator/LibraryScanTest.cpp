// The folder scan and the name refresh against a real library file, real folders and the local
// test service standing in for the catalogue.
#include <gtest/gtest.h>

#include "app/Config.h"
#include "app/Reporter.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/LibraryScan.h"
#include "records/Game.h"
#include "support/LibraryState.h"
#include "support/LockedFile.h"
#include "support/LogCapture.h"
#include "support/ServiceFixtures.h"
#include "support/TempDir.h"
#include "support/TestService.h"
#include "web/ServiceUrls.h"
#include "web/TKHttp.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using tenrik::test::TempDir;
using tenrik::test::TestService;
using tenrik::test::writeBytes;
namespace fixtures = tenrik::test::fixtures;
namespace endpoint = tenrik::test::endpoint;

namespace {

class LibraryScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(tmp.path() / "cache");
        TkUtil::cacheDir = tmp.wfile("cache");
        TkUtil::configPath = tmp.wfile("tenrik.cfg");
        m_config = std::make_unique<Config>();
        m_config->RomPath = tmp.wfile("游戏");
        m_config->Lang = 1;
        Config::setInstance(m_config.get());
        DbUtil::initStorage(tmp.wfile("tenrik.db"));
        ASSERT_TRUE(DbUtil::init());
        m_oldClient = CLIENT_URL;
        CLIENT_URL = service.url();
        service.setGames({fixtures::game(1000001, "魂斗罗", "125", "fc"), fixtures::game(1000002, "Contra", "125", "fc"),
                          fixtures::game(1000003, "超级马里奥", "121", "sfc")});
    }
    void TearDown() override
    {
        CLIENT_URL = m_oldClient;
        Config::setInstance(nullptr);
    }

    std::string rom(const std::string &rest) const { return tmp.file("游戏/" + rest); }
    std::wstring romPath() const { return tmp.wfile("游戏"); }
    // The id the next import takes; -1 when the library's ids could not be read.
    int64_t nextLocalId() const
    {
        int64_t id = 0;
        return LibraryScan::nextLocalId(romPath(), id).failed() ? -1 : id;
    }

    static std::map<int64_t, db::Game> rows()
    {
        std::vector<db::Game> all;
        EXPECT_FALSE(DbUtil::getAll(all).failed());
        std::map<int64_t, db::Game> byId;
        for (auto &row : all)
            byId[row.id] = row;
        return byId;
    }

    static db::Game catalogueRow(int64_t id, const std::string &name, const std::string &folder, int32_t lang)
    {
        db::Game g;
        g.id = id;
        g.name = name;
        g.save_menu = folder;
        g.filenames = {std::to_string(id) + ".nes"};
        g.emu_type = 125;
        g.type = 1;
        g.lang = lang;
        g.update_time = 1700000000;
        g.installed = true;
        return g;
    }

    TempDir tmp;
    TestService service;
    std::unique_ptr<Config> m_config;
    std::string m_oldClient;
};

} // namespace

TEST_F(LibraryScanTest, CandidatesFollowTheFolderRules)
{
    writeBytes(rom("FC/123456/a.nes"), "x");            // too small for the catalogue: ignored
    writeBytes(rom("FC/1000001/b.nes"), "x");           // catalogue game
    writeBytes(rom("LocalGame/FC/123456/c.nes"), "x");  // local game
    writeBytes(rom("LocalGame/FC/1000001/d.nes"), "x"); // too large for a local game: ignored
    writeBytes(rom("LocalGame/GBA/我的游戏/e.gba"), "x"); // not a number: a new local game
    std::filesystem::create_directories(rom("SFC/1000003"));        // empty: ignored
    std::filesystem::create_directories(rom("LocalGame/FC/0000009")); // empty: ignored
    writeBytes(rom("FC/notes.txt"), "a file, not a folder");

    const auto candidates = LibraryScan::findCandidates(romPath());
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].id, 1000001);
    EXPECT_EQ(candidates[0].type, 1);
    EXPECT_EQ(candidates[0].emu_type, 125);
    EXPECT_EQ(candidates[0].save_menu, rom("FC/1000001"));
    EXPECT_TRUE(candidates[0].name.empty());
    EXPECT_FALSE(candidates[0].installed);
    // Local pass in table order: GBA (120) comes before FC (125).
    EXPECT_EQ(candidates[1].id, 0);
    EXPECT_EQ(candidates[1].emu_type, 120);
    EXPECT_EQ(candidates[1].type, 2);
    EXPECT_EQ(candidates[2].id, 123456);
    EXPECT_EQ(candidates[2].save_menu, rom("LocalGame/FC/123456"));
}

TEST_F(LibraryScanTest, ScanRestoresFetchesAndImports)
{
    // Known in the current language: restored as stored, no request.
    writeBytes(rom("FC/1000001/1000001.nes"), "rom");
    db::Game known = catalogueRow(1000001, "魂斗罗 (旧名)", rom("FC/1000001"), 1);
    known.installed = false;
    EXPECT_TRUE(DbUtil::replace(known).ok());
    // Known in another language: fetched again, named in the current one, install time kept.
    writeBytes(rom("FC/1000002/contra.nes"), "rom");
    writeBytes(rom("FC/1000002/readme.txt"), "not a game file");
    EXPECT_TRUE(DbUtil::replace(catalogueRow(1000002, "Contra (en)", rom("FC/1000002"), 2)).ok());
    // Unknown catalogue folder: fetched and written.
    writeBytes(rom("SFC/1000003/mario.sfc"), "rom");
    // New local folders: one numbered, one named.
    writeBytes(rom("LocalGame/FC/0000007/zelda.nes"), "rom");
    writeBytes(rom("LocalGame/GBA/新游戏/pokemon.gba"), "rom");

    std::vector<std::pair<size_t, size_t>> steps;
    const auto outcome = LibraryScan::scan(romPath(), 1, [&](size_t done, size_t total) { steps.emplace_back(done, total); });
    EXPECT_EQ(outcome.candidates, 5u);
    EXPECT_EQ(outcome.restored, 1u);
    EXPECT_EQ(outcome.fetched, 2u);
    EXPECT_EQ(outcome.imported, 2u);
    EXPECT_EQ(outcome.failed, 0u);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps.front(), std::make_pair(size_t{0}, size_t{5}));
    EXPECT_EQ(steps.back(), std::make_pair(size_t{5}, size_t{5}));

    EXPECT_EQ(service.count(endpoint::gameInfo), 2u) << "the game of the current language needs no request";
    const auto all = rows();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.at(1000001).name, "魂斗罗 (旧名)");
    EXPECT_TRUE(all.at(1000001).installed);
    EXPECT_EQ(all.at(1000002).name, "Contra");
    EXPECT_EQ(all.at(1000002).lang, 1);
    EXPECT_EQ(all.at(1000002).filenames, std::vector<std::string>{"contra.nes"});
    EXPECT_EQ(all.at(1000002).update_time, 1700000000);
    EXPECT_EQ(all.at(1000003).name, "超级马里奥");
    EXPECT_EQ(all.at(1000003).emu_type, 121);
    EXPECT_TRUE(all.at(1000003).installed);
    EXPECT_EQ(all.at(7).type, 2);
    EXPECT_EQ(all.at(7).name, "zelda");
    EXPECT_EQ(all.at(8).type, 2) << "the named folder took the id after the numbered ones";
    EXPECT_EQ(all.at(8).save_menu, rom("LocalGame/GBA/0000008"));
    EXPECT_TRUE(std::filesystem::exists(rom("LocalGame/GBA/0000008/pokemon.gba")));
}

TEST_F(LibraryScanTest, OfflineScanKeepsEveryRow)
{
    // Rows before the scan: one in another language whose folder is in place, one outside the
    // scanned folders, one of the scanned folders whose folder is gone, one not yet installed.
    writeBytes(rom("FC/1000002/contra.nes"), "rom");
    const db::Game otherLanguage = catalogueRow(1000002, "Contra (en)", rom("FC/1000002"), 2);
    const db::Game outside = catalogueRow(1000005, "Outside", tmp.file("elsewhere/1000005"), 2);
    const db::Game gone = catalogueRow(1000006, "Gone", rom("FC/1000006"), 1);
    db::Game pending = catalogueRow(1000007, "Pending", rom("FC/1000007"), 1);
    pending.installed = false;
    pending.filenames.clear();
    for (const auto &row : {otherLanguage, outside, gone, pending})
        EXPECT_TRUE(DbUtil::replace(row).ok());
    writeBytes(rom("FC/1000001/new.nes"), "rom"); // unknown to the library
    writeBytes(rom("FC/1000007/1000007.zip.cache"), "part of a download");
    service.stop();

    LogCapture log;
    size_t least = SIZE_MAX;
    // Whenever the scan asks the catalogue, the table still holds every row it held.
    auto fetch = [&](apifox::Game &out, int64_t id, std::shared_ptr<std::string> msg) {
        least = std::min(least, rows().size());
        return TKHttp::getGameInfo(out, id, msg);
    };
    const auto outcome = LibraryScan::scan(romPath(), 1, {}, fetch);
    EXPECT_EQ(least, 4u);
    EXPECT_EQ(outcome.fetched, 0u);
    EXPECT_EQ(outcome.failed, 3u) << "two requests failed, the unfinished download has no game file";
    EXPECT_TRUE(log.contains("scan game fail. getGameInfo not ok,  id 1000001"));

    const auto all = rows();
    ASSERT_EQ(all.size(), 4u) << "no row lost, none added";
    EXPECT_EQ(all.at(1000002), otherLanguage) << "a failed request leaves the row as it was";
    EXPECT_EQ(all.at(1000005), outside);
    EXPECT_EQ(all.at(1000007), pending) << "a partial download is no installed game";
    EXPECT_FALSE(all.at(1000006).installed) << "its folder is gone: kept, but no longer installed";
    EXPECT_EQ(all.at(1000006).name, "Gone");
    EXPECT_EQ(outcome.uninstalled, 1u);
}

// The library file turns read-only while the scan is under way (asking the catalogue): what
// it then finds is counted as not stored, under no kind, and the table is as it was.
TEST_F(LibraryScanTest, RowsTheLibraryRefusesAreCountedAsNotStored)
{
    const db::Game gone = catalogueRow(1000006, "Gone", rom("FC/1000006"), 1);
    EXPECT_TRUE(DbUtil::replace(gone).ok());
    writeBytes(rom("FC/1000001/new.nes"), "rom");
    writeBytes(rom("LocalGame/FC/新的/zelda.nes"), "rom");

    std::optional<tenrik::test::LockedFile> locked;
    auto fetch = [&](apifox::Game &out, int64_t id, std::shared_ptr<std::string> msg) {
        if (!locked)
            locked.emplace(DbUtil::filePath());
        return TKHttp::getGameInfo(out, id, msg);
    };
    LogCapture log;
    const auto outcome = LibraryScan::scan(romPath(), 1, {}, fetch);
    ASSERT_TRUE(locked.has_value());
    const std::string refused = locked->refused();
    locked.reset();
    if (!refused.empty())
        GTEST_SKIP() << refused;
    EXPECT_EQ(outcome.libraryFault, db::Fault::Unwritable) << "the file was fine when the scan began, not after";
    EXPECT_EQ(outcome.candidates, 2u);
    EXPECT_EQ(outcome.fetched, 0u);
    EXPECT_EQ(outcome.imported, 0u);
    EXPECT_EQ(outcome.uninstalled, 0u);
    EXPECT_EQ(outcome.unstored, 3u) << "the fetched game, the import and the gone game's change";
    EXPECT_TRUE(log.contains("imported 0")) << "the log's counts are of rows stored";
    const auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.at(1000006), gone);
}

// A library file that cannot be written, or is damaged, is found before anything moves: the
// scan is refused and a new local folder stays where it is.
TEST_F(LibraryScanTest, AScanOfALibraryThatCannotBeWrittenTouchesNothing)
{
    const std::string found = rom("LocalGame/FC/新的/zelda.nes");
    writeBytes(found, "rom");
    const std::wstring sound = tmp.wfile("tenrik.db");
    const std::string damaged = tmp.file("damaged/tenrik.db");
    writeBytes(damaged, std::string(16384, '\x5a'));
    DbUtil::initStorage(StrUtil::utf8ToWide(damaged));
    auto outcome = LibraryScan::scan(romPath(), 1);
    DbUtil::initStorage(sound);
    EXPECT_EQ(outcome.libraryFault, db::Fault::Damaged);
    EXPECT_EQ(outcome.imported, 0u);
    EXPECT_TRUE(std::filesystem::exists(found));

    tenrik::test::LockedFile locked(DbUtil::filePath());
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    outcome = LibraryScan::scan(romPath(), 1);
    EXPECT_EQ(outcome.libraryFault, db::Fault::Unwritable);
    EXPECT_EQ(outcome.imported, 0u);
    EXPECT_TRUE(std::filesystem::exists(found));
    EXPECT_FALSE(std::filesystem::exists(rom("LocalGame/FC/0000001")));
}

TEST_F(LibraryScanTest, RefreshNamesAsksOnlyForOtherLanguages)
{
    writeBytes(rom("FC/1000001/a.nes"), "rom");
    writeBytes(rom("FC/1000002/b.nes"), "rom");
    EXPECT_TRUE(DbUtil::replace(catalogueRow(1000001, "old name", rom("FC/1000001"), 2)).ok());
    EXPECT_TRUE(DbUtil::replace(catalogueRow(1000002, "Contra", rom("FC/1000002"), 1)).ok());
    db::Game local = catalogueRow(5, "local", rom("LocalGame/FC/0000005"), 0);
    local.type = 2;
    EXPECT_TRUE(DbUtil::replace(local).ok());
    db::Game unknown = catalogueRow(1000009, "not in the catalogue", rom("FC/1000009"), 2);
    EXPECT_TRUE(DbUtil::replace(unknown).ok());

    EXPECT_EQ(LibraryScan::refreshNames(1).rewritten, 1u);
    const auto requests = service.requests(endpoint::gameInfo);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].field("gameid"), "1000001");
    EXPECT_EQ(requests[1].field("gameid"), "1000009");
    const auto all = rows();
    EXPECT_EQ(all.at(1000001).name, "魂斗罗");
    EXPECT_EQ(all.at(1000001).lang, 1);
    EXPECT_EQ(all.at(1000001).filenames, std::vector<std::string>{"1000001.nes"}) << "file names kept";
    EXPECT_EQ(all.at(1000009), unknown);
    EXPECT_EQ(all.at(5), local);
}

// The library cannot be read (held by another program, its game table damaged) or refuses the
// new name (read-only): the refresh says what the file met, rewrites nothing and asks the
// catalogue for no name it could not store.
class NameRefreshRefusedTest : public LibraryScanTest
{
protected:
    void SetUp() override
    {
        LibraryScanTest::SetUp();
        writeBytes(rom("FC/1000001/a.nes"), "rom");
        writeBytes(rom("FC/1000002/b.nes"), "rom");
        ASSERT_TRUE(DbUtil::replace(catalogueRow(1000001, "old name", rom("FC/1000001"), 2)).ok());
        ASSERT_TRUE(DbUtil::replace(catalogueRow(1000002, "Contra", rom("FC/1000002"), 2)).ok());
    }
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto &[id, row] : rows())
            out.push_back(row.name);
        return out;
    }
    const std::vector<std::string> before{"old name", "Contra"};
};

TEST_F(NameRefreshRefusedTest, AFileThatCannotBeReadIsToldAndNothingIsAsked)
{
    LibraryScan::Renamed renamed;
    {
        tenrik::test::HeldLibrary held(DbUtil::filePath());
        ASSERT_TRUE(held.refused().empty()) << held.refused();
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(200));
        renamed = LibraryScan::refreshNames(1);
        DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
    }
    EXPECT_EQ(renamed.libraryFault, db::Fault::Busy);
    EXPECT_EQ(renamed.rewritten, 0u);
    EXPECT_EQ(names(), before);

    ASSERT_EQ(tenrik::test::damageTable(DbUtil::filePath(), "Game"), "");
    DbUtil::initStorage(tmp.wfile("tenrik.db"));
    renamed = LibraryScan::refreshNames(1);
    EXPECT_EQ(renamed.libraryFault, db::Fault::Damaged);
    EXPECT_EQ(renamed.rewritten, 0u);
    EXPECT_EQ(service.count(endpoint::gameInfo), 0u);
}

TEST_F(NameRefreshRefusedTest, ANameTheFileRefusesIsToldAndEndsTheRefresh)
{
    tenrik::test::LockedFile locked(DbUtil::filePath());
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    const LibraryScan::Renamed renamed = LibraryScan::refreshNames(1);
    EXPECT_EQ(renamed.libraryFault, db::Fault::Unwritable);
    EXPECT_EQ(renamed.rewritten, 0u);
    EXPECT_EQ(service.count(endpoint::gameInfo), 1u) << "no name asked after the first refused";
    EXPECT_EQ(names(), before);
}

// The download folder was changed since the games were got: their rows name the old folder, where
// their files still are. A refresh of the names must not move them under the new folder.
TEST_F(LibraryScanTest, ANameRefreshChangesNamesAndLanguageOnly)
{
    const auto old = [&](const std::string &rest) { return tmp.file("旧的下载目录/" + rest); };
    const auto stored = [&](int64_t id, const std::string &name, const std::string &folder) {
        db::Game g = catalogueRow(id, name, folder, 2);
        g.icon = "/covers/" + std::to_string(id) + "-en.png";
        g.size = "0.50";
        writeBytes(folder + "/" + g.filenames.front(), "rom");
        EXPECT_TRUE(DbUtil::replace(g).ok());
        return g;
    };
    const db::Game contra = stored(1000001, "Contra", old("FC/1000001"));
    // Recorded as FC; the catalogue lists it as SFC today. Its files stay an FC game's.
    const db::Game mario = stored(1000003, "Mario", old("FC/1000003"));
    // Its reply is another game's record.
    const db::Game mixedUp = stored(1000002, "Mixed up", old("FC/1000002"));
    auto fetch = [](apifox::Game &out, int64_t id, std::shared_ptr<std::string> msg) {
        return TKHttp::getGameInfo(out, id == 1000002 ? 1000001 : id, std::move(msg));
    };

    EXPECT_EQ(LibraryScan::refreshNames(1, {}, fetch).rewritten, 2u);
    const auto all = rows();
    ASSERT_EQ(all.size(), 3u);
    db::Game expected = contra;
    expected.name = "魂斗罗";
    expected.lang = 1;
    EXPECT_EQ(all.at(1000001), expected) << all.at(1000001).save_menu;
    expected = mario;
    expected.name = "超级马里奥";
    expected.lang = 1;
    EXPECT_EQ(all.at(1000003), expected) << all.at(1000003).save_menu;
    EXPECT_EQ(all.at(1000002), mixedUp) << "another game's record names nothing here";
}

TEST_F(LibraryScanTest, AScannedGameIsRecordedWhereTheScanFoundIt)
{
    // The catalogue lists 1000003 as SFC; its files lie in the FC folder.
    writeBytes(rom("FC/1000003/mario.nes"), "rom");
    // Known in another language, naming one file of two: its choice, icon and time stay.
    writeBytes(rom("FC/1000002/contra.nes"), "rom");
    writeBytes(rom("FC/1000002/contra-hack.nes"), "rom");
    db::Game contra = catalogueRow(1000002, "Contra (en)", rom("FC/1000002"), 2);
    contra.filenames = {"contra.nes"};
    contra.icon = "/covers/contra-en.png";
    EXPECT_TRUE(DbUtil::replace(contra).ok());
    // Known in another language with a file name its folder no longer holds: named again.
    writeBytes(rom("FC/1000001/魂斗罗 (修订).nes"), "rom");
    EXPECT_TRUE(DbUtil::replace(catalogueRow(1000001, "Contra", rom("FC/1000001"), 2)).ok());
    // A folder whose reply is another game's record.
    writeBytes(rom("FC/1000004/other.nes"), "rom");
    auto fetch = [](apifox::Game &out, int64_t id, std::shared_ptr<std::string> msg) {
        return TKHttp::getGameInfo(out, id == 1000004 ? 1000003 : id, std::move(msg));
    };

    const auto outcome = LibraryScan::scan(romPath(), 1, {}, fetch);
    EXPECT_EQ(outcome.fetched, 3u);
    EXPECT_EQ(outcome.failed, 1u);
    const auto all = rows();
    ASSERT_EQ(all.size(), 3u) << "nothing for the folder answered with another game";
    const db::Game &mario = all.at(1000003);
    EXPECT_EQ(mario.save_menu, rom("FC/1000003"));
    EXPECT_EQ(mario.emu_type, 125) << "the platform whose folder holds its files";
    EXPECT_EQ(mario.filenames, std::vector<std::string>{"mario.nes"});
    EXPECT_EQ(mario.name, "超级马里奥");
    EXPECT_TRUE(mario.installed);
    db::Game expected = contra;
    expected.name = "Contra";
    expected.lang = 1;
    EXPECT_EQ(all.at(1000002), expected);
    EXPECT_EQ(all.at(1000001).filenames, std::vector<std::string>{"魂斗罗 (修订).nes"});
    EXPECT_EQ(all.at(1000001).name, "魂斗罗");
}

TEST_F(LibraryScanTest, OnlyAGamesOwnFolderMayBeDeleted)
{
    auto game = [](int64_t id, int32_t type, int32_t emuType, const std::string &folder) {
        db::Game g;
        g.id = id;
        g.type = type;
        g.emu_type = emuType;
        g.save_menu = folder;
        return g;
    };
    const struct
    {
        db::Game game;
        bool own;
    } cases[] = {
        {game(1000001, 1, 125, rom("FC/1000001")), true},
        {game(1000001, 1, 125, rom("FC/1000001/")), true},
        {game(1000001, 1, 125, rom("FC\\1000001")), true},
        {game(7, 2, 125, rom("LocalGame/FC/0000007")), true},
        {game(7, 2, 125, rom("LocalGame/FC/7")), false},
        {game(1000001, 1, 125, rom("FC/1000002")), false},
        {game(1000001, 1, 125, rom("SFC/1000001")), false},
        {game(1000001, 1, 125, rom("FC")), false},
        {game(1000001, 1, 125, rom("")), false},
        {game(1000001, 1, 125, rom("FC/1000001/../..")), false},
        {game(1000001, 1, 125, "/"), false},
        {game(1000001, 1, 125, ""), false},
        {game(1000001, 1, 125, tmp.file("elsewhere/FC/1000001")), false},
        {game(7, 1, 125, rom("FC/7")), false},
        {game(1000001, 2, 125, rom("LocalGame/FC/1000001")), false},
        {game(1000001, 1, 999, rom("/1000001")), false},
        {game(0, 2, 125, rom("LocalGame/FC/0000000")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LibraryScan::isOwnGameFolder(c.game, romPath()), c.own) << c.game.save_menu;
    EXPECT_FALSE(LibraryScan::isOwnGameFolder(cases[0].game, L""));
}

TEST_F(LibraryScanTest, NewLocalFoldersNeverTakeTheIdOfANumberedOne)
{
    // GBA comes before FC in the scan: the named GBA folder is imported before FC's folder 7.
    writeBytes(rom("LocalGame/GBA/新游戏/a.gba"), "rom");
    writeBytes(rom("LocalGame/FC/0000007/b.nes"), "rom");
    db::Game known;
    known.id = 6;
    known.type = 2;
    known.emu_type = 125;
    known.save_menu = tmp.file("elsewhere");
    EXPECT_TRUE(DbUtil::replace(known).ok());
    const auto outcome = LibraryScan::scan(romPath(), 1);
    EXPECT_EQ(outcome.imported, 2u);
    const auto all = rows();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.at(7).name, "b");
    EXPECT_EQ(all.at(8).name, "a");
    EXPECT_EQ(all.at(8).save_menu, rom("LocalGame/GBA/0000008"));
}

TEST_F(LibraryScanTest, NextLocalIdFollowsTheLibraryAndTheNumberedFolders)
{
    EXPECT_EQ(nextLocalId(), 1);
    db::Game known;
    known.id = 3;
    known.type = 2;
    known.emu_type = 125;
    known.save_menu = rom("LocalGame/FC/0000003");
    EXPECT_TRUE(DbUtil::replace(known).ok());
    EXPECT_EQ(nextLocalId(), 4);
    writeBytes(rom("LocalGame/GBA/0000009/a.gba"), "rom"); // unknown to the library
    std::filesystem::create_directories(rom("LocalGame/FC/0000020")); // empty: free to use
    writeBytes(rom("LocalGame/FC/named/b.nes"), "rom");
    writeBytes(rom("FC/1000001/c.nes"), "rom"); // a catalogue game
    EXPECT_EQ(nextLocalId(), 10);
}

namespace {

// The regular files below a folder, as paths relative to it, sorted.
std::vector<std::string> filesBelow(const std::filesystem::path &root)
{
    std::vector<std::string> out;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            out.push_back(std::filesystem::relative(entry.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs the scan in a child program that stops at `point` of its file work, and ends it there
// with SIGKILL. False when the child never got there.
bool scanKilledAt(const std::string &point, const std::string &romPath, const std::string &library,
                  std::string &said)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TENRIK_TEST_PAUSE_AT", QString::fromStdString(point));
    child.setProcessEnvironment(env);
    child.setReadChannel(QProcess::StandardError);
    child.start(QStringLiteral(TENRIK_SCAN_CHILD), {QString::fromStdString(romPath), QString::fromStdString(library)});
    const std::string paused = "paused at " + point;
    QElapsedTimer clock;
    clock.start();
    while (said.find(paused) == std::string::npos && clock.elapsed() < 60000
           && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardError().toStdString();
    }
    if (said.find(paused) == std::string::npos) {
        child.waitForFinished(10000);
        said += child.readAllStandardError().toStdString() + child.readAllStandardOutput().toStdString();
        return false;
    }
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    return child.exitStatus() == QProcess::CrashExit && child.exitCode() == SIGKILL;
}

} // namespace

// A scan imports a folder without a number by copying its files into the game's numbered folder
// and removing the originals; the row is stored afterwards, in a batch. A scan killed in the
// middle of that once left the files twice, and the next scan stored two rows for one game.
// Killed at each point of the move, the next scan finishes it: one row, each file once.
TEST_F(LibraryScanTest, AScanKilledDuringALocalImportLeavesOneGameAfterTheNextScan)
{
    const struct
    {
        const char *point;
        size_t filesAfterKill; // below LocalGame: the two known games' and the new game's copies
    } cases[] = {
        {"local-import-copied-one", 5},
        {"local-import-copied", 6},
        {"local-import-removed-one", 5},
    };
    const std::string disk1(3 << 20, 'a');
    const std::string disk2 = "second disk";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.point);
        const std::string root = tmp.file(std::string("kill-") + c.point);
        const std::string library = root + ".db";
        m_config->RomPath = StrUtil::utf8ToWide(root);
        DbUtil::initStorage(StrUtil::utf8ToWide(library));
        ASSERT_TRUE(DbUtil::init());
        writeBytes(root + "/LocalGame/FC/0000001/one.nes", "1");
        writeBytes(root + "/LocalGame/FC/0000002/two.nes", "2");
        ASSERT_EQ(LibraryScan::scan(StrUtil::utf8ToWide(root), 1).imported, 2u);
        writeBytes(root + "/LocalGame/FC/新游戏/disk1.nes", disk1);
        writeBytes(root + "/LocalGame/FC/新游戏/disk2.nes", disk2);

        std::string said;
        ASSERT_TRUE(scanKilledAt(c.point, root, library, said)) << said;
        EXPECT_EQ(filesBelow(root + "/LocalGame").size(), c.filesAfterKill);
        EXPECT_EQ(rows().size(), 2u) << "the child was killed before it stored the row";

        const auto outcome = LibraryScan::scan(StrUtil::utf8ToWide(root), 1);
        EXPECT_EQ(outcome.imported, 1u);
        const auto all = rows();
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all.at(3).save_menu, root + "/LocalGame/FC/0000003");
        EXPECT_EQ(all.at(3).filenames, (std::vector<std::string>{"disk1.nes", "disk2.nes"}));
        EXPECT_EQ(filesBelow(root + "/LocalGame"),
                  (std::vector<std::string>{"FC/0000001/one.nes", "FC/0000002/two.nes",
                                            "FC/0000003/disk1.nes", "FC/0000003/disk2.nes"}));
        EXPECT_EQ(tenrik::test::readBytes(root + "/LocalGame/FC/0000003/disk1.nes"), disk1);
        EXPECT_EQ(tenrik::test::readBytes(root + "/LocalGame/FC/0000003/disk2.nes"), disk2);
    }
}

// Only a numbered folder the library does not know, whose files agree with the other folder's
// byte for byte, is taken for an unfinished move; any other pair stays two games.
TEST_F(LibraryScanTest, OnlyAnUnfinishedMoveIsTakenForOne)
{
    writeBytes(rom("LocalGame/FC/0000001/a.nes"), "known game");
    writeBytes(rom("LocalGame/FC/0000002/b.nes"), "unknown, other bytes");
    writeBytes(rom("LocalGame/FC/0000003/c.nes"), "same bytes, but a file of its own besides");
    writeBytes(rom("LocalGame/FC/0000003/extra.nes"), "extra");
    writeBytes(rom("LocalGame/GBA/0000004/d.zip"), "same bytes, other platform");
    ASSERT_EQ(LibraryScan::scan(romPath(), 1).imported, 4u);
    EXPECT_TRUE(DbUtil::remove<db::Game>(2).ok());
    EXPECT_TRUE(DbUtil::remove<db::Game>(3).ok());
    EXPECT_TRUE(DbUtil::remove<db::Game>(4).ok());

    writeBytes(rom("LocalGame/FC/copy of a/a.nes"), "known game");             // a copy of a known game
    writeBytes(rom("LocalGame/FC/other b/b.nes"), "unknown, OTHER bytes");     // same name, other bytes
    writeBytes(rom("LocalGame/FC/more c/c.nes"), "same bytes, but a file of its own besides");
    writeBytes(rom("LocalGame/FC/more c/more.nes"), "more");                   // neither side holds the other
    writeBytes(rom("LocalGame/FC/fc d/d.zip"), "same bytes, other platform");
    const auto outcome = LibraryScan::scan(romPath(), 1);
    EXPECT_EQ(outcome.imported, 7u) << "three numbered folders again, four new games";
    EXPECT_EQ(rows().size(), 8u);
    EXPECT_EQ(filesBelow(rom("LocalGame")).size(), 10u) << "each file once, moved to a folder of its own";
}

// A copy or write ended with its program (an import killed mid-copy) leaves its temporary entry
// ".tenrik-tmp-..." beside its target. The scan once took such a leftover for a game that has
// no game file, and every later scan counted it as failed. A leftover is no game: the scan
// removes it once nothing works on it, and otherwise passes it by.
TEST_F(LibraryScanTest, LeftoversOfEndedCopiesAreNoGamesAndGoAway)
{
    namespace fs = std::filesystem;
    const auto aged = [](const std::string &path) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
        return path;
    };
    // The import's copy of its first file, ended: its game folder holds nothing else.
    writeBytes(rom("LocalGame/FC/0000005/.tenrik-tmp-Xy12ab/new"), "part of zelda.nes");
    const std::string inGameFolder = aged(rom("LocalGame/FC/0000005/.tenrik-tmp-Xy12ab"));
    // A folder's copy into a platform folder, ended.
    writeBytes(rom("LocalGame/GBA/.tenrik-tmp-Qw34cd/new/pokemon.gba"), "part");
    const std::string inPlatformFolder = aged(rom("LocalGame/GBA/.tenrik-tmp-Qw34cd"));
    // A file written beside a game's file, ended, in a catalogue game's folder.
    writeBytes(rom("FC/1000001/1000001.nes"), "rom");
    const std::string beside = rom("FC/1000001/.tenrik-tmp-0123456789abcdef");
    writeBytes(beside, "part");
    aged(beside);
    // Copies at work now: one held (by this process here, as a copy holds it), one just made.
    writeBytes(rom("SFC/1000003/.tenrik-tmp-Held01/new"), "part");
    const std::string held = aged(rom("SFC/1000003/.tenrik-tmp-Held01"));
    const int lock = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    writeBytes(rom("LocalGame/FC/.tenrik-tmp-Young1/new"), "part");
    const std::string young = rom("LocalGame/FC/.tenrik-tmp-Young1");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto outcome = LibraryScan::scan(romPath(), 1);
        EXPECT_EQ(outcome.candidates, 1u) << "the one real game";
        EXPECT_EQ(outcome.fetched + outcome.restored, 1u);
        EXPECT_EQ(outcome.failed, 0u);
        const auto all = rows();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all.at(1000001).filenames, std::vector<std::string>{"1000001.nes"});
        EXPECT_FALSE(fs::exists(inGameFolder));
        EXPECT_FALSE(fs::exists(inPlatformFolder));
        EXPECT_FALSE(fs::exists(beside));
        EXPECT_TRUE(fs::exists(held + "/new")) << "a copy at work keeps its temporary";
        EXPECT_TRUE(fs::exists(young + "/new"));
    }
    ::close(lock);
    EXPECT_EQ(nextLocalId(), 1) << "no leftover takes an id";
    aged(young);
    LibraryScan::scan(romPath(), 1);
    EXPECT_FALSE(fs::exists(held));
    EXPECT_FALSE(fs::exists(young));
}

TEST_F(LibraryScanTest, AFolderAnImportCouldNotEmptyIsNamedOnceAndNotImportedAgain)
{
    namespace fs = std::filesystem;
    std::vector<std::string> reports;
    Reporter::setSink([&reports](Reporter::Kind, const QString &text, QObject *) { reports.push_back(text.toStdString()); });
    // A game folder with a folder of its own: the import moves the game's files, the rest stays.
    const std::string folder = rom("LocalGame/FC/导入的");
    writeBytes(folder + "/zelda.nes", "rom");
    writeBytes(folder + "/存档/1.sav", "save");
    // And, where the machine allows it, a file the import cannot remove.
    writeBytes(folder + "/说明.txt", "notes");
    std::optional<tenrik::test::LockedFile> locked;
    if (::geteuid() == 0)
        locked.emplace(folder + "/说明.txt");

    LibraryScan::scan(romPath(), 1);
    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.at(1).filenames, std::vector<std::string>{"zelda.nes"});
    EXPECT_TRUE(fs::exists(folder + "/存档/1.sav"));
    EXPECT_TRUE(reports.empty()) << reports.front();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto outcome = LibraryScan::scan(romPath(), 1);
        EXPECT_EQ(outcome.imported, 0u);
        EXPECT_EQ(rows().size(), 1u) << "the leftover is no second game";
    }
    Reporter::setSink({});
    ASSERT_EQ(reports.size(), 1u) << "named once, not at every scan";
    EXPECT_NE(reports[0].find(folder), std::string::npos) << reports[0];
    EXPECT_NE(reports[0], "不存在游戏文件");
}
