#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>

#include "platform/RegFile.h"
#include "platform/RegistryStore.h"
#include "support/TempDir.h"
#include "support/TextBytes.h"

using platform::RegFile;
using platform::RegistryStore;
using platform::RegValue;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

std::string storeText()
{
    return RegFile::serialize(RegistryStore::instance().hives(), RegFile::Format::Regedit4);
}

class Registry : public ::testing::Test
{
protected:
    void SetUp() override { RegistryStore::instance().setFilePath(tmp.file("store/registry.reg")); }
    TempDir tmp;
};

const char *const kFusion =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; emulator settings\r\n"
    "[HKEY_CURRENT_USER\\Software\\Fusion]\r\n"
    "\"Path\"=\"C:\\\\Games\\\\Fusion \\\"364\\\"\"\r\n"
    "@=\"默认\"\r\n"
    "\"Joystick1Using\"=dword:00000002\r\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\r\n"
    "    10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f\r\n"
    "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Gone\"=\"x\"\r\n"
    "\"Gone\"=-\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Fusion\\Keys]\r\n"
    "\"Up\"=dword:26\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Fusion\\Old]\r\n"
    "\"x\"=\"y\"\r\n"
    "\r\n"
    "[-HKEY_CURRENT_USER\\Software\\Fusion\\Old]\r\n"
    "\r\n"
    "[HKEY_NOWHERE\\Software]\r\n"
    "\"lost\"=\"1\"\r\n";

const char *const kFusionExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Fusion]\r\n"
    "\"Path\"=\"C:\\\\Games\\\\Fusion \\\"364\\\"\"\r\n"
    "@=\"默认\"\r\n"
    "\"Joystick1Using\"=dword:00000002\r\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
    "  16,17,18,19,1a,1b,1c,1d,1e,1f\r\n"
    "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Fusion\\Keys]\r\n"
    "\"Up\"=dword:00000026\r\n"
    "\r\n";

} // namespace

TEST_F(Registry, ImportThenExportGivesRegeditsFileByteForByte)
{
    writeBytes(tmp.path() / "in.reg", tenrik::test::utf16LeFile(kFusion));
    ASSERT_TRUE(RegFile::importFile(tmp.file("in.reg")));
    ASSERT_TRUE(RegFile::exportKey("HKEY_CURRENT_USER\\Software\\Fusion", tmp.file("out.reg")));
    EXPECT_EQ(readBytes(tmp.path() / "out.reg"), tenrik::test::utf16LeFile(kFusionExport));

    auto &store = RegistryStore::instance();
    EXPECT_EQ(store.value("HKCU\\software\\FUSION", "path")->text(), L"C:\\Games\\Fusion \"364\"");
    EXPECT_EQ(store.value("HKCU\\Software\\Fusion", "")->text(), L"默认");
    EXPECT_EQ(store.value("HKCU\\Software\\Fusion", "Expand")->type, platform::REG_EXPAND_SZ);
    EXPECT_FALSE(store.value("HKCU\\Software\\Fusion", "Gone"));
    EXPECT_FALSE(store.keyExists("HKCU\\Software\\Fusion\\Old"));
    EXPECT_EQ(store.subKeyNames("HKEY_CURRENT_USER\\Software\\Fusion"),
              std::vector<std::string>{"Keys"});
}

TEST_F(Registry, HexWrapCountsCharactersAndSlashesBelongToKeyNames)
{
    // The name has four characters but twelve UTF-8 bytes: the line breaks where regedit
    // breaks it, after the same column as an ASCII name of four letters.
    const std::string bytes32 = "00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,"
                                "16,17,18,19,1a,1b,1c,1d,1e,1f";
    writeBytes(tmp.path() / "in.reg",
               tenrik::test::utf16LeFile("Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Software\\Emu/2]\r\n"
                         "\"按键数据\"=hex:" + bytes32 + "\r\n"
                         "@=hex(0):" + bytes32 + "\r\n"));
    ASSERT_TRUE(RegFile::importFile(tmp.file("in.reg")));
    EXPECT_EQ(RegistryStore::instance().subKeyNames("HKCU\\Software"),
              std::vector<std::string>{"Emu/2"});
    ASSERT_TRUE(RegFile::exportKey("HKCU\\Software\\Emu/2", tmp.file("out.reg")));
    EXPECT_EQ(readBytes(tmp.path() / "out.reg"),
              tenrik::test::utf16LeFile("Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Emu/2]\r\n"
                        "\"按键数据\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
                        "  16,17,18,19,1a,1b,1c,1d,1e,1f\r\n"
                        "@=hex(0):00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
                        "  17,18,19,1a,1b,1c,1d,1e,1f\r\n"
                        "\r\n"));
}

