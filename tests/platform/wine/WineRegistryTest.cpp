// The prefix's registry through our layer and through Windows programs, both ways.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>

#include "WineTestUtil.h"
#include "common/RegUtil.h"
#include "platform/RegFile.h"
#include "platform/RegTypes.h"
#include "platform/RegistryStore.h"
#include "platform/Wine.h"
#include "platform/WineRegistry.h"
#include "support/TempDir.h"
#include "support/TextBytes.h"
#include "support/WineTestEnv.h"

using platform::RegValue;
using platform::Wine;
using tenrik::test::hexOf;
using tenrik::test::TempDir;
using tenrik::test::WineTestEnv;
using winetest::runProbe;
using winetest::windowsPath;

namespace {

// Each test first needs the test prefix; the ASSERT in SetUp stops the test body when the prefix
// cannot be set up.
class WineRegistry : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WineTestEnv::setUp()); }
    TempDir tmp;
};

// Hex of the UTF-16LE data a string value holds for this text; the probe's regset writes the final
// NUL too, so both sides compare the same bytes.
std::string utf16Hex(const std::wstring &text)
{
    return hexOf(platform::utf16leBytes(text, true));
}

} // namespace

// Values a Windows program writes reach our reader once the wineserver has saved them, with
// their types and bytes, in both views.
TEST_F(WineRegistry, ValuesSetByAWindowsProgramAreReadByOurLayer)
{
    // A non-ASCII key name, so both sides must agree on how it is encoded.
    const std::string key = "Software\\Tenrik Test\\写入";
    // Each row holds the probe's arguments and the expected type and bytes. An empty view takes
    // the default view; an empty name is the key's default value (the probe passes NULL).
    const struct
    {
        std::string root, type, data, view;
        std::string name;
        uint32_t expectedType;
        std::string expectedHex;
    } cases[] = {
        {"HKCU", "sz", "中文 \"q\" \\ x=1;[]", "", "Text", platform::REG_SZ,
         utf16Hex(L"中文 \"q\" \\ x=1;[]")},
        {"HKCU", "dword", "305419896", "", "Number", platform::REG_DWORD, "78563412"},
        {"HKCU", "multi", "a|b c|中", "", "", platform::REG_MULTI_SZ,
         hexOf(platform::utf16leBytes(std::wstring(L"a\0b c\0中\0", 8), true))},
        {"HKLM", "expand", "%WINDIR%\\x", "32", "Path", platform::REG_EXPAND_SZ,
         utf16Hex(L"%WINDIR%\\x")},
        {"HKLM", "binary", "00ff7f0a", "64", "Blob", platform::REG_BINARY, "00ff7f0a"},
        {"HKLM", "qword", "1311768467463790320", "64", "Big", 11, "f0debc9a78563412"},
    };
    // Example: dword 305419896 is 0x12345678, stored little-endian as 78563412; qword
    // 1311768467463790320 is 0x123456789abcdef0, stored as f0debc9a78563412.
    for (const auto &c : cases) {
        std::vector<std::string> args{c.root, key, c.name, c.type, c.data};
        if (!c.view.empty())
            args.push_back(c.view);
        int code = -1;
        // The report's only item is regset's Win32 result; "0" is ERROR_SUCCESS.
        EXPECT_EQ(runProbe("regset", args, &code), std::vector<std::string>{"0"});
        EXPECT_EQ(code, 0);
    }
    ASSERT_TRUE(Wine::waitForServer(300000));
    for (const auto &c : cases) {
        std::string full = c.root + "\\" + key;
        // Only the "32" row lives under a separate path; "64" rows and rows with no view read the
        // plain path.
        if (c.view == "32")
            full = platform::RegistryStore::viewPath(full, platform::KEY_WOW64_32KEY);
        const auto v = RegUtil::value(full, c.name);
        ASSERT_TRUE(v.has_value()) << full << " " << c.name;
        EXPECT_EQ(v->type, c.expectedType) << c.name;
        EXPECT_EQ(hexOf(v->data), c.expectedHex) << c.name;
    }
    // The 32-bit view is its own: the 64-bit path has no such value.
    EXPECT_FALSE(RegUtil::value("HKLM\\" + key, "Path").has_value());
    // Path and case differ from how the key was written: lookup ignores case, and the HKCU and
    // HKEY_CURRENT_USER forms name the same hive.
    EXPECT_TRUE(RegUtil::keyExists("HKEY_CURRENT_USER\\SOFTWARE\\tenrik test"));
    // Names come back as stored, and this key holds exactly one subkey.
    EXPECT_EQ(RegUtil::subKeyNames("HKCU\\Software\\Tenrik Test"), std::vector<std::string>{"写入"});
}

