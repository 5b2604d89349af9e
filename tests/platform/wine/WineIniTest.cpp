// Our INI layer against the Windows private-profile functions of Wine, in the test prefix: the
// same files read the same through both, and what one writes the other reads.
#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <filesystem>

#include "WineTestUtil.h"
#include "platform/CodePage.h"
#include "platform/PrivateProfile.h"
#include "support/TempDir.h"
#include "support/TextBytes.h"
#include "support/WineTestEnv.h"

using tenrik::test::TempDir;
using tenrik::test::WineTestEnv;
using tenrik::test::writeBytes;
using winetest::windowsPath;

namespace {

std::string utf8(const std::wstring &w)
{
    return QString::fromStdWString(w).toStdString();
}

std::wstring wide(const std::string &s)
{
    return QString::fromStdString(s).toStdWString();
}

// One call of the table: a read (key or section may be null, "*") or a write.
struct Call
{
    std::string op; // "get" or "set"
    std::string file;
    std::string section, key, third; // third: the default (get) or the value (set)
    uint32_t size = 260;
};

// What our layer gives for a read, in the probe's report form.
std::vector<std::string> ours(const Call &c, const std::string &path)
{
    std::vector<wchar_t> buf(c.size + 4, L'#');
    const std::wstring file = wide(path), section = wide(c.section), key = wide(c.key),
                       def = wide(c.third);
    const uint32_t n = GetPrivateProfileStringW(c.section == "*" ? nullptr : section.c_str(),
                                                c.key == "*" ? nullptr : key.c_str(),
                                                c.third == "*" ? nullptr : def.c_str(), buf.data(),
                                                c.size, file.c_str());
    std::wstring shown;
    for (size_t i = 0; i < std::min<size_t>(c.size, n + 2); ++i)
        shown += buf[i] ? std::wstring(1, buf[i]) : std::wstring(L"\\0");
    return {std::to_string(n), utf8(shown)};
}

// A value read counts up to its terminating NUL; what the buffer holds after it is no result
// (Wine leaves a second NUL there, we leave the buffer as it was).
std::vector<std::string> result(const Call &c, std::vector<std::string> report)
{
    if (c.key != "*" && report.size() == 2) {
        const size_t nul = report[1].find("\\0");
        if (nul != std::string::npos)
            report[1].resize(nul + 2);
    }
    return report;
}

class WineIni : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WineTestEnv::setUp()); }

    // Runs the calls in one probe run; the report items of each call.
    std::vector<std::vector<std::string>> probe(const std::vector<Call> &calls)
    {
        std::string script;
        for (const Call &c : calls) {
            const std::string file = windowsPath(tmp.file(c.file));
            script += c.op == "get" ? "get\t" + file + "\t" + c.section + "\t" + c.key + "\t" + c.third
                                          + "\t" + std::to_string(c.size)
                                    : "set\t" + file + "\t" + c.section + "\t" + c.key + "\t" + c.third;
            script += "\n";
        }
        script.pop_back();
        writeBytes(tmp.file("script.txt"), script);
        const std::vector<std::string> items = winetest::runProbe("inibatch", {windowsPath(tmp.file("script.txt"))});
        std::vector<std::vector<std::string>> out;
        size_t i = 0;
        for (const Call &c : calls) {
            const size_t n = c.op == "get" ? 2 : 1;
            out.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(std::min(i, items.size())),
                             items.begin() + static_cast<std::ptrdiff_t>(std::min(i + n, items.size())));
            i += n;
        }
        return out;
    }

    TempDir tmp;
};

// The content every encoding holds: values with blanks, quotes, '=', ';' and Chinese text,
// names in mixed case, duplicate sections and keys, lines without '=', comments, keys before
// the first header, an empty header and text after a header's ']'.
const std::wstring kContent =
    L"top=before the first header\r\n"
    L"[Emu]\r\n"
    L"Name = 模拟器 \"FC\" \r\n"
    L"Quoted=\"  kept blanks  \"\r\n"
    L"Single='x'\r\n"
    L"Half=\"open\r\n"
    L"Eq=a=b=c\r\n"
    L"Semi=1;2 ; not a comment\r\n"
    L"; Comment=no\r\n"
    L"bare word\r\n"
    L"name=second\r\n"
    L"路径=D:\\游戏\\存档\r\n"
    L"Empty=\r\n"
    L"[emu]\r\n"
    L"Hidden=shadowed\r\n"
    L"  [ 按键 ] trailing text\r\n"
    L"Up=38\r\n"
    L"[]\r\n"
    L"nameless=section\r\n"
    L"[Broken\r\n"
    L"after=broken header\r\n";

} // namespace

