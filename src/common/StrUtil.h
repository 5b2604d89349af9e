#pragma once
// Shared string operations: pure functions, no state, callable from any thread.
// Narrow strings are UTF-8 bytes; wide strings are wchar_t (UTF-32 on Linux) and are turned
// into UTF-8 before they reach the operating system.
#include <string>
#include <vector>

class StrUtil
{
public:
    StrUtil() = delete;

    // Pieces between the delimiter's occurrences, empty pieces kept; one more piece than there
    // are occurrences. An empty delimiter gives the whole text as the one piece.
    static std::vector<std::string> split(const std::string &text, const std::string &delimiter);
    static std::vector<std::wstring> splitW(const std::wstring &text, const std::wstring &delimiter);

    // Removes space, tab, LF and CR at both ends, nothing else.
    static std::string trim(std::string text);

    // ASCII a-z to A-Z; every other byte or code unit unchanged.
    static std::string toUpper(std::string text);
    static std::wstring toUpperW(std::wstring text);

    // Every non-overlapping occurrence, left to right; inserted text is not searched again.
    // An empty search text leaves the text unchanged.
    static std::string replaceAll(const std::string &text, const std::string &search,
                                  const std::string &replacement);

    // The platform layer's conversions (TextConversion.h): every character kept, NUL bytes and
    // a leading U+FEFF among them; what is not text becomes U+FFFD.
    static std::wstring utf8ToWide(const std::string &text);
    static std::string wideToUtf8(const std::wstring &text);

    // That many characters drawn uniformly from a-z and 0-9, from an engine seeded by the system's
    // random source on every call; 0 or less gives the empty string. Any thread.
    static std::string randomString(int length);
};
