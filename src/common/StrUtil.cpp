#include "common/StrUtil.h"

#include <cstring>
#include <random>

namespace {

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
    typename S::size_type start = 0;
    for (auto pos = text.find(delimiter, start); pos != S::npos; pos = text.find(delimiter, start)) {
        parts.push_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool isTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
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
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string StrUtil::toUpper(std::string text)
{
    for (char &c : text) {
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
    const auto *s = reinterpret_cast<const unsigned char *>(text.c_str());
    const std::size_t n = std::strlen(text.c_str());
    std::wstring out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2; cp = b & 0x1F; min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3; cp = b & 0x0F; min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4; cp = b & 0x07; min = 0x10000;
        }
        if (len == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        int k = 1;
        for (; k < len && i + k < n; ++k) {
            const unsigned char c = s[i + k];
            if ((c & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // A broken sequence: one replacement for its valid prefix, then resume after it.
            out.push_back(0xFFFD);
            i += k;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

std::string StrUtil::wideToUtf8(const std::wstring &text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::string StrUtil::randomString(int length)
{
    if (length <= 0)
        return {};
    std::random_device source;
    std::mt19937 engine(source());
    std::uniform_int_distribution<std::size_t> pick(0, randomAlphabet.size() - 1);
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        out.push_back(randomAlphabet[pick(engine)]);
    return out;
}
