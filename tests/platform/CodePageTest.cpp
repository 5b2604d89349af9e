#include <gtest/gtest.h>

#include "platform/CodePage.h"

using platform::CodePage;

// Text of the Windows side's code page 936, and bytes that are not text in it, both ways.
TEST(CodePage, Code936TextAndStrayBytesRoundTrip)
{
    const struct
    {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"plain ASCII", L"plain ASCII"},
        {"\xD6\xD0\xCE\xC4 \xC4\xA3\xC4\xE2\xC6\xF7", L"中文 模拟器"},
        {"\x80", L"€"},
        // A lead byte without its trail byte, and 0xFF, which is no character: kept as bytes.
        {"a\xD6", std::wstring(L"a") + wchar_t(0xDCD6)},
        {"\xFF\xD6\xD0", std::wstring(1, wchar_t(0xDCFF)) + L"中"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CodePage::decodeAnsi(c.bytes), c.text);
        EXPECT_EQ(CodePage::encodeAnsi(c.text), c.bytes);
    }
    // What the code page lacks becomes '?', as WideCharToMultiByte writes it.
    EXPECT_EQ(CodePage::encodeAnsi(L"x\U0001F3AE한y"), "x??y");
    EXPECT_TRUE(CodePage::representable(L"中文 ? ABC €"));
    EXPECT_FALSE(CodePage::representable(L"\U0001F3AE"));
}