TEST_F(Registry, ImportExportImportLeavesTheSameStore)
{
    writeBytes(tmp.path() / "in.reg", tenrik::test::utf16LeFile(kFusion));
    ASSERT_TRUE(RegFile::importFile(tmp.file("in.reg")));
    const std::string first = storeText();
    ASSERT_TRUE(RegFile::exportKey("HKCU\\Software", tmp.file("out.reg")));
    ASSERT_TRUE(RegFile::importFile(tmp.file("out.reg")));
    EXPECT_EQ(storeText(), first);

    // The store file holds the same after a fresh read.
    RegistryStore::instance().setFilePath(tmp.file("store/registry.reg"));
    EXPECT_EQ(storeText(), first);
}

// REGEDIT4 files are ANSI text, here code page 936 ("模拟器" is C4 A3 C4 E2 C6 F7).
TEST_F(Registry, Regedit4FilesAreReadAndWritten)
{
    const std::string legacy = "REGEDIT4\r\n\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Emu]\r\n"
                               "\"Name\"=\"\xC4\xA3\xC4\xE2\xC6\xF7\"\r\n"
                               "\"Dir\"=hex(2):25,54,4d,50,25,00\r\n"
                               "\"N\"=dword:0000ffff\r\n";
    writeBytes(tmp.path() / "legacy.reg", legacy);
    ASSERT_TRUE(RegFile::importFile(tmp.file("legacy.reg")));
    auto &store = RegistryStore::instance();
    EXPECT_EQ(store.value("HKLM\\Software\\Emu", "Name")->text(), L"模拟器");
    EXPECT_EQ(store.value("HKLM\\Software\\Emu", "Dir")->text(), L"%TMP%");
    ASSERT_TRUE(RegFile::exportKey("HKLM\\SOFTWARE\\Emu", tmp.file("back.reg"),
                                   RegFile::Format::Regedit4));
    EXPECT_EQ(readBytes(tmp.path() / "back.reg"),
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Emu]\r\n\"Name\"=\"\xC4\xA3\xC4\xE2\xC6\xF7\"\r\n"
              "\"Dir\"=hex(2):25,54,4d,50,25,00\r\n\"N\"=dword:0000ffff\r\n\r\n");
}

TEST_F(Registry, ViewsMapThe32BitSideToWow6432Node)
{
    const struct
    {
        const char *key;
        uint32_t flags;
        const char *expected;
    } cases[] = {
        {"HKLM\\Software\\X", platform::KEY_WOW64_32KEY, "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\X"},
        {"HKLM\\Software\\X", platform::KEY_WOW64_64KEY, "HKEY_LOCAL_MACHINE\\Software\\X"},
        {"HKLM\\Software\\X", 0, "HKEY_LOCAL_MACHINE\\Software\\X"},
        {"HKLM\\Software\\Wow6432Node\\X", platform::KEY_WOW64_32KEY, "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\X"},
        {"HKCU\\Software\\X", platform::KEY_WOW64_32KEY, "HKEY_CURRENT_USER\\Software\\X"},
        {"HKLM\\System\\X", platform::KEY_WOW64_32KEY, "HKEY_LOCAL_MACHINE\\System\\X"},
        {"HKXX\\Software", 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegistryStore::viewPath(c.key, c.flags), c.expected) << c.key;

    auto &store = RegistryStore::instance();
    ASSERT_TRUE(store.setValue("HKLM\\Software\\WOW6432Node\\Vendor", RegValue::dword("v", 1)));
    EXPECT_TRUE(store.keyExists(RegistryStore::viewPath("HKLM\\Software\\Vendor", platform::KEY_WOW64_32KEY)));
    EXPECT_FALSE(store.keyExists(RegistryStore::viewPath("HKLM\\Software\\Vendor", platform::KEY_WOW64_64KEY)));
}

TEST_F(Registry, FailuresLeaveNoFile)
{
    EXPECT_FALSE(RegFile::exportKey("HKCU\\Software\\Missing", tmp.file("missing.reg")));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "missing.reg"));

    writeBytes(tmp.path() / "bad.reg", "[HKEY_CURRENT_USER\\Software\\X]\r\n\"a\"=\"b\"\r\n");
    EXPECT_FALSE(RegFile::importFile(tmp.file("bad.reg")));
    EXPECT_FALSE(RegFile::importFile(tmp.file("absent.reg")));
    EXPECT_FALSE(RegistryStore::instance().keyExists("HKCU\\Software\\X"));

    // Lines that cannot be read are skipped; the rest of the file still counts.
    writeBytes(tmp.path() / "partly.reg",
               "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\P]\n\"a\"=dword:xyz\n\"b\"=hex:zz\n"
               "\"c\"=\"ok\"\n\"d\"=\"unclosed\n");
    ASSERT_TRUE(RegFile::importFile(tmp.file("partly.reg")));
    auto &store = RegistryStore::instance();
    EXPECT_FALSE(store.value("HKCU\\Software\\P", "a"));
    EXPECT_FALSE(store.value("HKCU\\Software\\P", "b"));
    EXPECT_FALSE(store.value("HKCU\\Software\\P", "d"));
    EXPECT_EQ(store.value("HKCU\\Software\\P", "c")->text(), L"ok");

    // A store file that cannot be written is reported.
    RegistryStore::instance().setFilePath("/proc/no-such-dir/registry.reg");
    EXPECT_FALSE(store.setValue("HKCU\\Software\\Q", RegValue::dword("v", 1)));
}

