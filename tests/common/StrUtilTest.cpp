#include <gtest/gtest.h>

#include "common/StrUtil.h"

using Parts = std::vector<std::string>;

TEST(StrUtil, SplitKeepsEmptyPiecesAndTheTail)
{
    struct Case { std::string text, delim; Parts expected; };
    const Case cases[] = {
        {"a|b|c", "|", {"a", "b", "c"}},
        {"a||b", "|", {"a", "", "b"}},
        {"a|", "|", {"a", ""}},
        {"|a", "|", {"", "a"}},
        {"", "|", {""}},
        {"abc", "|", {"abc"}},
        {"x--y", "--", {"x", "y"}},
        {"x---y", "--", {"x", "-y"}},
        {"abc", "", {"abc"}},  // an empty delimiter must not loop forever
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrUtil::split(c.text, c.delim), c.expected) << c.text << " / " << c.delim;
}

TEST(StrUtil, SplitWideMatchesNarrow)
{
    EXPECT_EQ(StrUtil::splitW(L"游戏|b||", L"|"), (std::vector<std::wstring>{L"游戏", L"b", L"", L""}));
    EXPECT_EQ(StrUtil::splitW(L"ab", L""), (std::vector<std::wstring>{L"ab"}));
}

TEST(StrUtil, TrimOnlyRemovesSpaceTabCrLf)
{
    EXPECT_EQ(StrUtil::trim(" \t hello world\r\n"), "hello world");
    EXPECT_EQ(StrUtil::trim("    "), "");
    EXPECT_EQ(StrUtil::trim(""), "");
    EXPECT_EQ(StrUtil::trim("\vx\f"), "\vx\f");
    EXPECT_EQ(StrUtil::trim("\xC2\xA0x"), "\xC2\xA0x");
}

TEST(StrUtil, UpperCasesAsciiOnly)
{
    EXPECT_EQ(StrUtil::toUpper("md5abc"), "MD5ABC");
    EXPECT_EQ(StrUtil::toUpper("中文ab"), "中文AB");
    EXPECT_EQ(StrUtil::toUpper(std::string("\xff\x80z", 3)), std::string("\xff\x80Z", 3));
    EXPECT_EQ(StrUtil::toUpperW(L"\u00e9a"), L"\u00e9A");
}

TEST(StrUtil, ReplaceAllDoesNotRescanInsertedText)
{
    EXPECT_EQ(StrUtil::replaceAll("ab-ab-ab", "ab", "x"), "x-x-x");
    EXPECT_EQ(StrUtil::replaceAll("aXa", "a", "aa"), "aaXaa");
    EXPECT_EQ(StrUtil::replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(StrUtil::replaceAll("abc", "", "x"), "abc");
}

TEST(StrUtil, Utf8ToWideAndBack)
{
    EXPECT_EQ(StrUtil::utf8ToWide("中文游戏"), L"中文游戏");
    EXPECT_EQ(StrUtil::utf8ToWide("中文游戏").size(), 4u);
    EXPECT_EQ(StrUtil::utf8ToWide(""), L"");
    EXPECT_EQ(StrUtil::utf8ToWide("\xF0\x9F\x8E\xAE"), std::wstring(1, static_cast<wchar_t>(0x1F3AE)));
    // Invalid sequences become U+FFFD as Qt's decoder, which every QString of the program goes
    // through, makes them: a stray continuation, a truncated lead, an overlong form, a surrogate.
    EXPECT_EQ(StrUtil::utf8ToWide("a\x80z"), L"a\uFFFDz");
    EXPECT_EQ(StrUtil::utf8ToWide("a\xE4\xB8"), L"a\uFFFD\uFFFD");
    EXPECT_EQ(StrUtil::utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD");
    EXPECT_EQ(StrUtil::utf8ToWide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(StrUtil::wideToUtf8(L"a\uFFFDz"), "a\xEF\xBF\xBDz");
    for (const char *s : {"plain", "中文 Ω ü", "\xF0\x9F\x8E\xAE"})
        EXPECT_EQ(StrUtil::wideToUtf8(StrUtil::utf8ToWide(s)), s);
}

// Both directions keep every character, as the platform layer's conversion does: a NUL inside a
// text (a name from the service, a value read back from the library) once cut the text there
// on the way to wide text only, and a leading U+FEFF is a character, not a byte-order mark.
// A code point UTF-8 cannot carry becomes U+FFFD.
TEST(StrUtil, ConversionsKeepEveryCharacter)
{
    const struct
    {
        std::string utf8;
        std::wstring wide;
    } same[] = {
        {std::string("ab\0cd", 5), std::wstring(L"ab\0cd", 5)},
        {std::string("\0", 1), std::wstring(1, L'\0')},
        {std::string("中\0文\0", 8), std::wstring(L"中\0文\0", 4)},
        {"\xEF\xBB\xBF" "a", L"\uFEFFa"},
        {"\xF4\x8F\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x10FFFF))},
    };
    for (const auto &c : same) {
        EXPECT_EQ(StrUtil::utf8ToWide(c.utf8), c.wide) << c.utf8.size();
        EXPECT_EQ(StrUtil::wideToUtf8(c.wide), c.utf8) << c.utf8.size();
    }
    const struct
    {
        std::wstring wide;
        std::string utf8;
    } replaced[] = {
        {std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'}, "a\xEF\xBF\xBD" "b"},
        {std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::wstring{static_cast<wchar_t>(0x110000)}, "\xEF\xBF\xBD"},
        {std::wstring{static_cast<wchar_t>(0x7FFFFFFF), L'x'}, "\xEF\xBF\xBDx"},
        {std::wstring{static_cast<wchar_t>(-1)}, "\xEF\xBF\xBD"},
    };
    for (const auto &c : replaced)
        EXPECT_EQ(StrUtil::wideToUtf8(c.wide), c.utf8) << c.utf8;
}
