/*
 * String helpers: narrow and wide splitting share one template, trimming and upper-casing touch
 * only ASCII, text conversion is left to the platform layer, and randomString draws from a fixed
 * 36-character alphabet.
 */
#include "common/StrUtil.h"

#include <random>

#include "platform/TextConversion.h"

namespace {

// 26 letters and 10 digits, so randomString picks an index from 0 to 35.
const std::string randomAlphabet = std::string("abcdefghijklmnopqrstuvwxyz") + "0123456789";

template<typename S>
std::vector<S> splitImpl(const S &text, const S &delimiter)
{
    std::vector<S> parts;
    if (delimiter.empty()) {
        // Nothing to split at; searching for "" would never advance.
        parts.push_back(text);
        return parts;
    }
    // Each occurrence closes a piece, and the rest after the last one is always pushed: "a,,b"
    // split at "," gives "a", "", "b", and "," alone gives "", "".
    typename S::size_type start = 0;
    for (auto pos = text.find(delimiter, start); pos != S::npos; pos = text.find(delimiter, start)) {
        parts.push_back(text.substr(start, pos - start));
        // The search resumes after the whole delimiter, so occurrences never overlap: "aaa" split
        // at "aa" gives "" and "a".
        start = pos + delimiter.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool isTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::vector<std::string> StrUtil::split(const std::string &text, const std::string &delimiter)
{
    return splitImpl(text, delimiter);
}

std::vector<std::wstring> StrUtil::splitW(const std::wstring &text, const std::wstring &delimiter)
{
    return splitImpl(text, delimiter);
}

std::string StrUtil::trim(std::string text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // begin stops at end, so text made only of whitespace trims to the empty string.
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string StrUtil::toUpper(std::string text)
{
    for (char &c : text) {
        // Bytes of 0x80 and above are never in range, so UTF-8 multibyte sequences pass through
        // unchanged.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::wstring StrUtil::toUpperW(std::wstring text)
{
    for (wchar_t &c : text) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}

std::string StrUtil::replaceAll(const std::string &text, const std::string &search,
                                const std::string &replacement)
{
    if (search.empty())
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    // The search goes on in the original text after each match: replaceAll("aaa", "aa", "b") gives
    // "ba".
    for (auto pos = text.find(search); pos != std::string::npos; pos = text.find(search, start)) {
        out.append(text, start, pos - start);
        out.append(replacement);
        start = pos + search.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

std::wstring StrUtil::utf8ToWide(const std::string &text)
{
    return platform::TextConversion::wide(text);
}

std::string StrUtil::wideToUtf8(const std::wstring &text)
{
    return platform::TextConversion::utf8(text);
}

std::string StrUtil::randomString(int length)
{
    if (length <= 0)
        return {};
    // A fresh device and engine on every call; nothing is shared between calls or threads.
    std::random_device source;
    std::mt19937 engine(source());
    std::uniform_int_distribution<std::size_t> pick(0, randomAlphabet.size() - 1);
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        out.push_back(randomAlphabet[pick(engine)]);
    return out;
}