// A crafted or damaged file can nest a key far deeper than Windows allows: it is refused (an
// import) or left out (the store file) without walking the depth recursively, and a key at the
// deepest allowed level still works end to end.
TEST_F(Registry, KeysNestedTooDeepAreRefusedAndTheLimitItselfWorks)
{
    auto &store = RegistryStore::instance();
    ASSERT_TRUE(store.setValue("HKCU\\Software\\Kept", RegValue::dword("v", 1)));
    const std::string before = readBytes(tmp.path() / "store/registry.reg");

    std::string deep = "HKEY_CURRENT_USER";
    for (int i = 0; i < 100000; ++i)
        deep += "\\k";
    writeBytes(tmp.path() / "deep.reg", "REGEDIT4\r\n\r\n[" + deep + "]\r\n\"v\"=dword:1\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"w\"=dword:2\r\n");
    EXPECT_FALSE(RegFile::importFile(tmp.file("deep.reg")));
    EXPECT_FALSE(store.keyExists("HKCU\\Software\\Other")); // nothing of the file applied
    EXPECT_FALSE(store.setValue(deep, RegValue::dword("v", 1)));
    EXPECT_EQ(readBytes(tmp.path() / "store/registry.reg"), before);

    // A damaged store file: the deep key is left out, the rest is read.
    writeBytes(tmp.path() / "damaged/registry.reg",
               "REGEDIT4\r\n\r\n[" + deep + "]\r\n\"v\"=dword:1\r\n"
               "[HKEY_CURRENT_USER\\Software\\Kept]\r\n\"v\"=dword:7\r\n");
    store.setFilePath(tmp.file("damaged/registry.reg"));
    EXPECT_EQ(store.value("HKCU\\Software\\Kept", "v"), RegValue::dword("v", 7));
    EXPECT_EQ(store.subKeyNames("HKCU"), std::vector<std::string>{"Software"});

    // 512 levels, the hive included, is the deepest key there can be.
    std::string deepest = "HKEY_CURRENT_USER";
    for (size_t i = 1; i < platform::kMaxKeyDepth; ++i)
        deepest += "\\d";
    ASSERT_TRUE(store.setValue(deepest, RegValue::dword("last", 3)));
    EXPECT_FALSE(store.setValue(deepest + "\\d", RegValue::dword("last", 3)));
    ASSERT_TRUE(RegFile::exportKey("HKEY_CURRENT_USER\\d", tmp.file("deepest.reg")));
    store.setFilePath(tmp.file("fresh/registry.reg"));
    ASSERT_TRUE(RegFile::importFile(tmp.file("deepest.reg")));
    EXPECT_EQ(store.value(deepest, "last"), RegValue::dword("last", 3));
}