// What our layer imports, a Windows program reads: a .reg file through regedit, and changes
// applied through the layer.
TEST_F(WineRegistry, ImportsAndChangesOfOurLayerAreReadByAWindowsProgram)
{
    // A non-ASCII file name, so the path must reach regedit intact.
    const std::string file = tmp.file("导入.reg");
    tenrik::test::writeBytes(file, tenrik::test::utf16LeFile(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Tenrik Import]\r\n"
        "\"Name\"=\"模拟器 \\\"1\\\"\"\r\n"
        "\"Keys\"=dword:0000002a\r\n"
        "\"Raw\"=hex:01,02,\\\r\n  03\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TenrikFake]\r\n"
        "\"DisplayName\"=\"Fake Runtime 2.0\"\r\n"));
    ASSERT_TRUE(RegUtil::importFile(file)) << platform::Process::lastError();

    // regget reports the type in decimal, then the bytes: 1 is REG_SZ with the escaped quotes
    // decoded, 4 is REG_DWORD, 3 is REG_BINARY with the continued hex line joined into 010203.
    EXPECT_EQ(runProbe("regget", {"HKCU", "Software\\Tenrik Import", "Name"}),
              (std::vector<std::string>{"1", utf16Hex(L"模拟器 \"1\"")}));
    EXPECT_EQ(runProbe("regget", {"HKCU", "Software\\Tenrik Import", "Keys"}),
              (std::vector<std::string>{"4", "2a000000"}));
    EXPECT_EQ(runProbe("regget", {"HKCU", "Software\\Tenrik Import", "Raw"}),
              (std::vector<std::string>{"3", "010203"}));
    // Our reader sees it too, without starting Wine, and the uninstall search finds it.
    EXPECT_EQ(RegUtil::value("HKCU\\Software\\Tenrik Import", "keys")->data,
              (std::vector<uint8_t>{0x2a, 0, 0, 0}));
    // The uninstall entry sits in the 64-bit view only, so a search in the 32-bit view misses it.
    EXPECT_TRUE(RegUtil::isSoftwareInstalled("Fake Runtime.*", platform::KEY_WOW64_64KEY));
    EXPECT_FALSE(RegUtil::isSoftwareInstalled("Fake Runtime.*", platform::KEY_WOW64_32KEY));

    // A DeleteValue change needs only the value's name; a DeleteKey change removes the whole key.
    ASSERT_TRUE(RegUtil::apply({
        {platform::RegChange::SetValue, "HKCU\\Software\\Tenrik Import",
         RegValue::string("Name", L"改了")},
        {platform::RegChange::DeleteValue, "HKCU\\Software\\Tenrik Import", RegValue{"Raw", 0, {}}},
        {platform::RegChange::DeleteKey,
         "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TenrikFake", {}},
    }));
    EXPECT_EQ(runProbe("regget", {"HKCU", "Software\\Tenrik Import", "Name"}),
              (std::vector<std::string>{"1", utf16Hex(L"改了")}));
    // Error 2 is ERROR_FILE_NOT_FOUND: the deleted value is gone for Windows programs too.
    EXPECT_EQ(runProbe("regget", {"HKCU", "Software\\Tenrik Import", "Raw"}),
              std::vector<std::string>{"error 2"});
    EXPECT_FALSE(RegUtil::isSoftwareInstalled("Fake Runtime.*", platform::KEY_WOW64_64KEY));
    EXPECT_EQ(RegUtil::value("HKCU\\Software\\Tenrik Import", "Name")->text(), L"改了");

    // Exported through regedit: a Version 5 file our codec reads back to the same values.
    const std::string exported = tmp.file("导出/out.reg");
    // The folder is made first; its non-ASCII name also tests the path handed to regedit.
    std::filesystem::create_directories(tmp.file("导出"));
    ASSERT_TRUE(RegUtil::exportKey("HKEY_CURRENT_USER\\Software\\Tenrik Import", exported));
    std::vector<platform::RegChange> changes;
    // Only SetValue changes are kept, sorted, so the comparison does not depend on the order the
    // export writes values in.
    ASSERT_TRUE(platform::RegFile::parse(tenrik::test::readBytes(exported), changes));
    std::vector<std::string> values;
    for (const auto &c : changes)
        if (c.kind == platform::RegChange::SetValue)
            values.push_back(c.value.name + "=" + hexOf(c.value.data));
    std::sort(values.begin(), values.end());
    // Raw was deleted and Name changed, so exactly these two remain.
    EXPECT_EQ(values, (std::vector<std::string>{"Keys=2a000000", "Name=" + utf16Hex(L"改了")}));
    // A key that does not exist exports nothing.
    EXPECT_FALSE(RegUtil::exportKey("HKCU\\Software\\Tenrik No Such Key", tmp.file("none.reg")));
    // A failed export leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("none.reg")));
    // Not a registry file: refused before regedit, which would answer success.
    tenrik::test::writeBytes(tmp.file("bad.reg"), "not a registry file\r\n");
    EXPECT_FALSE(RegUtil::importFile(tmp.file("bad.reg")));
}
