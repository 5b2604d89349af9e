/*
 * Holds an INI file as a list of lines, each keeping its raw bytes and its own line ending, and
 * answers the private-profile lookups and edits on that list. parse picks the encoding from the
 * leading bytes (UTF-16LE, UTF-8 with BOM, else the ANSI code page) and splits at CR, LF or CRLF.
 * decode and encode translate between those bytes and wide text, and classify derives each line's
 * kind, name, value and value offset from the decoded text. findSection and findKey locate lines
 * by case-folded name, and the public queries and edits build on them. Edits replace, insert or
 * erase whole lines and reclassify them, so serialize gives back every untouched line byte for
 * byte.
 */
#include "platform/ProfileDocument.h"

#include <QChar>

#include "platform/CodePage.h"

#include <algorithm>

namespace platform {
namespace {

constexpr size_t npos = std::string::npos;

bool isBlank(wchar_t c)
{
    // CR and LF are not blanks here: parse has already split lines at them.
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f';
}

std::wstring_view trimmed(std::wstring_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Windows removes one pair of matching quotes around a value, after trimming.
std::wstring_view unquoted(std::wstring_view s)
{
    // Only a matching pair is removed: "a b" becomes a b, while "a' and a lone " stay as they are.
    if (s.size() >= 2 && (s.front() == L'"' || s.front() == L'\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

char32_t fold(wchar_t c)
{
    auto u = static_cast<char32_t>(c);
    // A wchar_t value above U+10FFFF is no code point and is compared unchanged.
    return u <= 0x10FFFF ? QChar::toCaseFolded(u) : u;
}

bool sameName(std::wstring_view a, std::wstring_view b)
{
    // Folding is per unit, so names of different lengths never match, even where a case mapping
    // would change the length.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Exact equality is tried first, so folding runs only on differing units.
        if (a[i] != b[i] && fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

bool hasLineBreakOrNul(std::wstring_view s)
{
    // The explicit length 3 keeps the NUL in the set; a plain literal would end the view before
    // it.
    return s.find_first_of(std::wstring_view(L"\r\n\0", 3)) != std::wstring_view::npos;
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

void appendUtf16(std::string &out, uint32_t unit)
{
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

uint32_t unitAt(std::string_view bytes, size_t i)
{
    // Little-endian: the bytes 3D 00 give 0x003D, '='. The caller ensures i + 1 is inside bytes.
    return static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
}

} // namespace

std::wstring ProfileDocument::decodeUtf8(std::string_view in)
{
    std::wstring out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        size_t len = 0;
        uint32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        // Lead bytes C0, C1 and F5..FF leave len at 0 and are escaped below, as are stray
        // continuation bytes.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            // The narrowed range of the second byte rejects overlong forms (E0, F0), encoded
            // surrogates (ED) and values above U+10FFFF (F4).
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F; // no encoded surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        }
        bool ok = len != 0 && i + len <= in.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(in[i + k]);
            // Example: C3 A9 starts with cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9, 'é'. A
            // truncated or broken sequence escapes only its lead byte, and decoding resumes at the
            // next byte.
            if (k == 1 ? (c < lo || c > hi) : !isContinuation(c))
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        if (ok) {
            out.push_back(static_cast<wchar_t>(cp));
            i += len;
        } else {
            // Only bytes from 0x80 reach here, so escapes lie in U+DC80..U+DCFF, the range
            // encodeUtf8 turns back into bytes: 0xFF becomes U+DCFF and then 0xFF again.
            out.push_back(static_cast<wchar_t>(0xDC00 + b)); // kept as the same byte on write
            ++i;
        }
    }
    return out;
}

std::string ProfileDocument::encodeUtf8(std::wstring_view in)
{
    std::string out;
    out.reserve(in.size());
    for (wchar_t wc : in) {
        auto c = static_cast<uint32_t>(wc);
        // Escapes are handled before the surrogate check below; otherwise they would turn into
        // U+FFFD.
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out.push_back(static_cast<char>(c - 0xDC00));
            continue;
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool ProfileDocument::isUtf8() const
{
    // UTF-8 is recognised only by its BOM; a UTF-8 file without one is decoded in the code page.
    return m_bom == "\xEF\xBB\xBF";
}

std::wstring ProfileDocument::decode(std::string_view raw) const
{
    if (!m_utf16)
        return isUtf8() ? decodeUtf8(raw) : CodePage::decodeAnsi(raw);
    std::wstring out;
    out.reserve(raw.size() / 2);
    // The loop stops before a final odd byte; parse has already moved such a byte into m_tail.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        uint32_t u = unitAt(raw, i);
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < raw.size()) {
            uint32_t next = unitAt(raw, i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00)));
                i += 2;
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(u)); // a lone surrogate stays what it was
    }
    return out;
}

std::string ProfileDocument::encode(std::wstring_view text) const
{
    if (!m_utf16)
        return isUtf8() ? encodeUtf8(text) : CodePage::encodeAnsi(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            appendUtf16(out, 0xD800 + (c >> 10));
            appendUtf16(out, 0xDC00 + (c & 0x3FF));
        } else {
            // A lone surrogate from decode is below 0x10000 and goes back out as the same unit.
            appendUtf16(out, c);
        }
    }
    return out;
}

void ProfileDocument::classify(Line &line) const
{
    // Every derived field is reset first, so reclassifying an edited line leaves no stale name,
    // value or offset.
    const std::wstring text = decode(line.raw);
    const std::wstring_view t = trimmed(text);
    line.name.clear();
    line.value.reset();
    line.valueOffset = npos;
    if (t.empty()) {
        line.kind = Kind::Blank;
        return;
    }
    if (t.front() == L';') {
        // Windows still finds ";name=value" when asked for ";name", but lists no such key.
        line.kind = Kind::Comment;
        const size_t eq = text.find(L'=');
        if (eq != std::wstring::npos) {
            line.name = trimmed(std::wstring_view(text).substr(0, eq));
            line.value = std::wstring(unquoted(trimmed(std::wstring_view(text).substr(eq + 1))));
        }
        return;
    }
    // A '[' line without ']' falls through and becomes an entry. Any text after the first ']' is
    // ignored.
    if (t.front() == L'[') {
        const size_t close = t.find(L']');
        if (close != std::wstring_view::npos) {
            line.kind = Kind::Header;
            line.name = trimmed(t.substr(1, close - 1));
            return;
        }
    }
    line.kind = Kind::Entry;
    const size_t eq = text.find(L'=');
    // An entry without '=' keeps its whole trimmed text as its name and has no value, and its
    // valueOffset stays npos.
    if (eq == std::wstring::npos) {
        line.name = t;
        return;
    }
    line.name = trimmed(std::wstring_view(text).substr(0, eq));
    line.value = std::wstring(unquoted(trimmed(std::wstring_view(text).substr(eq + 1))));

    // The byte offset just after '=' and the blanks that follow it: an edit keeps everything
    // before that offset. '=' and blanks are single bytes (code page 936, UTF-8) or single
    // units (UTF-16), and never part of a longer sequence.
    const size_t step = m_utf16 ? 2 : 1;
    // Example in the code page: for raw "key = val", '=' sits at 4, pos moves to 5, skips the
    // blank to 6, so an edit keeps "key = ".
    size_t pos = 0;
    auto charAt = [&](size_t p) -> uint32_t {
        return m_utf16 ? unitAt(line.raw, p) : static_cast<unsigned char>(line.raw[p]);
    };
    while (pos + step <= line.raw.size() && charAt(pos) != '=')
        pos += step;
    pos += step;
    while (pos + step <= line.raw.size() && isBlank(static_cast<wchar_t>(charAt(pos))))
        pos += step;
    // Clamped to raw's size, so when '=' ends the line the offset is the line's end.
    line.valueOffset = std::min(pos, line.raw.size());
}

ProfileDocument::Line ProfileDocument::makeLine(std::string raw, std::string eol) const
{
    Line line;
    line.raw = std::move(raw);
    line.eol = std::move(eol);
    classify(line);
    return line;
}

ProfileDocument ProfileDocument::parse(const std::string &bytes)
{
    ProfileDocument doc;
    std::string_view body(bytes);
    // The UTF-16 BOM is tested first; without any BOM the file stays in the code page and m_bom
    // stays empty.
    if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF &&
        static_cast<unsigned char>(body[1]) == 0xFE) {
        doc.m_utf16 = true;
        doc.m_bom = std::string(body.substr(0, 2));
        body.remove_prefix(2);
        // An odd last byte is kept aside so each line holds whole units; serialize appends it
        // again at the end.
        if (body.size() % 2 != 0) {
            doc.m_tail = std::string(body.substr(body.size() - 1));
            body.remove_suffix(1);
        }
    } else if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") {
        doc.m_bom = std::string(body.substr(0, 3));
        body.remove_prefix(3);
    }

    // m_utf16 and m_bom are settled before any line is made, because makeLine's classify decodes
    // with them.
    const size_t step = doc.m_utf16 ? 2 : 1;
    auto charAt = [&](size_t p) -> uint32_t {
        return doc.m_utf16 ? unitAt(body, p) : static_cast<unsigned char>(body[p]);
    };
    size_t start = 0;
    size_t pos = 0;
    while (pos < body.size()) {
        const uint32_t c = charAt(pos);
        if (c != '\r' && c != '\n') {
            pos += step;
            continue;
        }
        size_t eolLen = step;
        // CRLF counts as one ending, and a lone CR also ends a line: "a\r\r\nb" gives "a" with CR,
        // "" with CRLF, and "b" with no ending.
        if (c == '\r' && pos + step < body.size() && charAt(pos + step) == '\n')
            eolLen = 2 * step;
        doc.m_lines.push_back(doc.makeLine(std::string(body.substr(start, pos - start)),
                                           std::string(body.substr(pos, eolLen))));
        pos += eolLen;
        start = pos;
    }
    // An empty body yields no lines at all.
    if (start < body.size())
        doc.m_lines.push_back(doc.makeLine(std::string(body.substr(start)), std::string()));
    return doc;
}

std::string ProfileDocument::serialize() const
{
    std::string out = m_bom;
    for (const Line &line : m_lines) {
        out += line.raw;
        out += line.eol;
    }
    out += m_tail;
    return out;
}

bool ProfileDocument::carries(std::wstring_view text) const
{
    return m_utf16 || isUtf8() || CodePage::representable(text);
}

void ProfileDocument::convertToUtf8()
{
    // A file with a BOM is already UTF-8 or UTF-16 and is left unchanged.
    if (m_utf16 || isUtf8())
        return;
    for (Line &line : m_lines) {
        // Each line is decoded while m_bom still names the old encoding, so the BOM is replaced
        // only after the loop.
        line.raw = encodeUtf8(decode(line.raw));
        line.eol = encodeUtf8(decode(line.eol));
    }
    m_bom = "\xEF\xBB\xBF";
    // The value offsets are byte offsets of the new encoding.
    for (Line &line : m_lines)
        classify(line);
}

std::string ProfileDocument::defaultEol() const
{
    // New lines copy the file's first line ending, so they match the file's style. A file with no
    // ending gets CRLF in its encoding.
    for (const Line &line : m_lines) {
        if (!line.eol.empty())
            return line.eol;
    }
    return encode(L"\r\n");
}

std::optional<ProfileDocument::Range> ProfileDocument::findSection(std::wstring_view section) const
{
    size_t firstHeader = m_lines.size();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Header) {
            firstHeader = i;
            break;
        }
    }
    // The empty name stands for the lines before the first header, which may be none: Range{npos,
    // 0}.
    if (section.empty())
        return Range{npos, firstHeader};
    // Only the first header of that name counts; later duplicates are never reached by lookups or
    // edits.
    for (size_t i = firstHeader; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Kind::Header || !sameName(m_lines[i].name, section))
            continue;
        size_t end = i + 1;
        // A section runs up to the next header of any name.
        while (end < m_lines.size() && m_lines[end].kind != Kind::Header)
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

size_t ProfileDocument::rangeBegin(const Range &range) const
{
    return range.header == npos ? 0 : range.header + 1;
}

std::optional<size_t> ProfileDocument::findKey(const Range &range, std::wstring_view key) const
{
    for (size_t i = rangeBegin(range); i < range.end; ++i) {
        const Line &line = m_lines[i];
        // A comment counts only when it has an '=', so ";name=value" is found under the key
        // ";name".
        const bool comment = line.kind == Kind::Comment && line.value;
        if ((line.kind == Kind::Entry || comment) && sameName(line.name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::wstring> ProfileDocument::value(std::wstring_view section,
                                                   std::wstring_view key) const
{
    const auto range = findSection(section);
    if (!range)
        return std::nullopt;
    const auto line = findKey(*range, key);
    if (!line)
        return std::nullopt;
    // For an entry without '=' this is the line's empty optional, so the result is nullopt.
    return m_lines[*line].value;
}

// Every header and every key line counts, duplicates included, as Windows lists them.
std::vector<std::wstring> ProfileDocument::sectionNames() const
{
    std::vector<std::wstring> names;
    for (const Line &line : m_lines)
        if (line.kind == Kind::Header && !line.name.empty())
            names.push_back(line.name);
    return names;
}

std::vector<std::wstring> ProfileDocument::keyNames(std::wstring_view section) const
{
    std::vector<std::wstring> names;
    const auto range = findSection(section);
    if (!range)
        return names;
    // A line without '=' is no key to Windows: it is not listed.
    for (size_t i = rangeBegin(*range); i < range->end; ++i)
        if (m_lines[i].kind == Kind::Entry && m_lines[i].value)
            names.push_back(m_lines[i].name);
    return names;
}

void ProfileDocument::insertLine(size_t pos, Line line)
{
    // After a last line without a line ending: that line gets one, and the new last line goes
    // without, so a file that did not end in a line break still does not.
    if (pos > 0 && m_lines[pos - 1].eol.empty()) {
        m_lines[pos - 1].eol = defaultEol();
        line.eol.clear();
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
}

void ProfileDocument::setValue(std::wstring_view section, std::wstring_view key,
                               std::wstring_view value)
{
    const auto range = findSection(section);
    if (!range) {
        // A missing section gets a new header and the entry at the end of the file.
        std::wstring header = L"[";
        header.append(section);
        header += L']';
        insertLine(m_lines.size(), makeLine(encode(header), defaultEol()));
        std::wstring entry(key);
        entry += L'=';
        entry.append(value);
        insertLine(m_lines.size(), makeLine(encode(entry), defaultEol()));
        return;
    }
    if (const auto index = findKey(*range, key)) {
        Line &line = m_lines[*index];
        // A line without '=' gets one appended. Otherwise the bytes before the value are kept, so
        // key = "old" becomes key = new, losing the quotes.
        std::string raw = line.valueOffset == npos ? line.raw + encode(L"=")
                                                   : line.raw.substr(0, line.valueOffset);
        raw += encode(value);
        line.raw = std::move(raw);
        // Reclassifying refreshes the cached value and the value offset for later edits.
        classify(line);
        return;
    }
    // After the section's last non-blank line, so blank lines before the next header stay there.
    size_t pos = range->header == npos ? 0 : range->header + 1;
    for (size_t i = rangeBegin(*range); i < range->end; ++i) {
        if (m_lines[i].kind != Kind::Blank)
            pos = i + 1;
    }
    std::wstring entry(key);
    entry += L'=';
    entry.append(value);
    insertLine(pos, makeLine(encode(entry), defaultEol()));
}

void ProfileDocument::removeKey(std::wstring_view section, std::wstring_view key)
{
    const auto range = findSection(section);
    if (!range)
        return;
    if (const auto index = findKey(*range, key))
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*index));
}

void ProfileDocument::removeSection(std::wstring_view section)
{
    const auto range = findSection(section);
    if (!range)
        return;
    // For the part before the first header this erases lines from 0 up to that header; otherwise
    // it erases from the header through the section's last line.
    const size_t begin = range->header == npos ? 0 : range->header;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(begin),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
}

bool ProfileDocument::isWritableSection(std::wstring_view section)
{
    // A ']' would end the header early, and a line break or NUL would split the line.
    return !hasLineBreakOrNul(section) && section.find(L']') == std::wstring_view::npos;
}

bool ProfileDocument::isWritableKey(std::wstring_view key)
{
    if (hasLineBreakOrNul(key) || key.find(L'=') != std::wstring_view::npos)
        return false;
    const std::wstring_view t = trimmed(key);
    // An '=' would cut the name short, and a leading '[' or ';' would make the line read back as a
    // header or a comment. An empty or blank key is allowed.
    return t.empty() || (t.front() != L'[' && t.front() != L';');
}

bool ProfileDocument::isWritableValue(std::wstring_view value)
{
    return !hasLineBreakOrNul(value);
}

} // namespace platform