// A change whose write fails is not kept: memory and file stay as they were, and the next
// successful change does not carry it along.
TEST_F(Registry, AFailedWriteLeavesMemoryAndFileAsTheyWere)
{
    auto &store = RegistryStore::instance();
    ASSERT_TRUE(store.setValue("HKCU\\Software\\A", RegValue::dword("v", 1)));
    const std::string written = readBytes(tmp.path() / "store/registry.reg");

    // The store's folder turns into a file: writes fail, the store stays loaded.
    std::filesystem::rename(tmp.path() / "store", tmp.path() / "store.away");
    writeBytes(tmp.path() / "store", "not a folder");
    EXPECT_FALSE(store.setValue("HKCU\\Software\\B", RegValue::dword("v", 2)));
    EXPECT_FALSE(store.apply({{platform::RegChange::DeleteKey, "HKCU\\Software\\A", {}},
                              {platform::RegChange::SetValue, "HKCU\\Software\\C", RegValue::dword("v", 3)}}));
    EXPECT_FALSE(store.keyExists("HKCU\\Software\\B"));
    EXPECT_FALSE(store.keyExists("HKCU\\Software\\C"));
    EXPECT_EQ(store.value("HKCU\\Software\\A", "v"), RegValue::dword("v", 1));

    std::filesystem::remove(tmp.path() / "store");
    std::filesystem::rename(tmp.path() / "store.away", tmp.path() / "store");
    EXPECT_EQ(readBytes(tmp.path() / "store/registry.reg"), written);
    ASSERT_TRUE(store.setValue("HKCU\\Software\\D", RegValue::dword("v", 4)));
    store.setFilePath(tmp.file("store/registry.reg")); // read back from the file
    EXPECT_EQ(store.subKeyNames("HKCU\\Software"), (std::vector<std::string>{"A", "D"}));
}

// The reader's rules where Wine's regedit cannot be the measure (it loses the line after a
// value holding "\0", and reads past string data of an odd number of bytes): the value is
// dropped and the next line still counts; odd string data is completed, never cut.
TEST_F(Registry, ReaderKeepsWhatFollowsADroppedValueAndCompletesOddText)
{
    std::vector<platform::RegChange> changes;
    ASSERT_TRUE(RegFile::parse(tenrik::test::utf16LeFile("Windows Registry Editor Version 5.00\r\n"
                                         "[HKEY_CURRENT_USER\\Software\\R]\r\n"
                                         "\"Nul\"=\"a\\0b\"\r\n"
                                         "\"Next\"=\"kept\"\r\n"
                                         "\"Odd\"=hex(2):41,00,42,00,43\r\n"
                                         "\"One\"=hex(1):41\r\n"),
                               changes));
    std::vector<std::string> values;
    for (const auto &c : changes)
        if (c.kind == platform::RegChange::SetValue) {
            std::string bytes;
            for (uint8_t b : c.value.data)
                bytes += std::to_string(b) + ",";
            values.push_back(c.value.name + "=" + bytes);
        }
    EXPECT_EQ(values, (std::vector<std::string>{"Next=107,0,101,0,112,0,116,0,0,0,",
                                                "Odd=65,0,66,0,67,0,0,0,", "One=65,0,0,0,"}));
}

