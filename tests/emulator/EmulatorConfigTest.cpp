/*
 * Checks how an emulator's configuration entries turn into file copies between its per-mode
 * stores, the emulator folder, the user's documents folder and the registry. The fixture points
 * XDG_CONFIG_HOME at a temporary folder whose user-dirs file names a documents folder, and it
 * keeps one package row whose key and set entry lists each test fills.
 * Emulator::resolveConfigPaths is checked against a table of entries, game names, directions and
 * modes. onCopyConfig is then run in both directions, and the files and log lines it leaves are
 * compared. SetUp must run before any helper, because folder(row) and docs() depend on the row and
 * temporary folder it prepares.
 */
#include <gtest/gtest.h>

#include "EmulatorTestEnv.h"
#include "support/LogCapture.h"

#include "common/StrUtil.h"
#include "emulator/Emulator.h"
#include "emulator/EmulatorUtil.h"

#include <QtGlobal>

#include <filesystem>
#include <map>
#include <set>

using tenrik::test::EmulatorTestEnv;
using tenrik::test::readBytes;
using tenrik::test::writeBytes;
namespace fs = std::filesystem;

namespace {

// Mode values for resolveConfigPaths and onCopyConfig: 2 selects the keyboard stores (KeyBoardCfg,
// UserKeyBoardCfg) and 1 the gamepad ones, as the expected paths below show.
constexpr int kKeyboard = 2;
constexpr int kGamepad = 1;

// The documents folder comes from the user's folder settings: the test points them at a folder
// of its own.
class EmulatorConfigTest : public EmulatorTestEnv
{
protected:
    void SetUp() override
    {
        EmulatorTestEnv::SetUp();
        // Both the value and whether it was set at all are saved, so TearDown can restore the
        // exact earlier state.
        m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        // The user-dirs file lies in tmp/xdg, and XDG_CONFIG_HOME is pointed there next, so the
        // documents folder resolves to docs() inside the temporary folder.
        writeBytes(tmp.path() / "xdg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + docs() + "\"\n");
        fs::create_directories(docs());
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(tmp.file("xdg")));
        // Id 1250002 on platform 125 builds a plain Emulator, as the factory table in
        // EmulatorTest.cpp shows.
        row = package(1250002, 125, "fceux 模拟器", {"fceux.exe"});
    }
    void TearDown() override
    {
        // Unsetting, rather than putting back an empty value, leaves the variable absent when it
        // was absent before.
        if (m_hadConfigHome)
            qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EmulatorTestEnv::TearDown();
    }

    // A non-ASCII folder name, so documents paths go through UTF-8 and wide-string conversion.
    std::string docs() const { return tmp.file("文档"); }
    // The emulator folder in the wide form that resolveConfigPaths takes.
    std::wstring dir() const { return StrUtil::utf8ToWide(folder(row)); }

    std::shared_ptr<Emulator> launcher(const std::vector<apifox::KeyConfig> &keys,
                                       const std::vector<apifox::KeyConfig> &sets = {})
    {
        // Both columns are rewritten on every call, so an omitted set list clears any earlier one.
        row.key_configs = entries(keys);
        row.set_configs = entries(sets);
        return Emulator::create(row);
    }

    // Every file below the test's folder with its bytes, the emulator folder and the documents
    // folder left out.
    std::map<std::string, std::string> filesOutside() const
    {
        std::map<std::string, std::string> files;
        // Walks the whole temporary tree, including the folders skipped below, so the snapshot
        // takes time proportional to everything the test wrote.
        for (const auto &e : fs::recursive_directory_iterator(tmp.path())) {
            const std::string path = e.path().string();
            // rfind(prefix, 0) == 0 is a starts-with test; directories are dropped so that only
            // file bytes are compared.
            if (path.rfind(folder(row), 0) == 0 || path.rfind(docs(), 0) == 0 || !e.is_regular_file())
                continue;
            files[path] = readBytes(e.path());
        }
        return files;
    }

    // The package row shared by put, get, has and folder; tests change its config columns and
    // rebuild launchers from it.
    db::Emulator row;

private:
    QByteArray m_oldConfigHome;
    bool m_hadConfigHome = false;
};

// The expected outcome of one resolveConfigPaths call: whether the entry is accepted and, if so,
// the absolute source and target it becomes.
struct Resolved
{
    bool ok;
    std::string source;
    std::string target;
};

} // namespace

