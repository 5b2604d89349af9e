// The parts of the Wine layer that need no Wine: paths, command lines, the registry files.
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>

#include "platform/CommandLine.h"
#include "platform/Wine.h"
#include "platform/WineRegistry.h"
#include "support/TempDir.h"
#include "support/TextBytes.h"

namespace fs = std::filesystem;
using platform::Wine;
using tenrik::test::TempDir;

namespace {

// Builds a Wine prefix with a non-ASCII name in a temporary folder: C: is a relative link to
// drive_c, Z: links to the file system root, and D: is an absolute link to another folder.
class WinePaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Wine::setPrefix(tmp.file("前缀"));
        fs::create_directories(tmp.file("前缀/dosdevices"));
        fs::create_directories(tmp.file("前缀/drive_c/users"));
        fs::create_directories(tmp.file("光盘"));
        fs::create_symlink("../drive_c", tmp.file("前缀/dosdevices/c:"));
        fs::create_symlink("/", tmp.file("前缀/dosdevices/z:"));
        fs::create_symlink(tmp.file("光盘"), tmp.file("前缀/dosdevices/d:"));
    }
    // Clears the prefix, so later tests do not convert paths against a deleted folder.
    void TearDown() override { Wine::setPrefix({}); }
    TempDir tmp;
};

} // namespace

TEST_F(WinePaths, UnixAndWindowsPathsConvertBothWays)
{
    const std::string prefix = tmp.file("前缀");
    const struct
    {
        std::string unix;
        std::wstring windows;
    } cases[] = {
        {"/home/玩家/Games/游戏 1.nes", L"Z:\\home\\玩家\\Games\\游戏 1.nes"},
        {"/", L"Z:\\"},
        {prefix + "/drive_c/Program Files/Emu/emu.exe", L"C:\\Program Files\\Emu\\emu.exe"},
        {prefix + "/drive_c", L"C:\\"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Wine::toWindowsPath(c.unix), c.windows) << c.unix;
        // Each case converts back to its Unix path, except C:\, which comes back as drive_c with a
        // trailing slash.
        EXPECT_EQ(Wine::toUnixPath(c.windows), c.unix == prefix + "/drive_c" ? prefix + "/drive_c/" : c.unix);
    }
    // A sibling of drive_c whose name starts the same is not on C:.
    EXPECT_EQ(Wine::toWindowsPath(prefix + "/drive_cx/a"),
              L"Z:" + QString::fromStdString(prefix).replace('/', '\\').toStdWString() + L"\\drive_cx\\a");
    // Drive letters may be lower case, and forward slashes are accepted as separators.
    EXPECT_EQ(Wine::toUnixPath(L"c:/Windows/win.ini"), prefix + "/drive_c/Windows/win.ini");
    // D: follows its absolute link to the disc folder.
    EXPECT_EQ(Wine::toUnixPath(L"D:\\setup.exe"), tmp.file("光盘") + "/setup.exe");
    // A drive with no link, and a path without a drive, both give an empty string.
    EXPECT_EQ(Wine::toUnixPath(L"Q:\\nothing"), "");
    EXPECT_EQ(Wine::toUnixPath(L"relative\\x"), "");
    // A path that is already in Unix form is returned as it is.
    EXPECT_EQ(Wine::toUnixPath(L"/already/unix"), "/already/unix");
}

TEST(WineCommandLine, JoinedArgumentsSplitBackTheSame)
{
    const std::vector<std::vector<std::wstring>> cases = {
        {L"plain"},
        {L"a b", L"", L"c"},
        {L"tab\there", L"q\"uote", L"back\\slash"},
        {L"trailing\\", L"trail space\\", L"\\\\\"x"},
        {L"游戏 1.nes", L"-全屏"},
    };
    // Joining and splitting back must give the same list, including empty arguments, tabs, quotes
    // and trailing backslashes next to the closing quote.
    for (const auto &args : cases)
        EXPECT_EQ(platform::CommandLine::split(Wine::joinCommandLine(args)), args)
            << QString::fromStdWString(Wine::joinCommandLine(args)).toStdString();
    // Only arguments that contain a blank are quoted.
    EXPECT_EQ(Wine::joinCommandLine({L"a b", L"c"}), L"\"a b\" c");
}

