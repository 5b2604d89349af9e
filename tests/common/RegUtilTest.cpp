/*
 * Tests RegUtil against the program's own registry store, kept in a temporary file, with the Wine
 * launcher pointed at a path nothing creates. isSoftwareInstalled must match a whole DisplayName
 * under the Uninstall key of the chosen view, and must print a message when that key is missing.
 * exportKey must have finished writing its file when it returns, so importFile can read it
 * straight away, even when the path mixes separators or has non-ASCII parts.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/RegUtil.h"
#include "platform/RegistryStore.h"
#include "platform/Wine.h"
#include "support/TempDir.h"

using platform::RegistryStore;
using platform::RegValue;
using tenrik::test::TempDir;

namespace {

const std::string kUninstall = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The 32-bit view's Uninstall key, read for KEY_WOW64_32KEY, while kUninstall serves
// KEY_WOW64_64KEY.
const std::string kUninstall32 =
    "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class RegUtilTest : public ::testing::Test
{
protected:
    // Without Wine the utilities work on the program's own store (the prefix's registry has
    // its own tests under tests/platform/wine).
    void SetUp() override
    {
        // A launcher path that does not exist, so RegUtil falls back to the store set below.
        platform::Wine::setLauncher(tmp.file("no-wine/wine"));
        RegistryStore::instance().setFilePath(tmp.file("registry.reg"));
    }
    // Clears the launcher so later tests do not inherit the fixture's path.
    void TearDown() override { platform::Wine::setLauncher({}); }
    // Registers an entry as a sub-key id of uninstallKey holding a string DisplayName.
    void install(const std::string &uninstallKey, const std::string &id, const std::wstring &name)
    {
        ASSERT_TRUE(RegistryStore::instance().setValue(uninstallKey + "\\" + id,
                                                       RegValue::string("DisplayName", name)));
    }
    TempDir tmp;
};

} // namespace

TEST_F(RegUtilTest, DisplayNameMustMatchWhole)
{
    install(kUninstall, "7-Zip", L"7-Zip 23.01 (x64)");
    install(kUninstall, "{VC}", L"Microsoft Visual C++ 2015-2022 Redistributable (x64) - 14.38");
    // A sub-key without a display name or with another type is passed over.
    ASSERT_TRUE(RegistryStore::instance().setValue(kUninstall + "\\NoName", RegValue::dword("Version", 1)));
    ASSERT_TRUE(RegistryStore::instance().setValue(kUninstall + "\\Numeric", RegValue::dword("DisplayName", 7)));

    // The pattern must match the whole name, case-sensitively: "Zip" matches only part and
    // "7-zip.*" differs in case. The malformed patterns "([" and "*" must give false rather than
    // fail.
    const struct
    {
        const char *pattern;
        bool installed;
    } cases[] = {
        {"7-Zip.*", true},
        {"Zip", false},
        {"7-zip.*", false},
        {"Microsoft Visual C\\+\\+ 2015-2022 Redistributable \\(x64\\).*", true},
        {"7-Zip 23\\.01 \\(x64\\)", true},
        {".*", true},
        {"([", false},
        {"*", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegUtil::isSoftwareInstalled(c.pattern, platform::KEY_WOW64_64KEY), c.installed)
            << c.pattern;
}

TEST_F(RegUtilTest, ViewsSeeTheirOwnEntries)
{
    install(kUninstall32, "DirectX", L"DirectX 9.0c");
    install(kUninstall, "Native", L"Native Tool");
    EXPECT_TRUE(RegUtil::isSoftwareInstalled("DirectX.*", platform::KEY_WOW64_32KEY));
    EXPECT_FALSE(RegUtil::isSoftwareInstalled("DirectX.*", platform::KEY_WOW64_64KEY));
    EXPECT_TRUE(RegUtil::isSoftwareInstalled("Native.*", platform::KEY_WOW64_64KEY));
    EXPECT_FALSE(RegUtil::isSoftwareInstalled("Native.*", platform::KEY_WOW64_32KEY));
}

TEST_F(RegUtilTest, MissingUninstallKeyIsReported)
{
    testing::internal::CaptureStderr();
    // The store is empty, so the 32-bit Uninstall key cannot be opened; the call must return false
    // and print exactly this one line.
    EXPECT_FALSE(RegUtil::isSoftwareInstalled(".*", platform::KEY_WOW64_32KEY));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open registry key.\n");
}

TEST_F(RegUtilTest, ExportIsCompleteWhenTheCallReturns)
{
    ASSERT_TRUE(RegistryStore::instance().setValue("HKCU\\Software\\X", RegValue::string("a", L"b")));
    // A non-ASCII directory name checks that the export path is handled as UTF-8.
    const std::string file = tmp.file("导出/x.reg");
    std::filesystem::create_directories(tmp.path() / "导出");
    EXPECT_TRUE(RegUtil::exportKey("HKEY_CURRENT_USER\\Software\\X", file));
    // Read straight after the call: the export did not run in the background.
    RegistryStore::instance().setFilePath(tmp.file("other.reg"));
    EXPECT_FALSE(RegistryStore::instance().keyExists("HKCU\\Software\\X"));
    EXPECT_TRUE(RegUtil::importFile(file));
    EXPECT_EQ(RegistryStore::instance().value("HKCU\\Software\\X", "a")->text(), L"b");
    // Exporting a key that does not exist must return false.
    EXPECT_FALSE(RegUtil::exportKey("HKEY_CURRENT_USER\\Software\\Missing", tmp.file("m.reg")));

    // Paths joined with backslashes, as the emulator code joins them, name the same files.
    std::filesystem::create_directories(tmp.path() / "emu" / "UserKeyBoardCfg");
    // Mixes a backslash and a slash in one path, which must resolve to the directory created
    // above.
    const std::string joined = tmp.file("emu") + "\\UserKeyBoardCfg/x.reg";
    EXPECT_TRUE(RegUtil::exportKey("HKEY_CURRENT_USER\\Software\\X", joined));
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "emu" / "UserKeyBoardCfg" / "x.reg"));
    EXPECT_TRUE(RegUtil::importFile(joined));
}
