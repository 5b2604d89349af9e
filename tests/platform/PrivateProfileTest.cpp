/*
 * Exercises the private profile functions (reading, listing, writing and deleting values in INI
 * files) against real files in a temporary folder, asserting the exact bytes each edit leaves. The
 * helpers in the anonymous namespace build UTF-16LE file bytes, wrap single reads and writes,
 * split NUL-separated name lists, and read inode numbers and folder entry counts. Each test writes
 * a starting file with writeBytes, calls the API, then compares readBytes output or read-back
 * values. Together the tests cover encodings and line ends, value trimming and quotes, buffer
 * cutting, name listing, file creation, refused input, failed and atomic writes, concurrent
 * writers, random files, integers and the cost of listing.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/PrivateProfile.h"
#include "support/FileModePower.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;
namespace fs = std::filesystem;

namespace {

// UTF-16LE bytes with the BOM, as Windows tools write them.
std::string utf16File(const std::wstring &text)
{
    // The two bytes are the UTF-16LE byte order mark, so the file under test is detected as UTF-16
    // rather than as a code page or UTF-8.
    std::string out = "\xFF\xFE";
    // Each 16-bit unit goes out low byte first, which is the little-endian order the BOM
    // announces; callers only pass values below 0x10000.
    auto unit = [&](uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        // A code point above U+FFFF becomes a surrogate pair: for U+1F3AE, c - 0x10000 is 0xF3AE,
        // so the high unit is 0xD800 + 0x3C = 0xD83C and the low unit is 0xDC00 + 0x3AE = 0xDFAE.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// The default "<default>" lets a test tell a missing key from an empty value. The returned count
// is ignored and the result stops at the first NUL in the zeroed 260-character buffer.
std::wstring get(const wchar_t *section, const wchar_t *key, const std::wstring &file,
                 const wchar_t *def = L"<default>")
{
    wchar_t buf[260] = {};
    GetPrivateProfileStringW(section, key, def, buf, 260, file.c_str());
    return buf;
}

// Passing nullptr as value deletes the key, and the tests also pass nullptr as key to delete a
// whole section.
bool put(const wchar_t *section, const wchar_t *key, const wchar_t *value, const std::wstring &file)
{
    return WritePrivateProfileStringW(section, key, value, file.c_str());
}

// A NUL-separated list as returned for a null section or key.
std::vector<std::wstring> list(const wchar_t *buf, uint32_t n)
{
    // Walks the first n characters; each name ends at its NUL and i skips past it. For
    // "Alpha\0beta\0" with n = 11, "Alpha" leaves i at 6 and "beta" leaves it at 11, ending the
    // loop.
    std::vector<std::wstring> out;
    for (uint32_t i = 0; i < n;) {
        std::wstring s(buf + i);
        out.push_back(s);
        i += static_cast<uint32_t>(s.size()) + 1;
    }
    return out;
}

ino_t inodeOf(const std::string &path)
{
    struct stat st{};
    // A failed stat yields inode 0, so checks on a file that vanished compare against 0 rather
    // than reading an unset field.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

size_t entriesIn(const fs::path &dir)
{
    // Counts only direct entries of the folder, which is how the tests find a temporary file left
    // beside the INI file.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

TEST(PrivateProfile, Utf16BomCrlfFileIsEditedInPlaceKeepingEveryOtherByte)
{
    TempDir dir;
    const std::wstring before =
        L"; Fusion \U0001F3AE settings\r\n"
        L"Joystick1Using=1\r\n"
        L"\r\n"
        L"[Video]\r\n"
        L"FullScreen = 0\r\n"
        L"; keep me\r\n"
        L"Width=640\r\n"
        L"\r\n"
        L"[Sound]\r\n"
        L"Volume=80\r\n"
        L"Mute=0\r\n";
    // The starting file is UTF-16LE with a BOM, CRLF line ends, a comment holding a character
    // outside the BMP, and keys before the first header.
    writeBytes(dir.file("Fusion.ini"), utf16File(before));
    const std::wstring ini = dir.wfile("Fusion.ini");

    // Section and key lookups ignore case, and the blanks around '=' in "FullScreen = 0" are not
    // part of the value.
    EXPECT_EQ(get(L"VIDEO", L"fullscreen", ini), L"0");
    // The empty section name addresses the lines before the first header.
    EXPECT_EQ(get(L"", L"JOYSTICK1USING", ini), L"1");

    // Rewriting an existing key changes only its value: the expected file keeps the spelling
    // "FullScreen" and the blanks around '='.
    EXPECT_TRUE(put(L"video", L"FULLSCREEN", L"1", ini));
    // A new key goes after the section's last key line, before the blank line that separates it
    // from the next header.
    EXPECT_TRUE(put(L"Video", L"Height", L"480", ini));
    // A new top-level key is placed after the existing top-level key, not inside any section.
    EXPECT_TRUE(put(L"", L"joystick2using", L"2", ini));
    // A null value removes the "Volume" line, and nothing else of the section.
    EXPECT_TRUE(put(L"sound", L"VOLUME", nullptr, ini));
    // A missing section is appended at the end in the file's own encoding and line ends.
    EXPECT_TRUE(put(L"Input", L"Pad", L"有线手柄", ini));

    const std::wstring after =
        L"; Fusion \U0001F3AE settings\r\n"
        L"Joystick1Using=1\r\n"
        L"joystick2using=2\r\n"
        L"\r\n"
        L"[Video]\r\n"
        L"FullScreen = 1\r\n"
        L"; keep me\r\n"
        L"Width=640\r\n"
        L"Height=480\r\n"
        L"\r\n"
        L"[Sound]\r\n"
        L"Mute=0\r\n"
        L"[Input]\r\n"
        L"Pad=有线手柄\r\n";
    // The whole file is compared byte for byte, so any re-encoding, dropped BOM or changed line
    // end fails the test.
    EXPECT_EQ(readBytes(dir.file("Fusion.ini")), utf16File(after));
    EXPECT_EQ(get(L"input", L"pad", ini), L"有线手柄");
}

TEST(PrivateProfile, Utf8FileKeepsLineEndsBomAndInvalidBytes)
{
    TempDir dir;
    // A UTF-8 BOM, LF and CRLF lines mixed, a Latin-1 comment, a GBK value and no final break.
    const std::string before = "\xEF\xBB\xBF; caf\xE9\n[Paths]\r\nName=\xB2\xE2\xCA\xD4\n"
                               "Dir = C:\\Games\n[Last]\nk=v";
    writeBytes(dir.file("mixed.ini"), before);
    const std::wstring ini = dir.wfile("mixed.ini");

    // The file has a UTF-8 BOM, so it is read as UTF-8; the blanks around '=' are trimmed off the
    // value.
    EXPECT_EQ(get(L"paths", L"dir", ini), L"C:\\Games");
    const std::wstring gbk = get(L"Paths", L"Name", ini);
    // Each of the four bytes that are not valid UTF-8 comes back as one wide character.
    ASSERT_EQ(gbk.size(), 4u);

    EXPECT_TRUE(put(L"Paths", L"Dir", L"/home/玩家/Games", ini));
    // Writing those four characters back yields the same four bytes in the file, as the expected
    // Copy line shows.
    EXPECT_TRUE(put(L"Paths", L"Copy", gbk.c_str(), ini)); // bytes that are not UTF-8 go back as they were
    EXPECT_TRUE(put(L"Last", L"x", L"1", ini));
    // The edited Dir line keeps "Dir = " and its LF, the new Copy line uses LF, and x=1 is added
    // after a break with no final break, like the original "k=v".
    EXPECT_EQ(readBytes(dir.file("mixed.ini")),
              "\xEF\xBB\xBF; caf\xE9\n[Paths]\r\nName=\xB2\xE2\xCA\xD4\n"
              "Dir = /home/玩家/Games\nCopy=\xB2\xE2\xCA\xD4\n[Last]\nk=v\nx=1");
}

TEST(PrivateProfile, ValuesRoundTripWithWindowsTrimmingAndQuotes)
{
    struct Case
    {
        std::wstring written;
        std::wstring read;
    };
    // Each case pairs what is written with what is read back: one pair of matching outer quotes,
    // double or single, is stripped, blanks outside quotes are trimmed, and inner quotes, '=',
    // ';', '#' and brackets stay. Unbalanced or mixed quotes stay as written.
    const std::vector<Case> cases = {
        {L"two  words", L"two  words"},
        {L"a=b=c", L"a=b=c"},
        {L"D:\\游戏 目录\\中文", L"D:\\游戏 目录\\中文"},
        {L"say \"hi\" now", L"say \"hi\" now"},
        {L"\"quoted\"", L"quoted"},
        {L"\"\"twice\"\"", L"\"twice\""},
        {L"'single'", L"single"},
        {L"\"unbalanced", L"\"unbalanced"},
        {L"\"mixed'", L"\"mixed'"},
        {L"  padded\t ", L"padded"},
        {L"\"  kept  \"", L"  kept  "},
        {L"", L""},
        {L"\U0001F3AE pad", L"\U0001F3AE pad"},
        {L"semi;colon #hash [x]", L"semi;colon #hash [x]"},
    };
    // ansi.ini is never written here, so the first put creates it in the code page; the other two
    // start with a UTF-16 and a UTF-8 BOM.
    TempDir dir;
    writeBytes(dir.file("u16.ini"), utf16File(L"[S]\r\n"));
    writeBytes(dir.file("u8.ini"), "\xEF\xBB\xBF[S]\r\n");
    for (const std::string name : {"ansi.ini", "u8.ini", "u16.ini"}) {
        const std::wstring ini = dir.wfile(name);
        for (size_t i = 0; i < cases.size(); ++i) {
            // Keys are written with a lowercase k and read back below with an uppercase K and
            // section "s", so every case also checks that lookup ignores case.
            const std::wstring key = L"k" + std::to_wstring(i);
            ASSERT_TRUE(put(L"S", key.c_str(), cases[i].written.c_str(), ini));
        }
        for (size_t i = 0; i < cases.size(); ++i) {
            const std::wstring key = L"K" + std::to_wstring(i);
            std::wstring expected = cases[i].read;
            // Code page 936 has no emoji: Windows writes '?' for it.
            if (name == "ansi.ini" && expected == L"\U0001F3AE pad")
                expected = L"? pad";
            EXPECT_EQ(get(L"s", key.c_str(), ini), expected) << name << " case " << i;
        }
    }
    // After fourteen writes the UTF-16 file still starts with its BOM.
    EXPECT_EQ(readBytes(dir.file("u16.ini")).substr(0, 2), "\xFF\xFE");
}

TEST(PrivateProfile, ValuesAreCutToTheBufferSize)
{
    TempDir dir;
    const std::wstring ini = dir.wfile("long.ini");
    // The value is longer than the 260-character buffer used below, so reading it must cut it.
    const std::wstring longValue = std::wstring(250, L'x') + L"0123456789abcdef"; // 266 characters
    ASSERT_TRUE(put(L"Set", L"RomPath", longValue.c_str(), ini));
    ASSERT_TRUE(put(L"Set", L"Exact", std::wstring(259, L'y').c_str(), ini));

    wchar_t buf[260];
    std::fill(std::begin(buf), std::end(buf), L'#');
    // The count is 259, the size minus one: the last slot holds the NUL.
    EXPECT_EQ(GetPrivateProfileStringW(L"Set", L"RomPath", L"", buf, 260, ini.c_str()), 259u);
    EXPECT_EQ(std::wstring(buf), longValue.substr(0, 259));
    // A value of exactly 259 characters fits whole.
    EXPECT_EQ(GetPrivateProfileStringW(L"Set", L"Exact", L"", buf, 260, ini.c_str()), 259u);
    EXPECT_EQ(std::wstring(buf), std::wstring(259, L'y'));

    // Small buffers, and a default that is cut the same way (its trailing blanks dropped).
    EXPECT_EQ(GetPrivateProfileStringW(L"Set", L"RomPath", L"", buf, 5, ini.c_str()), 4u);
    // With a buffer of 5, four characters and the NUL are stored, and 4 is returned.
    EXPECT_EQ(std::wstring(buf), L"xxxx");
    // The default "default  " has its trailing blanks dropped, giving 7 characters.
    EXPECT_EQ(GetPrivateProfileStringW(L"Set", L"Missing", L"default  ", buf, 260, ini.c_str()), 7u);
    EXPECT_EQ(std::wstring(buf), L"default");
    // A default is cut like a value: size 4 leaves "def" and returns 3.
    EXPECT_EQ(GetPrivateProfileStringW(L"Set", L"Missing", L"default", buf, 4, ini.c_str()), 3u);
    EXPECT_EQ(std::wstring(buf), L"def");
    // Size 1 leaves room only for the NUL, so the result is empty and 0 is returned.
    EXPECT_EQ(GetPrivateProfileStringW(L"Set", L"RomPath", L"", buf, 1, ini.c_str()), 0u);
    EXPECT_EQ(buf[0], L'\0');
    buf[0] = L'#';
    // With size 0 nothing is stored, so the '#' put into buf[0] before the call survives.
    EXPECT_EQ(GetPrivateProfileStringW(L"Set", L"RomPath", L"", buf, 0, ini.c_str()), 0u);
    EXPECT_EQ(buf[0], L'#');
}

TEST(PrivateProfile, NullSectionOrKeyListsNames)
{
    TempDir dir;
    // The file has a key before any header, a line "Two" without '=', a duplicate key in another
    // case, an empty [beta], a second [ALPHA] and an empty [Gamma].
    writeBytes(dir.file("list.ini"),
               "before=1\n[Alpha]\nOne=1\n; not a key\nTwo\none=dup\n[beta]\n[ALPHA]\nThree=3\n[Gamma]\n");
    const std::wstring ini = dir.wfile("list.ini");
    wchar_t buf[260];

    // Every header and every key line is listed, duplicates too, as Windows lists them.
    uint32_t n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 260, ini.c_str());
    EXPECT_EQ(list(buf, n), (std::vector<std::wstring>{L"Alpha", L"beta", L"ALPHA", L"Gamma"}));
    EXPECT_EQ(n, 23u);
    // One more NUL follows the reported count, ending the list.
    EXPECT_EQ(buf[n], L'\0');
    // The dedicated section-name call returns the same four names.
    n = GetPrivateProfileSectionNamesW(buf, 260, ini.c_str());
    EXPECT_EQ(list(buf, n).size(), 4u);

    // "Two" has no '=': no key to Windows.
    n = GetPrivateProfileStringW(L"alpha", nullptr, nullptr, buf, 260, ini.c_str());
    EXPECT_EQ(list(buf, n), (std::vector<std::wstring>{L"One", L"one"}));
    EXPECT_EQ(get(L"alpha", L"two", ini), L"<default>"); // a key without '=' has no value
    EXPECT_EQ(get(L"alpha", L"three", ini), L"<default>"); // the second [ALPHA] is shadowed

    // The empty section name lists the keys before the first header.
    n = GetPrivateProfileStringW(L"", nullptr, nullptr, buf, 260, ini.c_str());
    EXPECT_EQ(list(buf, n), (std::vector<std::wstring>{L"before"}));

    // No keys to list: the default comes back instead, blanks and all.
    n = GetPrivateProfileStringW(L"missing", nullptr, L"def  ", buf, 260, ini.c_str());
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::wstring(buf), L"def  ");
    // A section that exists without keys, with a null default, gives 0 and an empty string.
    n = GetPrivateProfileStringW(L"beta", nullptr, nullptr, buf, 260, ini.c_str());
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buf[0], L'\0');

    // Cut: "Alpha\0b" then two NULs, size - 2 characters reported.
    n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 9, ini.c_str());
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(std::wstring(buf, 9), std::wstring(L"Alpha\0b\0\0", 9));
}

TEST(PrivateProfile, MissingFileAndSectionAreCreated)
{
    TempDir dir;
    // The folder name is not ASCII, so the path must pass through the file system unchanged.
    const std::wstring ini = dir.wfile("配置/tenrik.cfg"); // Chinese folder name under LANG=C
    fs::create_directory(dir.file("配置"));
    // Reading a file that does not exist gives the default rather than failing.
    EXPECT_EQ(get(L"Set", L"RomPath", ini), L"<default>");
    // The first write creates the file inside the existing folder.
    EXPECT_TRUE(put(L"Set", L"RomPath", L"/home/玩家/Games", ini));
    EXPECT_TRUE(put(L"User", L"Uid", L"42", ini));
    // A new file is in the Windows side's code page (936), as a Windows program writes it.
    EXPECT_EQ(readBytes(dir.file("配置/tenrik.cfg")),
              "[Set]\r\nRomPath=/home/\xCD\xE6\xBC\xD2/Games\r\n[User]\r\nUid=42\r\n");

    // A file without a final line break keeps that style and its own line ends.
    writeBytes(dir.file("nolf.ini"), "[A]\nk=1");
    // The existing file uses LF and has no final break, so the new section is joined with LF and
    // the file again ends without one.
    EXPECT_TRUE(put(L"B", L"x", L"2", dir.wfile("nolf.ini")));
    EXPECT_EQ(readBytes(dir.file("nolf.ini")), "[A]\nk=1\n[B]\nx=2");

    // Deleting what is not there creates nothing.
    EXPECT_TRUE(put(L"Set", L"k", nullptr, dir.wfile("none.ini")));
    EXPECT_TRUE(put(L"Set", nullptr, nullptr, dir.wfile("none.ini")));
    EXPECT_FALSE(fs::exists(dir.file("none.ini")));
}

// The program's own file keeps every character of what it writes; the emulators' files stay in
// the code page their Windows programs read, with '?' for what it lacks, as Windows writes.
TEST(PrivateProfile, OwnFilesKeepEveryCharacterOtherFilesKeepTheCodePage)
{
    using platform::ProfileText;
    struct Case
    {
        const char *name;
        // The empty string means the test starts with no file at all.
        std::string before; // empty: no file
        ProfileText text;
        std::wstring value;
        std::wstring readBack;
        std::string after; // the whole file afterwards
    };
    // A code-page file whose Name value is followed by a byte that decodes to no character.
    const std::string gbk = "[Set]\r\nName=\xCD\xE6\xBC\xD2 \xFF\r\n"; // 玩家 and a byte that is no text
    const std::string utf16 = utf16File(L"[Set]\r\n");
    // In Unicode mode a new file is UTF-8 with a BOM; a code-page file stays in its code page when
    // the value fits, and otherwise the whole file becomes UTF-8 with a BOM, the stray byte kept;
    // UTF-16 stays UTF-16. In CodePage mode characters the code page lacks become '?'.
    const std::vector<Case> cases = {
        {"own, new", "", ProfileText::Unicode, L"/home/user/spil-\u00f8/Games", L"/home/user/spil-\u00f8/Games",
         "\xEF\xBB\xBF[Set]\r\nRomPath=/home/user/spil-\xC3\xB8/Games\r\n"},
        {"own, code page, Chinese", gbk, ProfileText::Unicode, L"/home/玩家", L"/home/玩家",
         gbk + "RomPath=/home/\xCD\xE6\xBC\xD2\r\n"},
        {"own, code page, o-slash", gbk, ProfileText::Unicode, L"/spil-\u00f8", L"/spil-\u00f8",
         "\xEF\xBB\xBF[Set]\r\nName=\xE7\x8E\xA9\xE5\xAE\xB6 \xFF\r\nRomPath=/spil-\xC3\xB8\r\n"},
        {"own, UTF-16", utf16, ProfileText::Unicode, L"\U0001F3AE\u00f8", L"\U0001F3AE\u00f8",
         utf16File(L"[Set]\r\nRomPath=\U0001F3AE\u00f8\r\n")},
        {"emulator's, new", "", ProfileText::CodePage, L"/spil-\u00f8/玩家", L"/spil-?/玩家",
         "[Set]\r\nRomPath=/spil-?/\xCD\xE6\xBC\xD2\r\n"},
        {"emulator's, code page", gbk, ProfileText::CodePage, L"/spil-\u00f8", L"/spil-?", gbk + "RomPath=/spil-?\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring ini = dir.wfile("配置.ini");
        if (!c.before.empty())
            writeBytes(dir.file("配置.ini"), c.before);
        // The call takes a list of section, key and optional value triples and the text mode
        // choosing how the file is encoded.
        ASSERT_TRUE(platform::writePrivateProfileStrings(ini.c_str(), {{L"Set", L"RomPath", c.value}}, c.text));
        EXPECT_EQ(get(L"Set", L"RomPath", ini), c.readBack);
        EXPECT_EQ(readBytes(dir.file("配置.ini")), c.after);
        if (c.before == gbk) {
            // The stray byte 0xFF reads back as the character 0xDC00 plus the byte, both before
            // and after the file is re-encoded.
            EXPECT_EQ(get(L"Set", L"Name", ini), L"玩家 \xDCFF") << "the other line keeps its text and its byte";
        }
    }

    // Deleting from a missing own file creates nothing.
    TempDir dir;
    // std::nullopt as the value deletes the key, and like the null value above it creates no file.
    EXPECT_TRUE(platform::writePrivateProfileStrings(dir.wfile("none.cfg").c_str(), {{L"Set", L"k", std::nullopt}},
                                                     ProfileText::Unicode));
    EXPECT_FALSE(fs::exists(dir.file("none.cfg")));
}

TEST(PrivateProfile, DeletingKeysAndSections)
{
    TempDir dir;
    writeBytes(dir.file("d.ini"), "[A]\r\nk=1\r\nkeep=2\r\n\r\n[B]\r\n; about B\r\nx=1\r\n[C]\r\ny=1\r\n");
    const std::wstring ini = dir.wfile("d.ini");
    // Only the k line of [A] goes; the lookup ignores case.
    EXPECT_TRUE(put(L"a", L"K", nullptr, ini));
    // A null key removes [B] with its comment and key line; the blank line before [B] stays, as
    // the expected bytes show.
    EXPECT_TRUE(put(L"b", nullptr, nullptr, ini));
    EXPECT_EQ(readBytes(dir.file("d.ini")), "[A]\r\nkeep=2\r\n\r\n[C]\r\ny=1\r\n");
}

TEST(PrivateProfile, SectionEmptyNameIsThePartBeforeTheFirstHeader)
{
    TempDir dir;
    writeBytes(dir.file("top.ini"), "; header comment\ntop=1\n[S]\ntop=2\n");
    const std::wstring top = dir.wfile("top.ini");
    // top=1 is found only in the part before [S], and top=2 only in [S].
    EXPECT_EQ(get(L"", L"TOP", top), L"1");
    EXPECT_EQ(get(L"s", L"top", top), L"2");
    // The new top-level key goes after the last top-level key and before the first header.
    EXPECT_TRUE(put(L"", L"new", L"3", top));
    EXPECT_TRUE(put(L"", L"top", L"4", top));
    EXPECT_EQ(readBytes(dir.file("top.ini")), "; header comment\ntop=4\nnew=3\n[S]\ntop=2\n");

    // No keys before the first header: they go to the top of the file, not into a "[]" header.
    writeBytes(dir.file("head.ini"), "[S]\nk=1\n");
    EXPECT_TRUE(put(L"", L"Joystick1Using", L"1", dir.wfile("head.ini")));
    EXPECT_EQ(readBytes(dir.file("head.ini")), "Joystick1Using=1\n[S]\nk=1\n");
}

TEST(PrivateProfile, FirstMatchingSectionAndKeyWin)
{
    TempDir dir;
    // The file holds k and K in [S] and a second section [s]; lookup and writes use the first
    // match of each.
    writeBytes(dir.file("dup.ini"), "[S]\nk=1\nK=2\n[s]\nk=3\n");
    const std::wstring ini = dir.wfile("dup.ini");
    EXPECT_EQ(get(L"S", L"K", ini), L"1");
    EXPECT_TRUE(put(L"s", L"k", L"9", ini));
    EXPECT_EQ(readBytes(dir.file("dup.ini")), "[S]\nk=9\nK=2\n[s]\nk=3\n");
}

TEST(PrivateProfile, TextThatWouldAddLinesIsRefused)
{
    TempDir dir;
    const std::string original = "[Set]\nSearchHistories=a|b\n";
    writeBytes(dir.file("s.ini"), original);
    const std::wstring ini = dir.wfile("s.ini");
    struct Case
    {
        const wchar_t *section;
        const wchar_t *key;
        const wchar_t *value;
    };
    // Values holding CR or LF, keys holding '=', starting with '[' or with ';' after blanks, and
    // section names holding ']' or a line break could each make a new line or header, so every one
    // is refused.
    const std::vector<Case> refused = {
        {L"Set", L"SearchHistories", L"a\r\n[User]\r\nUid=evil"},
        {L"Set", L"SearchHistories", L"a\nb"},
        {L"Set", L"SearchHistories", L"a\rb"},
        {L"Set", L"Key=x", L"1"},
        {L"Set", L"[User]", L"1"},
        {L"Set", L" ;comment", L"1"},
        {L"Set", L"a\nb", L"1"},
        {L"Se]t", L"k", L"1"},
        {L"Set\n[User", L"k", L"1"},
    };
    for (const Case &c : refused) {
        // errno is cleared first so the EINVAL seen comes from this call.
        errno = 0;
        EXPECT_FALSE(put(c.section, c.key, c.value, ini)) << (c.key ? c.key : L"");
        EXPECT_EQ(errno, EINVAL);
    }
    // A null section and a null file name also fail; errno is not checked for these.
    EXPECT_FALSE(put(nullptr, L"k", L"v", ini));
    EXPECT_FALSE(WritePrivateProfileStringW(L"Set", L"k", L"v", nullptr));
    // None of the refused writes touched the file.
    EXPECT_EQ(readBytes(dir.file("s.ini")), original);
}

TEST(PrivateProfile, FailedWritesAreReportedAndLeaveTheFileAsItWas)
{
    TempDir dir;
    // A folder that does not exist.
    errno = 0;
    // A missing folder fails with ENOENT, and no part of the path is created.
    EXPECT_FALSE(put(L"Set", L"k", L"v", dir.wfile("no/such/folder/x.ini")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(dir.file("no")));

    // Places that cannot take a file, even for root.
    EXPECT_FALSE(put(L"Set", L"k", L"v", L"/proc/tenrik-ini-test.ini"));
    EXPECT_FALSE(put(L"Set", L"k", L"v", L"/proc/self/status"));
    fs::create_directory(dir.file("folder.ini"));
    // A folder with the .ini name is neither written into nor replaced.
    EXPECT_FALSE(put(L"Set", L"k", L"v", dir.wfile("folder.ini")));
    EXPECT_TRUE(fs::is_directory(dir.file("folder.ini")));
    // A FIFO neither blocks a reader nor is replaced; a device is never replaced by a file.
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(get(L"Set", L"k", dir.wfile("fifo.ini")), L"<default>");
    EXPECT_FALSE(put(L"Set", L"k", L"v", dir.wfile("fifo.ini")));
    EXPECT_TRUE(fs::is_fifo(dir.file("fifo.ini")));
    // The character device /dev/full is refused rather than replaced by a regular file.
    EXPECT_FALSE(put(L"Set", L"k", L"v", L"/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    // A write that fails half-way (the file size limit stands in for a full disk).
    const std::string original = "[Set]\nk=small\n";
    writeBytes(dir.file("big.ini"), original);
    // The entry count before the write lets the test spot a temporary file left by the failed
    // write.
    const auto entries = entriesIn(dir.path());
    struct rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that passing the size limit makes the write fail with EFBIG rather
    // than ending the test process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // A 4096-byte limit is below the 8000-character value, so the write fails part of the way
    // through.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    errno = 0;
    const bool written = put(L"Set", L"k", std::wstring(8000, L'z').c_str(), dir.wfile("big.ini"));
    // errno is saved before setrlimit and signal run, since either may change it.
    const int err = errno;
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(err, EFBIG);
    // The failed write leaves the original bytes and no extra entry in the folder.
    EXPECT_EQ(readBytes(dir.file("big.ini")), original);
    EXPECT_EQ(entriesIn(dir.path()), entries); // no temporary file left behind
}

TEST(PrivateProfile, FileIsReplacedAtomicallyKeepingModeAndLinks)
{
    TempDir dir;
    writeBytes(dir.file("real.ini"), "[S]\nk=1\n");
    fs::permissions(dir.file("real.ini"), fs::perms(0640));
    fs::create_symlink(dir.file("real.ini"), dir.file("link.ini"));

    const ino_t inode = inodeOf(dir.file("real.ini"));
    // Writing the value already stored leaves the file alone, so its inode stays the same.
    EXPECT_TRUE(put(L"S", L"k", L"1", dir.wfile("link.ini"))); // unchanged: not rewritten
    EXPECT_EQ(inodeOf(dir.file("real.ini")), inode);

    // A changed value writes through the link: the target gets a new inode, and the link stays a
    // link.
    EXPECT_TRUE(put(L"S", L"k", L"2", dir.wfile("link.ini")));
    EXPECT_NE(inodeOf(dir.file("real.ini")), inode); // a new file renamed into place
    EXPECT_TRUE(fs::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(readBytes(dir.file("real.ini")), "[S]\nk=2\n");
    // The replacement keeps the mode 0640 of the file it replaced, and only the file and the link
    // remain.
    EXPECT_EQ(fs::status(dir.file("real.ini")).permissions(), fs::perms(0640));
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(PrivateProfile, ReadOnlyFileIsNotReplaced)
{
    // Root writes any file: the test runs in a copy without that power.
    TENRIK_RUN_WITHOUT_FILE_MODE_POWER();
    TempDir dir;
    writeBytes(dir.file("ro.ini"), "[S]\nk=1\n");
    fs::permissions(dir.file("ro.ini"), fs::perms(0444));
    errno = 0;
    // The folder is writable, yet the read-only file is not replaced; the write fails with EACCES
    // and the bytes stay.
    EXPECT_FALSE(put(L"S", L"k", L"2", dir.wfile("ro.ini")));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(readBytes(dir.file("ro.ini")), "[S]\nk=1\n");
}

TEST(PrivateProfile, ConcurrentWritersToOneFileLoseNoEdit)
{
    TempDir dir;
    const std::wstring ini = dir.wfile("shared.ini");
    // Six threads of forty writes each make 240 keys; t % 3 gives each section two threads writing
    // at once.
    constexpr int threads = 6, perThread = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const std::wstring section = L"T" + std::to_wstring(t % 3);
                const std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                // Every thread writes its own key and reads it straight back, so an edit lost to
                // another thread's rewrite, or a read of a half-written file, counts as a failure.
                if (!put(section.c_str(), key.c_str(), std::to_wstring(i).c_str(), ini))
                    ++failures;
                // Readers see the old file or the new one, never a part of one.
                if (get(section.c_str(), key.c_str(), ini) != std::to_wstring(i))
                    ++failures;
            }
        });
    }
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    // After the threads end, all 240 keys must still be in the file.
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i) {
            const std::wstring section = L"T" + std::to_wstring(t % 3);
            const std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
            EXPECT_EQ(get(section.c_str(), key.c_str(), ini), std::to_wstring(i));
        }
    }
    // Only shared.ini remains, so no writer left a temporary file.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(PrivateProfile, AnyFileKeepsItsBytesWhenASectionIsAdded)
{
    // Random files of line breaks, brackets, '=', ';', blanks, quotes and arbitrary bytes, in
    // both encodings: adding a section appends to the file and changes none of its bytes.
    TempDir dir;
    // The fixed seed makes every run generate the same 160 files.
    std::mt19937 rng(20261212);
    // The alphabet mixes line ends, brackets, '=', ';', blanks, quotes, letters and bytes that are
    // not valid UTF-8.
    const std::string alphabet = "\r\n[]=; \t\"'aZ\xE4\xB8\xAD\xFF\x80";
    for (int round = 0; round < 160; ++round) {
        std::string body;
        const size_t length = rng() % 80;
        for (size_t i = 0; i < length; ++i)
            body.push_back(rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()]);
        // Odd rounds get an even length and a UTF-16LE BOM; even rounds never start with those two
        // bytes, so they are not taken as UTF-16.
        const bool utf16 = round % 2 == 1;
        if (utf16) {
            if (body.size() % 2)
                body.pop_back();
            body = "\xFF\xFE" + body;
        } else if (body.size() >= 2 && body[0] == '\xFF' && body[1] == '\xFE') {
            body[0] = 'x';
        }
        const std::string name = "fuzz" + std::to_string(round) + ".ini";
        writeBytes(dir.file(name), body);
        const std::wstring ini = dir.wfile(name);
        (void)get(L"a", L"b", ini);
        // Reading and listing run on the random file first; only that they return matters, not
        // what they return.
        wchar_t list[64];
        (void)GetPrivateProfileStringW(nullptr, nullptr, nullptr, list, 64, ini.c_str());
        ASSERT_TRUE(put(L"Fuzz Section", L"fuzzkey", L"v", ini));
        const std::string after = readBytes(dir.file(name));
        // The original bytes must open the new file unchanged; only what follows them may differ.
        EXPECT_EQ(after.substr(0, body.size()), body) << round; // a line break may follow
        EXPECT_GT(after.size(), body.size());
        EXPECT_EQ(get(L"FUZZ SECTION", L"FuzzKey", ini), L"v") << round;
    }
}

TEST(PrivateProfile, IntegerValues)
{
    TempDir dir;
    // The values cover leading blanks, a sign, trailing letters, no digits, empty, a hex prefix
    // and a plus sign.
    writeBytes(dir.file("n.ini"), "[N]\na=42\nb= -7\nc=12abc\nd=abc\ne=\nf=0x1F\ng=+3\n");
    const std::wstring ini = dir.wfile("n.ini");
    struct Case
    {
        const wchar_t *key;
        int expected;
    };
    for (const Case &c : std::vector<Case>{{L"a", 42}, {L"B", -7}, {L"c", 12}, {L"d", 0}, {L"e", 99},
                                          {L"f", 31}, {L"g", 3}, {L"missing", 99}}) {
        // The cases show the parse: digits up to the first other character (12abc gives 12), no
        // digits gives 0, an empty value or a missing key gives the default 99, 0x1F gives 31.
        EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", c.key, 99, ini.c_str())), c.expected)
            << c.key;
    }
    // A missing file also gives the default.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"n", L"a", 99, dir.wfile("none.ini").c_str())), 99);
}

// The thread's own CPU time: what else the machine runs does not count.
static double threadCpuSeconds()
{
    timespec ts{};
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Listing names costs about what reading one value at the end of the file costs (both read the
// whole file): 50,000 sections, or a section of 50,000 keys, list in a fraction of a second,
// where the quadratic listing took 14 s, forty times the reading. Both are measured in the
// thread's CPU time, taking turns, and the best of three runs counts.
TEST(PrivateProfile, ListingFiftyThousandNamesIsLinear)
{
    // The file holds 50,000 sections of one key each, then one [Keys] section of 50,000 keys.
    TempDir tmp;
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += "[Section" + std::to_string(i) + "]\r\nkey" + std::to_string(i) + "=v\r\n";
    text += "[Keys]\r\n";
    for (int i = 0; i < 50000; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    writeBytes(tmp.path() / "large.ini", text);
    const std::wstring file = tmp.wfile("large.ini");
    // Two million characters hold every listed name with its NUL, so neither list is cut.
    std::vector<wchar_t> buf(2000000);
    auto seconds = [&](const wchar_t *section, const wchar_t *key) {
        const double start = threadCpuSeconds();
        GetPrivateProfileStringW(section, key, L"", buf.data(), static_cast<uint32_t>(buf.size()),
                                 file.c_str());
        return threadCpuSeconds() - start;
    };
    // The first pass lists section names with a null section, the second lists the keys of [Keys].
    for (const wchar_t *section : {static_cast<const wchar_t *>(nullptr), L"Keys"}) {
        double readBest = 1e9, listBest = 1e9;
        for (int run = 0; run < 3; ++run) {
            // Reading the last key reads the whole file, so its time is the yardstick for a
            // listing that also reads it all.
            readBest = std::min(readBest, seconds(L"Keys", L"Key49999"));
            listBest = std::min(listBest, seconds(section, nullptr));
        }
        // Listing may take at most five times the read plus 50 ms, which a listing whose cost
        // grows with the square of the names would exceed.
        EXPECT_LT(listBest, 5 * readBest + 0.05)
            << "reading a value " << readBest << " s, listing " << listBest << " s";
        // Every name once, in file order.
        size_t count = 0;
        // The walk stops at the empty string made by the list's final NUL.
        for (const wchar_t *p = buf.data(); *p; p += wcslen(p) + 1)
            ++count;
        // 50,001 names for the section list: 50,000 numbered sections plus Keys.
        EXPECT_EQ(count, section ? 50000u : 50001u);
        EXPECT_EQ(std::wstring(buf.data()), section ? L"Key0" : L"Section0");
    }
}
