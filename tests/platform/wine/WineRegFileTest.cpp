// Our .reg codec against Wine's regedit, in the test prefix: the same files give the same keys
// and values, and each side reads what the other exports.
//
// Where Wine is known to differ from Windows the cases follow Windows: Wine's regedit export
// sorts the values and cuts a REG_SZ at its first NUL (Windows keeps the order and writes such
// a value as hex(1)), and its import reads and writes past string data of an odd number of
// bytes and loses the line after a value holding "\0" (neither case is compared here; our
// reader's rules for them are in tests/platform/RegistryTest.cpp).
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>

#include "WineTestUtil.h"
#include "platform/CodePage.h"
#include "platform/RegFile.h"
#include "platform/RegistryStore.h"
#include "platform/Wine.h"
#include "platform/WineRegistry.h"
#include "support/TempDir.h"
#include "support/TextBytes.h"
#include "support/WineTestEnv.h"

using platform::RegistryStore;
using platform::Wine;
using platform::WineRegistry;
using tenrik::test::hexOf;
using tenrik::test::TempDir;
using tenrik::test::WineTestEnv;
using tenrik::test::writeBytes;

namespace {

const std::string kBase = "HKEY_CURRENT_USER\\Software\\Tenrik Probe";

std::string ansiFile(const std::string &utf8)
{
    return platform::CodePage::encodeAnsi(QString::fromStdString(utf8).toStdWString());
}

// A key tree as sorted lines "path|name|type|data" (and "path" for each key).
std::vector<std::string> flatten(const std::optional<platform::RegKey> &top)
{
    std::vector<std::string> out;
    if (!top)
        return out;
    std::vector<std::pair<const platform::RegKey *, std::string>> pending{{&*top, ""}};
    while (!pending.empty()) {
        auto [key, path] = pending.back();
        pending.pop_back();
        out.push_back(path);
        for (const auto &v : key->values)
            out.push_back(path + "|" + v.name + "|" + std::to_string(v.type) + "|" + hexOf(v.data));
        for (const auto &sub : key->subKeys)
            pending.emplace_back(&sub, path + "\\" + sub.name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct Case
{
    std::string name;
    bool unicode;
    std::string body; // UTF-8 text after the header line ("" header: body holds it)
    const char *header = "Windows Registry Editor Version 5.00";
};

std::string fileBytes(const Case &c)
{
    std::string text = c.header ? std::string(c.header) + "\r\n\r\n" : std::string();
    text += c.body;
    return c.unicode ? tenrik::test::utf16LeFile(text) : ansiFile(text);
}

std::string key(const std::string &name)
{
    return kBase + "\\" + name;
}

class WineRegFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WineTestEnv::setUp());
        RegistryStore::instance().setFilePath(tmp.file("store/registry.reg"));
    }
    TempDir tmp;
};

std::vector<Case> cases()
{
    const std::string k = "[" + kBase + "\\";
    return {
        // Every kind of value, both formats.
        {"Kinds5", true,
         k + "Kinds5]\r\n"
             "@=\"默认\"\r\n"
             "\"Text\"=\"C:\\\\Games\\\\\\\"模拟器\\\" =;[]\"\r\n"
             "\"Empty\"=\"\"\r\n"
             "\"Number\"=dword:0001e240\r\n"
             "\"Bytes\"=hex:00,01,7f,80,ff,\\\r\n  10,20\r\n"
             "\"None\"=hex(0):01,02\r\n"
             "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
             "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
             "\"Big\"=hex(b):08,07,06,05,04,03,02,01\r\n"
             "\"BigEndian\"=hex(5):00,00,00,2a\r\n"
             "\"名字\"=\"值\"\r\n"
             "\"Gone\"=\"x\"\r\n"
             "\"Gone\"=-\r\n"
             "\"CASE\"=\"1\"\r\n"
             "\"case\"=\"2\"\r\n" +
             k + "Kinds5\\Sub\\Deeper]\r\n\"x\"=dword:1\r\n"},
        {"Kinds4", false,
         k + "Kinds4]\r\n"
             "@=\"默认\"\r\n"
             "\"Text\"=\"C:\\\\Games\\\\\\\"模拟器\\\"\"\r\n"
             "\"Number\"=dword:ffffffff\r\n"
             "\"Bytes\"=hex:00,01,7f,80,ff\r\n"
             "\"Expand\"=hex(2):25,41,25,00\r\n"
             "\"ExpandNoNul\"=hex(2):d6,d0,ce,c4\r\n"
             "\"Multi\"=hex(7):61,00,62,00,00\r\n"
             "\"Big\"=hex(b):08,07,06,05,04,03,02,01\r\n"
             "\"名字\"=\"值\"\r\n",
         "REGEDIT4"},
        // Faults of the old reader: final NULs, comments after values and after a continuation,
        // a type beyond 32 bits.
        {"Terminators", true,
         k + "Terminators]\r\n"
             "\"Expand\"=hex(2):41,00,42,00\r\n"
             "\"Multi\"=hex(7):41,00,00,00,42,00\r\n"
             "\"Sz\"=hex(1):41,00\r\n"
             "\"EmptyExpand\"=hex(2):\r\n"
             "\"Bin\"=hex:41,00\r\n"},
        {"Comments", true,
         k + "Comments]\r\n"
             "\"S\"=\"v\" ; after a string\r\n"
             "\"D\"=dword:0000002a ;after dword\r\n"
             "\"H\"=hex:01,02 ; after hex\r\n"
             "\"C\"=hex:01,\\ ; after the backslash\r\n"
             "  02\r\n"
             "\"B\"=hex:01,\\\r\n"
             "\r\n"
             "; a comment line inside\r\n"
             "  03\r\n"
             "\"Gone\"=\"x\"\r\n"
             "\"Gone\"=- ; deleted\r\n"
             "\"Big\"=hex(100000001):01\r\n"},
        // Malformed input Windows still reads, and what it drops.
        {"CrOnly", true, k + "CrOnly]\r\"A\"=\"1\"\r\"B\"=hex:01,\\\r  02\r\"C\"=dword:3\r"},
        {"Dropped", true,
         k + "Dropped]\r\n"
             "\"Long\"=dword:123456789\r\n"
             "\"TwoWords\"=dword:1 2\r\n"
             "\"BigByte\"=hex:100\r\n"
             "\"SpaceComma\"=hex:01 ,02\r\n"
             "\"NoComma\"=hex:01\\\r\n"
             "  02\r\n"
             "\"Unclosed\"=\"abc\r\n"
             "\"After\"=\"text\"x\r\n"
             "\"Upper\"=DWORD:1\r\n"
             "\"Str\"=str:\"x\"\r\n"
             "\"NoEquals\" \"x\"\r\n"
             "\"Spaced\" = \t\"ok\"\r\n"
             "\t\"Tabbed\"=\"ok\"\r\n"
             "\"Escapes\"=\"a\\nb\\rc\\td\"\r\n"
             "\"Cut\"=hex(2):41,00,\\\r\n"
             "\"Eaten\"=\"by the continuation\"\r\n"
             "\"Last\"=hex:01,02,\r\n"},
        {"Keys", true,
         k + "Keys\\Kept] trailing text\r\n\"a\"=\"1\"\r\n"
             "[ " + kBase + "\\Keys\\Spaced]\r\n\"b\"=\"to the key before\"\r\n" +
             k + "Keys\\Slash\\]\r\n\"c\"=\"3\"\r\n" +
             k + "Keys\\Double\\\\Part]\r\n\"d\"=\"4\"\r\n"
             "[HKCU\\Software\\Tenrik Probe\\Keys\\Short]\r\n\"e\"=\"nowhere\"\r\n"
             "[HKEY_NOWHERE\\X]\r\n\"f\"=\"nowhere\"\r\n" +
             k + "Keys\\Gone\\Sub]\r\n\"g\"=\"7\"\r\n"
             "[-" + kBase + "\\Keys\\Gone]\r\n\"h\"=\"after a deletion\"\r\n" +
             "[hkey_current_user\\Software\\Tenrik Probe\\Keys\\lower]\r\n\"i\"=\"9\"\r\n"},
        // A type with "0x" is refused, one with a sign taken; bytes as wcstoul reads them. (No
        // type here comes to ffffffff: Wine's regedit refuses that one after an earlier file's
        // type overflowed, a stale error it keeps.)
        {"TypeSyntax", true,
         k + "TypeSyntax]\r\n"
             "\"Prefix\"=hex(0x2):41,00\r\n"
             "\"PrefixUpper\"=hex(0X2):41,00\r\n"
             "\"PrefixZero\"=hex(0x0):41,00\r\n"
             "\"PrefixOnly\"=hex(0x):41,00\r\n"
             "\"PrefixLong\"=hex(0x00002):41,00\r\n"
             "\"BlankPrefix\"=hex( 0x2):41,00\r\n"
             "\"SignPrefix\"=hex(+0x2):41,00\r\n"
             "\"Plus\"=hex(+2):41,00\r\n"
             "\"Minus\"=hex(-2):41,00\r\n"
             "\"MinusBig\"=hex(-ffffffff):41,00\r\n"
             "\"Tab\"=hex(\t2):41,00\r\n"
             "\"BlankAfter\"=hex(2 ):41,00\r\n"
             "\"Empty\"=hex():41,00\r\n"
             "\"Zeros\"=hex(00000000002):41,00\r\n"
             "\"Upper\"=hex(A):41,00\r\n"
             "\"Letter\"=hex(x2):41,00\r\n"
             "\"SignBlank\"=hex(+ 2):41,00\r\n"
             "\"TwoSigns\"=hex(--2):41,00\r\n"
             "\"TwoParens\"=hex(2)):41,00\r\n"
             "\"Bytes\"=hex:0x41, 42,+43,\t044,-0\r\n"
             "\"MinusByte\"=hex:-1\r\n"
             "\"DwordBlank\"=dword: 2\r\n"
             "\"DwordPrefix\"=dword:0x2\r\n"
             "\"DwordPlus\"=dword:+2\r\n"
             "\"Long\"=hex(100000000):41,00\r\n"},
        // A second separator right after the hive opens no key (nor deletes one), and values
        // after it go nowhere; elsewhere in the path it is passed over.
        {"KeySeparators", true,
         k + "KeySeparators\\Gone]\r\n\"a\"=\"1\"\r\n" +
             k + "KeySeparators\\Kept]\r\n\"a\"=\"1\"\r\n"
             "[HKEY_CURRENT_USER\\\\Software\\Tenrik Probe\\KeySeparators\\Double]\r\n\"b\"=\"2\"\r\n"
             "[-HKEY_CURRENT_USER\\\\Software\\Tenrik Probe\\KeySeparators\\Kept]\r\n"
             "[-HKEY_CURRENT_USER\\Software\\Tenrik Probe\\KeySeparators\\\\Gone]\r\n" +
             k + "KeySeparators\\Middle\\\\Part\\\\]\r\n\"c\"=\"3\"\r\n"},
        // Line breaks in names: escaped ones belong to the name; a raw one ends the line, the
        // value is lost and the next line counts on its own.
        {"NameBreaks", true,
         k + "NameBreaks]\r\n"
             "\"a\\nb\"=\"1\"\r\n"
             "\"c\\rd\\r\\n\"=\"2\"\r\n"
             "\"e\nf\"=\"lost\"\r\n"
             "\"g\n\"h\"=\"3\"\r\n"},
        // U+FEFF inside the file is a character: a value name starting with it is a name of
        // its own, and a key line starting with it names no hive.
        {"Feff", true,
         k + "Feff]\r\n"
             "\"\xEF\xBB\xBF" "a\"=\"1\"\r\n"
             "\"a\"=\"2\"\r\n"
             "\"s\"=\"\xEF\xBB\xBF" "3\"\r\n"
             "[\xEF\xBB\xBF" + kBase + "\\Feff]\r\n\"b\"=\"to no key\"\r\n" +
             k + "Feff\\\xEF\xBB\xBF" "Sub]\r\n\"c\"=\"4\"\r\n"},
        // Headers: only the exact first line counts, in either encoding.
        {"HeaderLeading", true, "  Windows Registry Editor Version 5.00\r\n" + k + "HeaderLeading]\r\n\"a\"=\"1\"\r\n", nullptr},
        {"HeaderBlankFirst", true, "\r\nWindows Registry Editor Version 5.00\r\n" + k + "HeaderBlankFirst]\r\n\"a\"=\"1\"\r\n", nullptr},
        {"HeaderTrailing", true, "Windows Registry Editor Version 5.00 \r\n" + k + "HeaderTrailing]\r\n\"a\"=\"1\"\r\n", nullptr},
        {"HeaderLower", false, "regedit4\r\n" + k + "HeaderLower]\r\n\"a\"=\"1\"\r\n", nullptr},
        {"Header4InUnicode", true, k + "Header4InUnicode]\r\n\"a\"=hex(1):41,42\r\n", "REGEDIT4"},
        {"Header5InAnsi", false, k + "Header5InAnsi]\r\n\"a\"=hex(1):41,42\r\n\"b\"=\"中\"\r\n"},
        // ("Nul" would be the device NUL to Windows, hence the case name above.)
        {"Utf8Bom", false, "\xEF\xBB\xBFREGEDIT4\r\n" + k + "Utf8Bom]\r\n\"a\"=\"1\"\r\n", nullptr},
    };
}

} // namespace

