// The tidy of the start against a library file that is read-only, damaged in one table, or held
// by another program: a game whose file vanished and an emulator whose program vanished are not
// counted as tidied when the file refused, nothing unread is acted on, and the file's bytes stay
// as they were.
#include "LibraryCases.h"

#include "shell/LibraryTidy.h"

#include <filesystem>

using namespace tenrik::test;

namespace {

using LibraryTidyStatesTest = LibraryCaseTest;

} // namespace

TEST_P(LibraryTidyStatesTest, NothingIsCountedTidiedThatTheFileRefused)
{
    std::filesystem::remove(got.save_menu + "/game.nes");
    std::filesystem::remove(StrUtil::wideToUtf8(emulatorDir) + "/fceux.exe");
    if (!enter())
        GTEST_SKIP() << refused();
    const LibraryTidy::Result result = LibraryTidy::run(Config::snapshot().RomPath);
    EXPECT_EQ(result.gamesRemoved, 0u);
    EXPECT_EQ(result.emulatorsReset, 0u);
    EXPECT_TRUE(bytesKept());
    if (GetParam().kind == LibraryCase::Kind::Damaged)
        return;
    leave();
    db::Game game;
    ASSERT_TRUE(DbUtil::getById(kGameId, game).found());
    EXPECT_TRUE(game.installed);
    db::Emulator stored;
    ASSERT_TRUE(DbUtil::getById(emulator.id, stored).found());
    EXPECT_TRUE(stored.installed);
}

INSTANTIATE_TEST_SUITE_P(States, LibraryTidyStatesTest, ::testing::ValuesIn(kLibraryCases), libraryCaseName);
