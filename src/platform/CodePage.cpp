/*
 * Converts between this program's wide strings and CP936 bytes with iconv, keeping bytes that are
 * not text. Both directions skip iconv for pure ASCII. Otherwise a Converter wraps one iconv
 * descriptor, and the loop converts until iconv stops, handles the one unit it stopped at (an
 * escape character when decoding, '?' when encoding), resets the converter and goes on.
 * representable calls encodeAnsi one character at a time.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

// glibc's CP936 is Windows' code page 936 (GBK with 0x80 as the euro sign).
const char *const kAnsi = "CP936";
// The iconv name of wchar_t's in-memory encoding, chosen by its size, so wstring buffers can be
// passed to iconv as bytes.
const char *const kWide = sizeof(wchar_t) == 4 ? "UTF-32LE" : "UTF-16LE";

bool isEscape(wchar_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Converts as much as it can; `in` and `left` point past what was converted.
    size_t run(char *&in, size_t &left, char *&out, size_t &room)
    {
        return iconv(m_cd, &in, &left, &out, &room);
    }
    // Returns the descriptor to its initial state after a stop, so the next run does not start in
    // the middle of a sequence.
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

} // namespace

std::wstring CodePage::decodeAnsi(std::string_view bytes)
{
    // Plain ASCII, by far the most common text, needs no converter.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::wstring(bytes.begin(), bytes.end());
    std::wstring out;
    out.reserve(bytes.size());
    Converter conv(kWide, kAnsi);
    std::string input(bytes);
    char *in = input.data();
    size_t left = input.size();
    // One input byte gives at most one character, so this room never runs out within a pass.
    std::wstring chunk(input.size() + 1, L'\0');
    while (left > 0) {
        char *outPtr = reinterpret_cast<char *>(chunk.data());
        size_t room = chunk.size() * sizeof(wchar_t);
        const size_t rc = conv.ok() ? conv.run(in, left, outPtr, room) : static_cast<size_t>(-1);
        out.append(chunk.data(), static_cast<size_t>(reinterpret_cast<wchar_t *>(outPtr) - chunk.data()));
        // Example: "A" followed by a lone lead byte 0x81 converts "A" and stops at the incomplete
        // 0x81, which becomes U+DC81. When iconv could not be opened, every pass stops at once:
        // ASCII bytes stay themselves and all other bytes become escapes.
        if (rc != static_cast<size_t>(-1) || left == 0)
            continue;
        // Not text here: the byte stands for itself and decoding goes on after it.
        const auto b = static_cast<unsigned char>(*in);
        out.push_back(b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(0xDC00 + b));
        ++in;
        --left;
        if (conv.ok())
            conv.reset();
    }
    return out;
}

std::string CodePage::encodeAnsi(std::wstring_view text)
{
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; }))
        return std::string(text.begin(), text.end());
    std::string out;
    out.reserve(text.size() * 2);
    Converter conv(kAnsi, kWide);
    size_t runStart = 0;
    auto flushRun = [&](size_t end) {
        // A run of characters without escapes, converted one by one where iconv stops.
        size_t i = runStart;
        while (i < end) {
            std::wstring piece(text.substr(i, end - i));
            char *in = reinterpret_cast<char *>(piece.data());
            size_t left = piece.size() * sizeof(wchar_t);
            // Four bytes per character plus slack is more than a double-byte code page needs, so
            // running out of room does not cut a pass short.
            std::string converted(piece.size() * 4 + 8, '\0');
            char *o = converted.data();
            size_t room = converted.size();
            const size_t rc = conv.ok() ? conv.run(in, left, o, room) : static_cast<size_t>(-1);
            out.append(converted.data(), static_cast<size_t>(o - converted.data()));
            const size_t done = piece.size() - left / sizeof(wchar_t);
            i += done;
            // Example with a 4-byte wchar_t: "a", U+1F600, "b" converts "a", stops at the
            // character the code page lacks, writes '?' for it, then converts "b".
            if (rc == static_cast<size_t>(-1) && i < end) {
                out.push_back('?');
                ++i;
                if (conv.ok())
                    conv.reset();
            }
        }
    };
    // Escape characters are written back as their original byte, 0x80..0xFF, between the converted
    // runs around them.
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isEscape(text[i]))
            continue;
        flushRun(i);
        out.push_back(static_cast<char>(text[i] - 0xDC00));
        runStart = i + 1;
    }
    flushRun(text.size());
    return out;
}

bool CodePage::representable(std::wstring_view text)
{
    for (wchar_t c : text) {
        // '?' is skipped because its encoding cannot be told apart from a substitution, and
        // escapes because they map back to a byte.
        if (c == L'?' || isEscape(c))
            continue;
        const wchar_t one[1] = {c};
        if (encodeAnsi(std::wstring_view(one, 1)) == "?")
            return false;
    }
    return true;
}

} // namespace platform