TEST_F(WineRegFile, FilesImportTheSameThroughBothReaders)
{
    std::vector<std::string> args{"regedit.exe", "/S"};
    const std::vector<Case> all = cases();
    for (const Case &c : all) {
        std::string bytes = fileBytes(c);
        if (c.name == "Utf8Bom")
            bytes = c.body; // raw: the BOM bytes themselves
        writeBytes(tmp.file(c.name + ".reg"), bytes);
        args.push_back(winetest::windowsPath(tmp.file(c.name + ".reg")));
        platform::RegFile::importFile(tmp.file(c.name + ".reg")); // refused files change nothing
    }
    ASSERT_EQ(Wine::runTool(args, 300000), 0);
    ASSERT_TRUE(Wine::waitForServer(300000));
    for (const Case &c : all) {
        const auto theirs = flatten(WineRegistry::instance().snapshot(key(c.name)));
        const auto mine = flatten(RegistryStore::instance().snapshot(key(c.name)));
        EXPECT_EQ(mine, theirs) << c.name;
        // Only a wrong header refuses a whole file; every other case leaves values behind.
        const bool refused = c.name == "HeaderBlankFirst" || c.name == "HeaderTrailing"
                             || c.name == "HeaderLower" || c.name == "Utf8Bom";
        EXPECT_EQ(mine.empty(), refused) << c.name;
    }
    // What the cases are about, spelled out for the main faults.
    auto value = [](const std::string &k, const std::string &n) {
        return RegistryStore::instance().value(key(k), n);
    };
    EXPECT_EQ(hexOf(value("Terminators", "Expand")->data), "410042000000");
    EXPECT_EQ(hexOf(value("Terminators", "Multi")->data), "4100000042000000");
    EXPECT_EQ(hexOf(value("Comments", "C")->data), "0102");
    EXPECT_EQ(hexOf(value("Comments", "B")->data), "0103");
    EXPECT_TRUE(value("Comments", "S").has_value());
    EXPECT_FALSE(value("Comments", "Big").has_value());
    EXPECT_EQ(value("CrOnly", "C"), platform::RegValue::dword("C", 3));
    EXPECT_EQ(value("Kinds4", "ExpandNoNul")->text(), L"中文");
    EXPECT_FALSE(RegistryStore::instance().keyExists(key("HeaderBlankFirst")));
    EXPECT_EQ(value("Feff", "\xEF\xBB\xBF" "a"),
              platform::RegValue::string("\xEF\xBB\xBF" "a", L"1"));
    EXPECT_EQ(value("Feff", "a"), platform::RegValue::string("a", L"2"));
    EXPECT_EQ(value("Feff", "s"), platform::RegValue::string("s", L"\xFEFF" L"3"));
}