// Wine's own registry file format (what its wineserver saves): escapes, the string kinds, hex
// data over several lines, and the implied parent keys.
TEST(WineRegistryFile, ParsesWhatTheWineserverWrites)
{
    // The "#arch" and "#time" lines are not values, a backslash at a line end continues the hex
    // list on the next line, and "\\]" in a key path is a literal bracket.
    const std::string file =
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
        "\n"
        "#arch=win64\n"
        "\n"
        "[Software\\\\Emu\\\\Keys] 1700000000\n"
        "#time=1d9e5b0a1b2c3d4\n"
        "\"Name\"=\"\\x4e2d\\x6587 \\\"q\\\" \\\\ \\t end\"\n"
        "@=\"default\"\n"
        "\"Path\"=str(2):\"%WINDIR%\\\\x\"\n"
        "\"List\"=str(7):\"a\\0b\\0\"\n"
        "\"Up\"=dword:00000026\n"
        "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
        "  17,18\n"
        "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n"
        "\"\\x6309\\x952e\"=dword:1\n"
        "\n"
        "[Software\\\\Odd\\]Name] 1700000000\n";
    platform::RegKey root;
    ASSERT_TRUE(platform::WineRegistry::parseHiveFile(file, root));
    // Both key sections sit under Software, so the root has a single child.
    ASSERT_EQ(root.subKeys.size(), 1u);
    const platform::RegKey &software = root.subKeys[0];
    EXPECT_EQ(software.name, "Software");
    // Emu is created only as the parent of Keys, and the sections keep the file's order: Emu
    // first, then "Odd]Name".
    ASSERT_EQ(software.subKeys.size(), 2u);
    EXPECT_EQ(software.subKeys[1].name, "Odd]Name");
    const platform::RegKey &keys = software.subKeys[0].subKeys.at(0);
    EXPECT_EQ(keys.name, "Keys");
    ASSERT_EQ(keys.values.size(), 8u);
    EXPECT_EQ(keys.values[0].text(), L"中文 \"q\" \\ \t end");
    EXPECT_EQ(keys.values[1].name, "");
    EXPECT_EQ(keys.values[2].type, platform::REG_EXPAND_SZ);
    EXPECT_EQ(keys.values[2].text(), L"%WINDIR%\\x");
    EXPECT_EQ(keys.values[3].type, platform::REG_MULTI_SZ);
    // The \0 escapes put zero characters into the REG_MULTI_SZ data.
    EXPECT_EQ(keys.values[3].data, platform::utf16leBytes(std::wstring(L"a\0b\0", 4), true));
    EXPECT_EQ(keys.values[4], platform::RegValue::dword("Up", 0x26));
    // The hex list over two lines joins into 25 bytes, 0x00 to 0x18.
    EXPECT_EQ(keys.values[5].data.size(), 25u);
    EXPECT_EQ(keys.values[5].data.back(), 0x18);
    // The hex(b) type is kept as its number, 11.
    EXPECT_EQ(keys.values[6].type, 11u);
    // A name made only of \x escapes is stored as UTF-8.
    EXPECT_EQ(keys.values[7].name, "按键");

    // A file with another header is rejected.
    EXPECT_FALSE(platform::WineRegistry::parseHiveFile("REGEDIT4\n", root));
}

// A name starting with U+FEFF is a name of its own, not the name without it (nor, with U+FFFE,
// the name with its bytes swapped), and the wineserver's hex string data keeps its bytes.
TEST(WineRegistryFile, NamesStartingWithFeffAreNamesOfTheirOwn)
{
    // Value names and key names start with U+FEFF and U+FFFE, and one hex(1) value gives raw
    // bytes.
    const std::string file = "WINE REGISTRY Version 2\n"
                             "\n"
                             "[Software\\\\A] 1700000000\n"
                             "\"n\"=\"1\"\n"
                             "\"\\xfeffn\"=\"2\"\n"
                             "\"\\xfeff\"=\"3\"\n"
                             "\"Text\"=\"\\xfeffA\"\n"
                             "\"Odd\"=hex(1):41\n"
                             "\n"
                             "[Software\\\\\\xfeffA] 1700000000\n"
                             "\"k\"=dword:2\n"
                             "\n"
                             "[Software\\\\\\xfffeB] 1700000000\n";
    platform::RegKey root;
    ASSERT_TRUE(platform::WineRegistry::parseHiveFile(file, root));
    ASSERT_EQ(root.subKeys.size(), 1u);
    // Names are compared as UTF-8, so U+FEFF at the start is these three bytes.
    const std::string bom = "\xEF\xBB\xBF";
    std::vector<std::string> names;
    for (const platform::RegKey &k : root.subKeys[0].subKeys)
        names.push_back(k.name);
    // The U+FFFE name keeps its character and is not read as a byte-swapped name.
    EXPECT_EQ(names, (std::vector<std::string>{"A", bom + "A", "\xEF\xBF\xBE" "B"}));
    // Each value as "name|type|data", the name and the data in hex.
    auto lines = [](const platform::RegKey &key) {
        std::vector<std::string> out;
        for (const platform::RegValue &v : key.values)
            out.push_back(tenrik::test::hexOf({v.name.begin(), v.name.end()}) + "|"
                          + std::to_string(v.type) + "|" + tenrik::test::hexOf(v.data));
        return out;
    };
    // "n", U+FEFF+"n" and U+FEFF alone are three separate values; the hex(1) value keeps its
    // single byte with nothing added.
    EXPECT_EQ(lines(root.subKeys[0].subKeys.at(0)),
              (std::vector<std::string>{"6e|1|31000000", "efbbbf6e|1|32000000", "efbbbf|1|33000000",
                                        "54657874|1|fffe41000000", "4f6464|1|41"}));
    // The second child in file order is the U+FEFF key, holding dword 2.
    EXPECT_EQ(lines(root.subKeys[0].subKeys.at(1)), std::vector<std::string>{"6b|4|02000000"});
}
