/*
 * Converts between wide text and the UTF-16LE bytes that RegValue data holds, and builds string
 * and dword values on top of that. For valid text, utf16leBytes and fromUtf16le undo each other:
 * code points above 0xFFFF become surrogate pairs going out and are joined again coming in.
 * RegValue::text reads string data back only up to its first NUL.
 */
#include "platform/RegTypes.h"

namespace platform {

// Converted unit by unit rather than through a text codec: a surrogate without its partner (a
// byte the ANSI code page could not decode, or data that is not text) stays what it was.
std::vector<uint8_t> utf16leBytes(const std::wstring &text, bool terminate)
{
    std::vector<uint8_t> out;
    out.reserve((text.size() + 1) * 2);
    auto put = [&](uint32_t unit) {
        out.push_back(static_cast<uint8_t>(unit & 0xFF));
        out.push_back(static_cast<uint8_t>((unit >> 8) & 0xFF));
    };
    for (wchar_t wc : text) {
        const auto c = static_cast<uint32_t>(wc);
        // A code point above the BMP becomes a pair; for U+1F600, c - 0x10000 = 0xF600 gives the
        // high unit 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
        if (c > 0xFFFF && c <= 0x10FFFF) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            // A value past U+10FFFF has no UTF-16 form and becomes U+FFFD; a lone surrogate is
            // written as it stands.
            put(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    if (terminate)
        put(0);
    return out;
}

std::wstring fromUtf16le(const uint8_t *data, size_t size)
{
    std::wstring out;
    out.reserve(size / 2);
    // A trailing odd byte is ignored.
    const size_t n = size / 2;
    auto unit = [&](size_t i) { return static_cast<uint32_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = unit(i);
        // A high surrogate is joined only when a low one follows; otherwise each unit is kept as
        // it stands.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

RegValue RegValue::string(const std::string &name, const std::wstring &text, uint32_t type)
{
    return RegValue{name, type, utf16leBytes(text, true)};
}

RegValue RegValue::dword(const std::string &name, uint32_t number)
{
    // Little-endian, as Windows stores REG_DWORD: 0x12345678 gives the bytes 78 56 34 12.
    return RegValue{name, REG_DWORD,
                    {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                     static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)}};
}

std::wstring RegValue::text() const
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return {};
    std::wstring t = fromUtf16le(data.data(), data.size());
    return t.substr(0, t.find(L'\0'));
}

} // namespace platform