// A file our codec exports (either format) is imported by Wine's regedit to the same values,
// and a file Wine's regedit exports is read by our codec to the values Wine holds.
TEST_F(WineRegFile, ExportsOfEachSideImportOnTheOther)
{
    using platform::RegValue;
    auto &store = RegistryStore::instance();
    const std::vector<RegValue> values = {
        RegValue::string("", L"默认"),
        RegValue::string("Text", L"C:\\Games\\\"模拟器\" =;[]"),
        RegValue::dword("Number", 0x89abcdef),
        RegValue{"Bytes", platform::REG_BINARY, std::vector<uint8_t>(100, 0xa5)},
        RegValue::string("Expand", L"%TEMP%\\存档", platform::REG_EXPAND_SZ),
        RegValue{"Multi", platform::REG_MULTI_SZ, platform::utf16leBytes(std::wstring(L"一\0二\0", 4), true)},
        RegValue{"Big", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        RegValue{"WithNul", platform::REG_SZ, platform::utf16leBytes(std::wstring(L"a\0b", 3), true)},
        RegValue{"Odd", 0x12345678, {9}},
        RegValue::string("名字", L"值"),
        RegValue::string("a\nb", L"line break"),
        RegValue::string("\rc\r\n", L"returns"),
        RegValue::string("[HKEY_CURRENT_USER\\Injected]\n", L"a key line"),
    };
    // A string UTF-8 cannot carry; REGEDIT4 cannot carry it either, so only Version 5. Nor
    // U+FEFF, which starts a name or a string here as a character, not a byte-order mark.
    const RegValue lone{"Lone", platform::REG_SZ, {0x61, 0, 0xff, 0xdc, 0, 0}};
    const std::string bom = "\xEF\xBB\xBF";
    for (const std::string format : {"Export5", "Export4"}) {
        for (const RegValue &v : values)
            ASSERT_TRUE(store.setValue(key(format) + "\\Sub", v));
        if (format == "Export5") {
            ASSERT_TRUE(store.setValue(key(format) + "\\Sub", lone));
            ASSERT_TRUE(store.setValue(key(format) + "\\Sub",
                                       RegValue::string(bom + "名字", L"\xFEFF" L"值")));
            ASSERT_TRUE(store.setValue(key(format) + "\\Sub", RegValue::string(bom, L"\xFEFF")));
            ASSERT_TRUE(store.setValue(key(format) + "\\" + bom + "Sub", RegValue::dword("k", 1)));
        }
        ASSERT_TRUE(platform::RegFile::exportKey(key(format), tmp.file(format + ".reg"),
                                                 format == "Export5" ? platform::RegFile::Format::Version5
                                                                     : platform::RegFile::Format::Regedit4));
    }
    ASSERT_EQ(Wine::runTool({"regedit.exe", "/S", winetest::windowsPath(tmp.file("Export5.reg")),
                             winetest::windowsPath(tmp.file("Export4.reg"))},
                            300000),
              0);
    ASSERT_TRUE(Wine::waitForServer(300000));
    for (const std::string format : {"Export5", "Export4"})
        EXPECT_EQ(flatten(WineRegistry::instance().snapshot(key(format))),
                  flatten(store.snapshot(key(format))))
            << format;

    // Wine's export, read by our codec. (Wine cuts the REG_SZ holding a NUL; Windows writes it
    // as hex(1): that value is left out of this direction.)
    ASSERT_EQ(Wine::runTool({"regedit.exe", "/E", winetest::windowsPath(tmp.file("theirs.reg")),
                             key("Export5")},
                            300000),
              0);
    store.setFilePath(tmp.file("fresh/registry.reg"));
    ASSERT_TRUE(platform::RegFile::importFile(tmp.file("theirs.reg")));
    auto withoutNul = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](const std::string &l) { return l.find("|WithNul|") != std::string::npos; });
        return lines;
    };
    EXPECT_EQ(withoutNul(flatten(store.snapshot(key("Export5")))),
              withoutNul(flatten(WineRegistry::instance().snapshot(key("Export5")))));
}