namespace {

// Every key and value of the store as sorted lines "path" and "path|name|type|data" (the name
// and the data in hex), so that line breaks and odd bytes show.
std::vector<std::string> storeLines()
{
    std::vector<std::string> out;
    std::vector<std::pair<platform::RegKey, std::string>> pending;
    for (platform::RegKey &hive : RegistryStore::instance().hives())
        pending.emplace_back(std::move(hive), std::string());
    while (!pending.empty()) {
        auto [key, parent] = std::move(pending.back());
        pending.pop_back();
        const std::string path = parent.empty() ? key.name : parent + "\\" + key.name;
        out.push_back(path);
        for (const RegValue &v : key.values)
            out.push_back(path + "|" + tenrik::test::hexOf({v.name.begin(), v.name.end()}) + "|"
                          + std::to_string(v.type) + "|" + tenrik::test::hexOf(v.data));
        for (platform::RegKey &sub : key.subKeys)
            pending.emplace_back(std::move(sub), path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint8_t> bytesOf(std::initializer_list<uint8_t> b)
{
    return b;
}

} // namespace

// A value name holding a line break once went to the store file as it was, so that on the next
// start the rest of the name read as a key line of its own; and a string that UTF-8 cannot carry
// (a lone surrogate: a byte the code page could not decode) came back changed. Names are written
// escaped as regedit writes them, such strings as hex(1); everything reads back byte for byte.
TEST_F(Registry, NamesAndTextKeepTheirBytesThroughTheStoreFile)
{
    writeBytes(tmp.path() / "inject.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n"
                                          "\"a\\n[HKEY_LOCAL_MACHINE\\\\Injected]\"=\"v\"\r\n");
    writeBytes(tmp.path() / "ansi.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n\"v\"=\"a\xFF\"\r\n");
    ASSERT_TRUE(RegFile::importFile(tmp.file("inject.reg")));
    ASSERT_TRUE(RegFile::importFile(tmp.file("ansi.reg")));
    auto &store = RegistryStore::instance();
    ASSERT_EQ(store.value("HKCU\\S", "a\n[HKEY_LOCAL_MACHINE\\Injected]")->text(), L"v");
    ASSERT_EQ(tenrik::test::hexOf(store.value("HKCU\\S", "v")->data), "6100ffdc0000");

    const std::vector<RegValue> values = {
        RegValue::string("a\nb", L"lf"),
        RegValue::string("a\rb", L"cr"),
        RegValue::string("\r\n[-HKEY_CURRENT_USER\\S]\r\n", L"crlf"),
        RegValue::string("q\"\\\\\"", L"quotes and backslashes"),
        RegValue::string("end\\", L"text \"quoted\" \\ 模拟器 \U0001F3AE"),
        RegValue{"lone low", platform::REG_SZ, bytesOf({0x61, 0, 0xff, 0xdc, 0, 0})},
        RegValue{"lone high last", platform::REG_SZ, bytesOf({0x61, 0, 0x3d, 0xd8, 0, 0})},
        RegValue{"pair reversed", platform::REG_SZ, bytesOf({0x00, 0xde, 0x3d, 0xd8, 0, 0})},
        RegValue{"text with breaks", platform::REG_SZ, bytesOf({0x61, 0, '\r', 0, '\n', 0, 0x62, 0, 0, 0})},
        RegValue{"lone in expand", platform::REG_EXPAND_SZ, bytesOf({0x25, 0, 0x00, 0xdc, 0, 0})},
    };
    for (const RegValue &v : values)
        ASSERT_TRUE(store.setValue("HKCU\\S\\T", v)) << v.name;

    const std::vector<std::string> before = storeLines();
    store.setFilePath(tmp.file("store/registry.reg")); // read back from the file
    EXPECT_EQ(storeLines(), before);
    EXPECT_EQ(store.subKeyNames("HKLM"), std::vector<std::string>{});
    for (const RegValue &v : values)
        EXPECT_EQ(store.value("HKCU\\S\\T", v.name), v) << v.name;
    // The name as regedit exports it.
    const std::string file = readBytes(tmp.path() / "store/registry.reg");
    EXPECT_NE(file.find(tenrik::test::utf16LeFile("\"a\\n[HKEY_LOCAL_MACHINE\\\\Injected]\"=\"v\"\r\n").substr(2)),
              std::string::npos);

    // Names that no .reg text can hold are refused, and nothing of the change is kept.
    EXPECT_FALSE(store.createKey("HKCU\\S\n[HKEY_LOCAL_MACHINE\\Injected]"));
    EXPECT_FALSE(store.setValue("HKCU\\S\rX", RegValue::string("a", L"b")));
    EXPECT_FALSE(store.setValue("HKCU\\S", RegValue::string(std::string("a\0b", 3), L"b")));
    EXPECT_FALSE(store.setValue("HKCU\\S", RegValue::string("\xff\xfe", L"not UTF-8")));
    EXPECT_EQ(storeLines(), before);
}

// regedit's syntax for a value's type, its bytes and a key's path, as Wine's regedit reads it
// (tests/platform/wine compares the same cases with it): the type and the bytes are numbers as
// wcstoul reads them, except that a type written with "0x" is refused; a path with a second
// separator right after the hive opens no key.
TEST_F(Registry, TypesBytesAndKeyPathsFollowRegeditsSyntax)
{
    const struct
    {
        const char *data;
        const char *expected; // "type|data", or nullptr: the value is not imported
    } cases[] = {
        {"hex(2):41,00", "2|41000000"},
        {"hex(0x2):41,00", nullptr},
        {"hex(0X2):41,00", nullptr},
        {"hex(0x0):41,00", nullptr},
        {"hex(0x):41,00", nullptr},
        {"hex( 0x2):41,00", "2|41000000"},
        {"hex(+0x2):41,00", "2|41000000"},
        {"hex(\t2):41,00", "2|41000000"},
        {"hex(2 ):41,00", nullptr},
        {"hex():41,00", "0|4100"},
        {"hex(+2):41,00", "2|41000000"},
        {"hex(-2):41,00", "4294967294|4100"},
        {"hex(-ffffffff):41,00", "1|41000000"},
        {"hex(00000000002):41,00", "2|41000000"},
        {"hex(A):41,00", "10|4100"},
        {"hex(ffffffff):41,00", "4294967295|4100"},
        {"hex(100000000):41,00", nullptr},
        {"hex(x2):41,00", nullptr},
        {"hex(+ 2):41,00", nullptr},
        {"hex(--2):41,00", nullptr},
        {"hex(2)):41,00", nullptr},
        {"hex:0x41, 42,+43,\t044,-0", "3|4142434400"},
        {"hex:-1", nullptr},
        {"hex:141", nullptr},
        {"dword: 2", "4|02000000"},
        {"dword:0x2", nullptr},
        {"dword:+2", nullptr},
        {"dword:000000002", nullptr},
    };
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Types]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "\"v" + std::to_string(i) + "\"=" + cases[i].data + "\r\n";
    text += "[HKEY_CURRENT_USER\\Keys\\Gone]\r\n\"a\"=\"1\"\r\n"
            "[HKEY_CURRENT_USER\\Keys\\Kept]\r\n\"a\"=\"1\"\r\n"
            "[HKEY_CURRENT_USER\\\\Keys\\Double]\r\n\"b\"=\"to no key\"\r\n"
            "[HKEY_LOCAL_MACHINE\\\\Injected]\r\n"
            "[-HKEY_CURRENT_USER\\\\Keys\\Kept]\r\n"
            "[-HKEY_CURRENT_USER\\Keys\\\\Gone]\r\n"
            "[HKEY_CURRENT_USER\\Keys\\Middle\\\\Part\\\\]\r\n\"c\"=\"3\"\r\n";
    writeBytes(tmp.path() / "syntax.reg", tenrik::test::utf16LeFile(text));
    ASSERT_TRUE(RegFile::importFile(tmp.file("syntax.reg")));

    auto &store = RegistryStore::instance();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto v = store.value("HKCU\\Types", "v" + std::to_string(i));
        const std::string got = v ? std::to_string(v->type) + "|" + tenrik::test::hexOf(v->data) : "";
        EXPECT_EQ(got, cases[i].expected ? cases[i].expected : "") << cases[i].data;
    }
    EXPECT_EQ(store.subKeyNames("HKCU\\Keys"), (std::vector<std::string>{"Kept", "Middle"}));
    EXPECT_EQ(store.value("HKCU\\Keys\\Kept", "a"), RegValue::string("a", L"1"));
    EXPECT_FALSE(store.value("HKCU\\Keys\\Kept", "b"));
    EXPECT_EQ(store.value("HKCU\\Keys\\Middle\\Part", "c"), RegValue::string("c", L"3"));
    EXPECT_EQ(store.subKeyNames("HKLM"), std::vector<std::string>{});
}

namespace {

std::vector<uint8_t> bytesOfHex(const std::string &hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace

// Every value reads back as it was set after a restart (the store file read again), and a key
// exported and imported again holds the same. U+FEFF at the start of a name or a string is a
// character like any other, not a byte-order mark. String data without its final NUL or of an
// odd size keeps its bytes in the store file; a .reg file cannot carry it, as regedit ends such
// data with a NUL when it imports it.
TEST_F(Registry, ValuesReadBackTheSameAfterARestartAndThroughExportAndImport)
{
    const std::string bom = "\xEF\xBB\xBF";
    const struct
    {
        std::string name;
        uint32_t type;
        const char *data;
        const char *imported; // the data after export and import, when it differs
    } cases[] = {
        {"sz odd", platform::REG_SZ, "41", "41000000"},
        {"sz without nul", platform::REG_SZ, "41004200", "410042000000"},
        {"sz odd after nul", platform::REG_SZ, "410000", "41000000"},
        {"sz odd three", platform::REG_SZ, "410042", "410042000000"},
        {"expand without nul", platform::REG_EXPAND_SZ, "25004100", "250041000000"},
        {"expand odd", platform::REG_EXPAND_SZ, "250041", "250041000000"},
        {"multi without nul", platform::REG_MULTI_SZ, "610000006200", "6100000062000000"},
        {"multi odd", platform::REG_MULTI_SZ, "6100000062", "6100000062000000"},
        {"sz pair without nul", platform::REG_SZ, "3dd800de", "3dd800de0000"},
        {"sz pair", platform::REG_SZ, "3dd800de0000", nullptr},
        {"sz empty", platform::REG_SZ, "", nullptr},
        {"sz feff first", platform::REG_SZ, "fffe41000000", nullptr},
        {"sz feff only", platform::REG_SZ, "fffe0000", nullptr},
        {"sz feff twice", platform::REG_SZ, "fffefffe41000000", nullptr},
        {"sz fffe first", platform::REG_SZ, "feff41000000", nullptr},
        {"expand feff first", platform::REG_EXPAND_SZ, "fffe25000000", nullptr},
        {"multi feff first", platform::REG_MULTI_SZ, "fffe610000000000", nullptr},
        {"n", platform::REG_SZ, "31000000", nullptr},
        {bom + "n", platform::REG_SZ, "32000000", nullptr},
        {bom + bom + "n", platform::REG_SZ, "33000000", nullptr},
        {bom, platform::REG_SZ, "34000000", nullptr},
        {"", platform::REG_SZ, "35000000", nullptr},
        {bom + "\xE6\xA8\xA1", platform::REG_DWORD, "01000000", nullptr},
    };
    const std::string top = "HKEY_CURRENT_USER\\Software\\RoundTrip";
    const std::vector<std::string> keys = {top + "\\A", top + "\\" + bom + "A",
                                           top + "\\" + bom + bom + "A", top + "\\" + bom};
    auto &store = RegistryStore::instance();
    for (size_t k = 0; k < keys.size(); ++k)
        ASSERT_TRUE(store.setValue(keys[k], RegValue::dword("k", static_cast<uint32_t>(k))))
            << tenrik::test::hexOf({keys[k].begin(), keys[k].end()});
    for (const auto &c : cases)
        ASSERT_TRUE(store.setValue(top, RegValue{c.name, c.type, bytesOfHex(c.data)})) << c.name;

    auto check = [&](bool imported) {
        EXPECT_EQ(store.subKeyNames(top),
                  (std::vector<std::string>{"A", bom, bom + "A", bom + bom + "A"}));
        for (size_t k = 0; k < keys.size(); ++k)
            EXPECT_EQ(store.value(keys[k], "k"), RegValue::dword("k", static_cast<uint32_t>(k)))
                << tenrik::test::hexOf({keys[k].begin(), keys[k].end()});
        const auto key = store.snapshot(top);
        ASSERT_TRUE(key);
        ASSERT_EQ(key->values.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto &c = cases[i];
            const RegValue &v = key->values[i];
            EXPECT_EQ(v.name, c.name);
            EXPECT_EQ(std::to_string(v.type) + "|" + tenrik::test::hexOf(v.data),
                      std::to_string(c.type) + "|" + (imported && c.imported ? c.imported : c.data))
                << c.name << (imported ? " (imported)" : "");
            EXPECT_EQ(store.value(top, c.name), v) << c.name;
        }
    };
    check(false);
    store.setFilePath(tmp.file("store/registry.reg")); // a restart: read back from the file
    check(false);

    ASSERT_TRUE(RegFile::exportKey(top, tmp.file("round.reg")));
    store.setFilePath(tmp.file("fresh/registry.reg"));
    ASSERT_TRUE(RegFile::importFile(tmp.file("round.reg")));
    check(true);
    store.setFilePath(tmp.file("fresh/registry.reg"));
    check(true);
    // The string starting with U+FEFF is written as text, as regedit writes it.
    const std::string file = readBytes(tmp.path() / "round.reg");
    EXPECT_NE(file.find(tenrik::test::utf16LeFile("\"sz feff first\"=\"").substr(2)
                        + std::string("\xFF\xFE" "A\0\"\0", 6)),
              std::string::npos);
}
