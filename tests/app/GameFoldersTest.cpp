/*
 * Checks every path GameFolders builds from a ROM root or the app data directory, each a join of a
 * parent with fixed or numbered segments, under a non-ASCII home path.
 */
#include <gtest/gtest.h>

#include "app/GameFolders.h"

TEST(GameFoldersTest, EveryFolderOfTheLayout)
{
    const std::wstring rom = L"/home/玩家/Games";
    const std::wstring app = L"/home/玩家/.local/share/Tenrik";
    // Local game ids are zero-padded to seven digits (1 becomes 0000001, 999999 becomes 0999999),
    // a wider id such as 12345678 is kept whole, and gameDir ids are not padded at all.
    const struct
    {
        std::wstring actual;
        std::wstring expected;
    } cases[] = {
        {GameFolders::appDir(L"/home/玩家/.local/share"), app},
        {GameFolders::scratchDir(app), app + L"/tmp"},
        {GameFolders::cacheDir(app), app + L"/cache"},
        {GameFolders::gameDir(rom, 125, 1234), rom + L"/FC/1234"},
        {GameFolders::gameDir(rom, 146, 7), rom + L"/MAMEPlus/7"},
        {GameFolders::localGameRoot(rom), rom + L"/LocalGame"},
        {GameFolders::localPlatformDir(rom, 120), rom + L"/LocalGame/GBA"},
        {GameFolders::localGameDir(rom, 119, 1), rom + L"/LocalGame/PS/0000001"},
        {GameFolders::localGameDir(rom, 125, 999999), rom + L"/LocalGame/FC/0999999"},
        {GameFolders::localGameDir(rom, 125, 12345678), rom + L"/LocalGame/FC/12345678"},
        {GameFolders::emulatorDir(app, L"MAMEPLUS", L"mame 0.1"), app + L"/Emulator/MAMEPLUS/mame 0.1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}