TEST_F(EmulatorConfigTest, EntriesResolveIntoTheStoreTheEmulatorFolderTheDocumentsOrTheRegistry)
{
    // e is the emulator folder, and kb is its keyboard user store, where the source side of every
    // keyboard-mode case lies.
    const std::string e = folder(row);
    const std::string kb = e + "/UserKeyBoardCfg/";
    // Only per/sf2.cfg is stored, so the per/~.cfg case finds the game's own file while cfg\~.cfg
    // falls back to default.cfg.
    put(row, "UserKeyBoardCfg/per/sf2.cfg", "saved");
    const struct
    {
        apifox::KeyConfig entry;
        // The game name that replaces "~"; empty means the emulator is opened without a game.
        std::wstring rom;
        // true for the copy from the emulator folder back into the store; the pair stays
        // store-side source and folder-side target either way, and only the chosen name differs.
        bool back;
        int mode;
        Resolved expected;
    } cases[] = {
        // A game without stored settings starts from the default, and its own are kept after.
        {entry("cfg\\~.cfg", "cfg\\~.cfg", "default.cfg"), L"sf2", false, kKeyboard,
         {true, kb + "cfg\\default.cfg", e + "/cfg\\default.cfg"}},
        {entry("cfg\\~.cfg", "cfg\\~.cfg", "default.cfg"), L"sf2", true, kKeyboard,
         {true, kb + "cfg\\sf2.cfg", e + "/cfg\\sf2.cfg"}},
        {entry("per/~.cfg", "cfg/~.cfg", "default.cfg"), L"sf2", false, kKeyboard,
         {true, kb + "per/sf2.cfg", e + "/cfg/sf2.cfg"}},
        {entry("cfg/~.cfg", "cfg/~.cfg"), L"sf2", false, kKeyboard, {true, kb + "cfg/sf2.cfg", e + "/cfg/sf2.cfg"}},
        // Without a game the default's name stands on both sides; without a default, skipped.
        {entry("cfg/~.cfg", "cfg/~.ini", "dflt.x.cfg"), L"", false, kKeyboard,
         {true, kb + "cfg/dflt.cfg", e + "/cfg/dflt.ini"}},
        {entry("cfg/~.cfg", "cfg/~.cfg", "dflt.cfg"), L"", true, kKeyboard,
         {true, kb + "cfg/dflt.cfg", e + "/cfg/dflt.cfg"}},
        {entry("cfg/~.cfg", "cfg/~.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("cfg/~.cfg", "cfg/fixed.cfg"), L"sf2", false, kKeyboard, {false, "", ""}},
        // No "~" in the origin: a "~" in the destination is a name like any other.
        {entry("a.cfg", "cfg/~.cfg"), L"sf2", false, kGamepad,
         {true, e + "/UserGamePadCfg/a.cfg", e + "/cfg/~.cfg"}},
        {entry("a.cfg", "$\\My Games\\a.cfg"), L"sf2", false, kKeyboard, {true, kb + "a.cfg", docs() + "/My Games\\a.cfg"}},
        {entry("set.reg", "HKEY_CURRENT_USER\\Software\\模拟器"), L"", true, kGamepad,
         {true, e + "/UserGamePadCfg/set.reg", "HKEY_CURRENT_USER\\Software\\模拟器"}},
        // Refused: paths leaving their folder, a "$" that is no documents prefix, a registry key
        // without a registry file and the other way round.
        {entry("../a.cfg", "a.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("/etc/a.cfg", "a.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("C:\\a.cfg", "a.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("x/$/a.cfg", "a.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("a.cfg", "cfg\\..\\..\\a.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("a.cfg", "/tmp/a.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("a.cfg", "$a.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("a.cfg", "$"), L"", false, kKeyboard, {false, "", ""}},
        {entry("a.cfg", "$/../a.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("a.cfg", "cfg/$/a.cfg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("a.cfg", "HKEY_CURRENT_USER\\Software\\x"), L"", false, kKeyboard, {false, "", ""}},
        {entry("a.reg", "cfg/a.reg"), L"", false, kKeyboard, {false, "", ""}},
        {entry("~.cfg", "~.cfg", "../../x.cfg"), L"", false, kKeyboard, {true, kb + "x.cfg", e + "/x.cfg"}},
    };
    // Worked case: cfg/~.cfg to cfg/~.ini with default dflt.x.cfg and no game gives
    // kb+cfg/dflt.cfg and e+/cfg/dflt.ini, so the default's name is cut at its first dot and each
    // side keeps its own extension; the ../../x.cfg default shows that only its last path part is
    // used.
    for (const auto &c : cases) {
        apifox::KeyConfig resolved = c.entry;
        // Works on a copy, because resolveConfigPaths rewrites source and target in place.
        const bool ok = Emulator::resolveConfigPaths(resolved, c.rom, dir(), c.back, c.mode);
        EXPECT_EQ(ok, c.expected.ok) << c.entry.source << " -> " << c.entry.target;
        // Paths are compared only when both verdicts are success, so a wrong verdict is reported
        // once and not again with meaningless paths.
        if (ok && c.expected.ok) {
            EXPECT_EQ(resolved.source, c.expected.source) << c.entry.source;
            EXPECT_EQ(resolved.target, c.expected.target) << c.entry.target;
        }
    }
}

TEST_F(EmulatorConfigTest, PerGameSettingsGoInFromTheDefaultAndComeBackUnderTheGamesName)
{
    const auto emulator = launcher({entry("cfg\\~.cfg", "cfg\\~.cfg", "default.cfg"), entry("keys.ini", "keys.ini"),
                                    entry("saves/~.sav", "saves/~.sav")});
    // Defaults live in the package's KeyBoardCfg; the copy below can only find them in
    // UserKeyBoardCfg, so the first copy fills that store from them.
    put(row, "KeyBoardCfg/cfg/default.cfg", "default settings");
    put(row, "KeyBoardCfg/keys.ini", "[keys]\r\nA=1\r\n");
    // The game name is the ROM's base name, so sf2.zip gives sf2.
    const std::wstring rom = tmp.wfile("roms/sf2.zip");

    // No sf2.cfg is stored yet, so the default arrives under its own name, cfg/default.cfg.
    ASSERT_TRUE(emulator->onCopyConfig(rom, false, kKeyboard));
    EXPECT_EQ(get(row, "cfg/default.cfg"), "default settings");
    EXPECT_EQ(get(row, "keys.ini"), "[keys]\r\nA=1\r\n");
    // A keyboard-mode copy leaves the gamepad user store untouched.
    EXPECT_FALSE(has(row, "UserGamePadCfg/cfg/sf2.cfg"));

    // The emulator saved settings for the game and changed the keys.
    put(row, "cfg/sf2.cfg", "sf2 settings");
    put(row, "keys.ini", "[keys]\r\nA=2\r\n");
    put(row, "saves/sf2.sav", "saved game"); // the store has no such folder yet
    // Copying back creates folders the store lacks, as saves/ shows, and writes only to the user
    // store.
    ASSERT_TRUE(emulator->onCopyConfig(rom, true, kKeyboard));
    EXPECT_EQ(get(row, "UserKeyBoardCfg/cfg/sf2.cfg"), "sf2 settings");
    EXPECT_EQ(get(row, "UserKeyBoardCfg/saves/sf2.sav"), "saved game");
    EXPECT_EQ(get(row, "UserKeyBoardCfg/keys.ini"), "[keys]\r\nA=2\r\n");
    EXPECT_EQ(get(row, "KeyBoardCfg/keys.ini"), "[keys]\r\nA=1\r\n"); // the package's default stays

    // Next time the game's own settings go in.
    fs::remove(folder(row) + "/cfg/sf2.cfg");
    // The folder's copy was removed, so sf2.cfg can only have come from the store, which now holds
    // the game's own file rather than the default.
    ASSERT_TRUE(emulator->onCopyConfig(rom, false, kKeyboard));
    EXPECT_EQ(get(row, "cfg/sf2.cfg"), "sf2 settings");
}

TEST_F(EmulatorConfigTest, DocumentsTargetsFoldersAndMissingOriginsAndTheStoreOfEachMode)
{
    // One "$" target into the documents folder, one whole folder, and one entry that no store
    // holds.
    const auto emulator = launcher({entry("save/slot.dat", "$/My Games/Emu/slot.dat"), entry("cheats", "cheats"),
                                    entry("absent.cfg", "absent.cfg")});
    put(row, "GamePadCfg/save/slot.dat", "pad slot");
    put(row, "GamePadCfg/cheats/a.cht", "a");
    put(row, "GamePadCfg/cheats/sub/b.cht", "b");
    // The two modes hold different slot.dat bytes, so any mix-up of modes shows in the contents.
    put(row, "KeyBoardCfg/save/slot.dat", "keyboard slot");

    // The capture starts before the first copy, so the mkdir count covers the creation of both
    // user stores.
    LogCapture log(spdlog::level::debug);
    ASSERT_TRUE(emulator->onCopyConfig(L"", false, kGamepad));
    EXPECT_EQ(readBytes(docs() + "/My Games/Emu/slot.dat"), "pad slot");
    EXPECT_EQ(get(row, "cheats/sub/b.cht"), "b");
    EXPECT_FALSE(has(row, "absent.cfg"));
    EXPECT_TRUE(log.contains("source not exist."));
    // The logged store path mixes separators and names FC, the platform folder of type 125,
    // followed by the package name.
    EXPECT_TRUE(log.contains("copy config：true. %appdata%\\Tenrik/Emulator/FC/fceux 模拟器/UserGamePadCfg/cheats"));
    // Both stores were made from the defaults, once.
    EXPECT_TRUE(has(row, "UserKeyBoardCfg/save/slot.dat"));
    EXPECT_TRUE(has(row, "UserGamePadCfg/cheats/a.cht"));
    EXPECT_EQ(log.count("| mkdir "), 2u);

    writeBytes(docs() + "/My Games/Emu/slot.dat", "pad slot 2");
    fs::remove(folder(row) + "/cheats/a.cht");
    // Emulator-side changes: a new documents slot, one cheat deleted and one added.
    put(row, "cheats/c.cht", "c");
    ASSERT_TRUE(emulator->onCopyConfig(L"", true, kGamepad));
    EXPECT_EQ(get(row, "UserGamePadCfg/save/slot.dat"), "pad slot 2");
    EXPECT_FALSE(has(row, "UserGamePadCfg/cheats/a.cht")); // a folder comes back as a whole
    EXPECT_EQ(get(row, "UserGamePadCfg/cheats/c.cht"), "c");
    // A gamepad copy back leaves the keyboard store and the package's default store as they were.
    EXPECT_EQ(get(row, "UserKeyBoardCfg/save/slot.dat"), "keyboard slot");
    EXPECT_EQ(get(row, "GamePadCfg/save/slot.dat"), "pad slot");
    // Still two after the second copy: existing stores are not rebuilt.
    EXPECT_EQ(log.count("| mkdir "), 2u);
}

TEST_F(EmulatorConfigTest, DamagedListsAreLoggedAndSkippedAndDuplicatesCopiedOnce)
{
    const apifox::KeyConfig a = entry("a.cfg", "a.cfg");
    const apifox::KeyConfig b = entry("b.cfg", "b.cfg");
    const apifox::KeyConfig c = entry("c.cfg", "c.cfg", "d.cfg");
    // a appears twice, and set_configs repeats b with a different default; the list keeps the
    // first of each source and target pair, in key-then-set order.
    row.key_configs = entries({a, b, a, c});
    row.set_configs = entries({entry("b.cfg", "b.cfg", "other")});
    std::vector<apifox::KeyConfig> list = Emulator::create(row)->configEntries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);
    EXPECT_EQ(list[2], c);

    LogCapture log;
    // Unclosed JSON refuses the whole key_configs column.
    row.key_configs = "{\"source\": \"a.cfg\"";
    // Of three set entries, the one without a target and the bare 7 are skipped one by one, and
    // the valid c entry still copies.
    row.set_configs = R"([{"source": "b.cfg"}, 7, {"source": "c.cfg", "target": "c.cfg"}])";
    put(row, "KeyBoardCfg/a.cfg", "a");
    put(row, "KeyBoardCfg/b.cfg", "b");
    put(row, "KeyBoardCfg/c.cfg", "c");
    const auto emulator = Emulator::create(row);
    // Damaged columns must not throw, and the copy still reports success.
    EXPECT_NO_THROW(EXPECT_TRUE(emulator->onCopyConfig(L"", false, kKeyboard)));
    EXPECT_EQ(get(row, "c.cfg"), "c");
    EXPECT_FALSE(has(row, "a.cfg"));
    EXPECT_FALSE(has(row, "b.cfg"));
    EXPECT_TRUE(log.contains("key_configs of emu fceux 模拟器 is not a list of entries, skipped"));
    EXPECT_EQ(log.count("set_configs entry of emu fceux 模拟器 skipped"), 2u);

    // A JSON string that is not a list and an empty column both give no entries.
    row.key_configs = "\"text\"";
    row.set_configs = "";
    EXPECT_TRUE(Emulator::create(row)->configEntries().empty());

    // A database from elsewhere: a column nested far deeper than a list of entries is refused
    // whole, before it is built.
    LogCapture deepLog;
    // The brackets are balanced, so the column is well-formed and is refused only for its depth.
    row.key_configs = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_TRUE(Emulator::create(row)->configEntries().empty());
    EXPECT_TRUE(deepLog.contains("key_configs of emu fceux 模拟器 is not a list of entries, skipped"));
    EXPECT_FALSE(deepLog.contains("key_configs entry of emu")) << "no entry was looked at";
}

TEST_F(EmulatorConfigTest, AFileReachedTwoWaysIsNeverCopiedOntoItself)
{
    // Source and target both name the store's file, through different separators.
    const auto emulator = launcher({entry("same.cfg", "UserKeyBoardCfg\\same.cfg"),
                                    entry("dir/x.cfg", "UserKeyBoardCfg/./dir\\x.cfg")});
    // Only the user store holds these files; each entry's source and target resolve to the same
    // one, so any copy would read and write one file.
    put(row, "UserKeyBoardCfg/same.cfg", "keep me");
    put(row, "UserKeyBoardCfg/dir/x.cfg", "keep me too");
    // Both directions must leave the bytes as they were.
    for (bool back : {false, true}) {
        ASSERT_TRUE(emulator->onCopyConfig(L"", back, kKeyboard));
        EXPECT_EQ(get(row, "UserKeyBoardCfg/same.cfg"), "keep me") << back;
        EXPECT_EQ(get(row, "UserKeyBoardCfg/dir/x.cfg"), "keep me too") << back;
    }
}

TEST_F(EmulatorConfigTest, NothingIsWrittenOutsideTheAllowedFolders)
{
    // Files outside the emulator folder whose bytes must survive every entry below.
    writeBytes(tmp.file("outside.cfg"), "outside");
    writeBytes(tmp.file("应用 数据/Tenrik/tenrik.cfg.bak"), "settings");
    // Each entry tries a different way out: climbing with .., an absolute target, "$" without a
    // separator, "$/.." out of documents, a name that only starts like a registry key, a climbing
    // "~" target, and a .reg file aimed at a plain path.
    const auto emulator = launcher(
        {entry("../../../../outside.cfg", "a.cfg"), entry("a.cfg", "../../../../outside.cfg"),
         entry("a.cfg", tmp.file("outside.cfg")), entry("a.cfg", "$outside.cfg"), entry("a.cfg", "$/../outside.cfg"),
         entry("a.cfg", "HKEY_CURRENT_USER_outside.cfg"), entry("~.cfg", "../../../../~.cfg", "outside.cfg"),
         entry("a.reg", "../../../../outside.reg")},
        {entry("a.cfg", "..\\..\\..\\..\\tenrik.cfg.bak")});
    // The sources exist in the package store, so these entries fail on their paths, not on a
    // missing source.
    put(row, "KeyBoardCfg/a.cfg", "evil");
    put(row, "KeyBoardCfg/a.reg", "Windows Registry Editor Version 5.00\r\n");
    const auto before = filesOutside();
    // The working directory is listed too, so a path written relative to it would be caught.
    std::set<std::string> cwdEntries;
    for (const auto &e : fs::directory_iterator(fs::current_path()))
        cwdEntries.insert(e.path().filename().string());

    for (bool back : {false, true})
        ASSERT_TRUE(emulator->onCopyConfig(tmp.wfile("outside.zip"), back, kKeyboard));
    EXPECT_EQ(filesOutside(), before);
    std::set<std::string> cwdAfter;
    for (const auto &e : fs::directory_iterator(fs::current_path()))
        cwdAfter.insert(e.path().filename().string());
    EXPECT_EQ(cwdAfter, cwdEntries);
    // Every "$" target is refused, so nothing reaches the documents folder.
    EXPECT_TRUE(fs::is_empty(docs()));
}