// Reads through both, for ANSI (code page 936), UTF-16LE and UTF-8 files.
TEST_F(WineIni, FilesReadTheSameThroughBothLayers)
{
    writeBytes(tmp.file("ansi.ini"), platform::CodePage::encodeAnsi(kContent));
    writeBytes(tmp.file("utf16.ini"), tenrik::test::utf16LeFile(utf8(kContent)));
    writeBytes(tmp.file("utf8.ini"), "\xEF\xBB\xBF" + utf8(kContent));
    std::vector<Call> calls;
    for (const std::string file : {"ansi.ini", "utf16.ini", "utf8.ini"}) {
        const std::vector<std::array<std::string, 3>> reads = {
            {"*", "*", "d"},         {"Emu", "*", "d"},        {"", "*", "d"},
            {"按键", "*", "d"},      {"Missing", "*", "dflt "}, {"", "top", "d"},
            {"EMU", "name", "d"},    {"Emu", "Quoted", "d"},   {"Emu", "Single", "d"},
            {"Emu", "Half", "d"},    {"Emu", "eq", "d"},       {"Emu", "Semi", "d"},
            {"Emu", "; Comment", "d"}, {"Emu", "bare word", "d"}, {"emu", "路径", "d"},
            {"Emu", "Empty", "d"},   {"Emu", "Hidden", "d"},   {"按键", "UP", "d"},
            {"", "nameless", "d"},   {"按键", "after", "d"},   {"Emu", "Missing", "  def  "},
            {"Emu", "Missing", "*"},
        };
        for (const auto &r : reads)
            calls.push_back({"get", file, r[0], r[1], r[2]});
        // Buffers too small for the value or the list.
        calls.push_back({"get", file, "Emu", "Name", "d", 4});
        calls.push_back({"get", file, "*", "*", "d", 7});
        calls.push_back({"get", file, "Emu", "*", "d", 9});
    }
    const auto windows = probe(calls);
    ASSERT_EQ(windows.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call &c = calls[i];
        EXPECT_EQ(result(c, ours(c, tmp.file(c.file))), result(c, windows[i]))
            << c.file << " [" << c.section << "] " << c.key << " default " << c.third << " size " << c.size;
    }
}

// What our layer writes, Windows reads; what Windows writes, our layer reads. Chinese values
// cross in both directions in ANSI files, and a UTF-16LE file stays Unicode both ways.
TEST_F(WineIni, WritesOfEachSideAreReadByTheOther)
{
    const std::vector<std::pair<std::string, std::string>> values = {
        {"中文", "模拟器 \"二\" 号"}, {"Blanks", "two  words "}, {"Equals", "a=b"},
        {"Semi", "x;y"},             {"Quoted", "\"q\""},        {"路径", "D:\\游戏\\存档.sav"},
        {"Euro", "€ 5"},
    };
    writeBytes(tmp.file("ours16.ini"), tenrik::test::utf16LeFile("[Keep]\r\nk=v\r\n"));
    writeBytes(tmp.file("theirs16.ini"), tenrik::test::utf16LeFile("[Keep]\r\nk=v\r\n"));
    for (const std::string file : {"ours.ini", "ours16.ini"})
        for (const auto &[key, value] : values)
            ASSERT_TRUE(WritePrivateProfileStringW(L"写入", wide(key).c_str(), wide(value).c_str(),
                                                   wide(tmp.file(file)).c_str()));
    std::vector<Call> calls;
    for (const std::string file : {"ours.ini", "ours16.ini"})
        for (const auto &[key, value] : values)
            calls.push_back({"get", file, "写入", key, "missing"});
    for (const std::string file : {"theirs.ini", "theirs16.ini"})
        for (const auto &[key, value] : values)
            calls.push_back({"set", file, "写入", key, value});
    const auto windows = probe(calls);
    ASSERT_EQ(windows.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call &c = calls[i];
        if (c.op == "get") {
            EXPECT_EQ(result(c, windows[i]), result(c, ours(c, tmp.file(c.file)))) << c.file << " " << c.key;
        } else {
            EXPECT_EQ(windows[i], std::vector<std::string>{"1"});
            Call read{"get", c.file, c.section, c.key, "missing"};
            // Windows drops surrounding blanks and one pair of quotes when reading, as we do.
            std::string expected = c.third;
            while (!expected.empty() && expected.back() == ' ')
                expected.pop_back();
            if (expected.size() >= 2 && expected.front() == '"' && expected.back() == '"')
                expected = expected.substr(1, expected.size() - 2);
            EXPECT_EQ(result(read, ours(read, tmp.file(c.file)))[1], expected + "\\0")
                << c.file << " " << c.key;
        }
    }
    // The encodings: a new file in code page 936 on both sides, the UTF-16 files still UTF-16.
    EXPECT_EQ(tenrik::test::readBytes(tmp.file("theirs.ini")).substr(0, 6),
              platform::CodePage::encodeAnsi(L"[写入]"));
    EXPECT_EQ(tenrik::test::readBytes(tmp.file("ours.ini")).substr(0, 6),
              platform::CodePage::encodeAnsi(L"[写入]"));
    EXPECT_EQ(tenrik::test::readBytes(tmp.file("theirs16.ini")).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(tenrik::test::readBytes(tmp.file("ours16.ini")).substr(0, 2), "\xFF\xFE");
}
