#include "platform/RegFileReader.h"

#include <QString>

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/TextConversion.h"
#include "platform/RegistryStore.h"

namespace platform {
namespace {

const std::wstring kHeader5 = L"Windows Registry Editor Version 5.00";
const std::wstring kHeader4 = L"REGEDIT4";

bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// What wcstoul skips before a number.
bool isSpace(wchar_t c)
{
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

int hexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

size_t skipBlanks(const std::wstring &s, size_t i)
{
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

// Nothing but blanks, or a comment, from i on.
bool endsHere(const std::wstring &s, size_t i)
{
    i = skipBlanks(s, i);
    return i >= s.size() || s[i] == L';';
}

std::wstring decodeUtf16(const std::string &bytes, size_t from)
{
    std::wstring out;
    out.reserve((bytes.size() - from) / 2);
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
        const auto u = static_cast<char16_t>(static_cast<uint8_t>(bytes[i])
                                             | (static_cast<uint8_t>(bytes[i + 1]) << 8));
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const auto next = static_cast<char16_t>(static_cast<uint8_t>(bytes[i + 2])
                                                    | (static_cast<uint8_t>(bytes[i + 3]) << 8));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00)));
                i += 2;
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}

// A number as Windows' wcstoul reads it in base 16: blanks, an optional sign, an optional
// "0x", hex digits; a minus negates modulo 2^32. `end` stays at `i` when there is no number;
// `overflow` when the digits do not fit 32 bits.
uint32_t readHexNumber(const std::wstring &s, size_t i, size_t &end, bool &overflow)
{
    overflow = false;
    size_t p = i;
    while (p < s.size() && isSpace(s[p]))
        ++p;
    const bool negative = p < s.size() && s[p] == L'-';
    if (p < s.size() && (s[p] == L'-' || s[p] == L'+'))
        ++p;
    if (p + 2 < s.size() && s[p] == L'0' && (s[p + 1] == L'x' || s[p + 1] == L'X')
        && hexDigit(s[p + 2]) >= 0)
        p += 2;
    const size_t digits = p;
    uint64_t value = 0;
    while (p < s.size() && hexDigit(s[p]) >= 0) {
        value = value * 16 + static_cast<uint64_t>(hexDigit(s[p]));
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
        ++p;
    }
    end = p == digits ? i : p;
    const auto low = static_cast<uint32_t>(value);
    return negative && !overflow ? 0u - low : low;
}

class Reader
{
public:
    Reader(std::vector<std::wstring> lines, bool unicode, bool exactText,
           std::vector<RegChange> &changes)
        : m_lines(std::move(lines)), m_unicode(unicode), m_exactText(exactText), m_changes(changes)
    {
    }

    size_t tooDeep = 0;

    void run()
    {
        std::wstring line;
        while (next(line)) {
            const size_t i = skipBlanks(line, 0);
            if (i >= line.size())
                continue;
            if (line[i] == L'[') {
                keyLine(line, i + 1);
            } else if (line[i] == L'@') {
                valueLine(line, i + 1, std::wstring());
            } else if (line[i] == L'"') {
                std::wstring name;
                size_t end = 0;
                if (unescape(line, i + 1, name, end))
                    valueLine(line, end, name);
            }
        }
    }

private:
    bool next(std::wstring &line)
    {
        if (m_next >= m_lines.size())
            return false;
        line = std::move(m_lines[m_next++]);
        return true;
    }

    // Only the full hive names open a key in a .reg file.
    static std::string keyPath(const std::wstring &name)
    {
        const std::string utf8 = TextConversion::utf8(name);
        const size_t separator = utf8.find('\\');
        // regedit opens the rest of the path below the hive, which may not start with a
        // separator: "[HKEY_LOCAL_MACHINE\\X]" opens no key, and values after it go nowhere.
        if (separator != std::string::npos && separator + 1 < utf8.size()
            && utf8[separator + 1] == '\\')
            return {};
        const std::string hive = utf8.substr(0, separator);
        static const char *const hives[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
                                            "HKEY_CLASSES_ROOT", "HKEY_USERS",
                                            "HKEY_CURRENT_CONFIG"};
        const QString folded = TextConversion::fromUtf8(hive).toUpper();
        if (std::none_of(std::begin(hives), std::end(hives),
                         [&](const char *h) { return folded == QLatin1String(h); }))
            return {};
        return RegistryStore::canonical(utf8);
    }

    bool tooDeepKey(const std::string &key)
    {
        if (static_cast<size_t>(std::count(key.begin(), key.end(), '\\')) + 1 <= kMaxKeyDepth)
            return false;
        ++tooDeep;
        return true;
    }

    void keyLine(const std::wstring &line, size_t p)
    {
        const size_t close = line.rfind(L']');
        if (p >= line.size() || isBlank(line[p]) || close == std::wstring::npos || close < p)
            return; // not a key line: the current key stays
        std::wstring name = line.substr(p, close - p);
        m_keyOpen = false;
        if (!name.empty() && name[0] == L'-') {
            const std::string key = keyPath(name.substr(1));
            if (!key.empty() && !tooDeepKey(key))
                m_changes.push_back(RegChange{RegChange::DeleteKey, key, {}});
            return;
        }
        const std::string key = keyPath(name);
        if (key.empty() || tooDeepKey(key))
            return;
        m_key = key;
        m_keyOpen = true;
        m_changes.push_back(RegChange{RegChange::CreateKey, key, {}});
    }

    // A quoted text from s[i] (just after the opening quote); `end` is just after the closing
    // one. False when it is not closed or holds \0.
    static bool unescape(const std::wstring &s, size_t i, std::wstring &out, size_t &end)
    {
        out.clear();
        while (i < s.size()) {
            const wchar_t c = s[i++];
            if (c == L'"') {
                end = i;
                return true;
            }
            if (c != L'\\') {
                out.push_back(c);
                continue;
            }
            if (i >= s.size())
                return false;
            const wchar_t e = s[i++];
            if (e == L'0')
                return false;
            out.push_back(e == L'n' ? L'\n' : e == L'r' ? L'\r' : e);
        }
        return false;
    }

    void add(RegChange change)
    {
        if (m_keyOpen) {
            change.key = m_key;
            m_changes.push_back(std::move(change));
        }
    }

    void valueLine(const std::wstring &line, size_t p, const std::wstring &name)
    {
        p = skipBlanks(line, p);
        if (p >= line.size() || line[p] != L'=')
            return;
        p = skipBlanks(line, p + 1);
        RegChange change;
        change.value.name = TextConversion::utf8(name);
        if (p < line.size() && line[p] == L'-') {
            if (!endsHere(line, p + 1))
                return;
            change.kind = RegChange::DeleteValue;
            add(std::move(change));
            return;
        }
        change.kind = RegChange::SetValue;
        if (p < line.size() && line[p] == L'"') {
            std::wstring text;
            size_t end = 0;
            if (!unescape(line, p + 1, text, end) || !endsHere(line, end))
                return;
            change.value.type = REG_SZ;
            change.value.data = utf16leBytes(text, true);
            add(std::move(change));
            return;
        }
        if (line.compare(p, 6, L"dword:") == 0) {
            size_t q = skipBlanks(line, p + 6);
            if (q >= line.size())
                return;
            const size_t digits = q;
            uint32_t number = 0;
            while (q < line.size() && hexDigit(line[q]) >= 0)
                number = number * 16 + static_cast<uint32_t>(hexDigit(line[q++]));
            if (q - digits > 8 || !endsHere(line, q))
                return;
            change.value = RegValue::dword(change.value.name, number);
            add(std::move(change));
            return;
        }
        uint32_t type = REG_BINARY;
        size_t q;
        if (line.compare(p, 4, L"hex:") == 0) {
            q = p + 4;
        } else if (line.compare(p, 4, L"hex(") == 0) {
            // regedit refuses a type that starts with "0x" ("hex(0x2)"), though the number
            // reader would take the prefix after blanks or a sign.
            if (line.compare(p + 4, 2, L"0x") == 0 || line.compare(p + 4, 2, L"0X") == 0)
                return;
            size_t end = 0;
            bool overflow = false;
            type = readHexNumber(line, p + 4, end, overflow); // no digits: type 0, as wcstoul gives
            if (overflow || end + 1 >= line.size() || line[end] != L')' || line[end + 1] != L':')
                return;
            q = end + 2;
        } else {
            return; // a type regedit does not know
        }
        std::vector<uint8_t> data;
        if (!hexData(line, q, data))
            return;
        change.value.type = type;
        change.value.data = std::move(data);
        if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
            terminateText(change.value.data);
        add(std::move(change));
    }

    enum class Csv { Done, Continued, Invalid };

    // Comma-separated bytes from s[i]; a '\' where a byte could start continues the value.
    static Csv csv(const std::wstring &s, size_t i, std::vector<uint8_t> &out, size_t &after)
    {
        while (i < s.size()) {
            size_t end = 0;
            bool overflow = false;
            const uint32_t value = readHexNumber(s, i, end, overflow);
            if (end == i) {
                const size_t p = skipBlanks(s, i);
                if (p < s.size() && s[p] == L'\\') {
                    after = p + 1;
                    return Csv::Continued;
                }
                return p < s.size() && s[p] == L';' ? Csv::Done : Csv::Invalid;
            }
            if (overflow || value > 0xFF)
                return Csv::Invalid;
            out.push_back(static_cast<uint8_t>(value));
            if (end < s.size() && s[end] != L',')
                return endsHere(s, end) ? Csv::Done : Csv::Invalid;
            i = end < s.size() ? end + 1 : end;
        }
        return Csv::Done;
    }

    bool hexData(const std::wstring &first, size_t q, std::vector<uint8_t> &data)
    {
        std::wstring line = first;
        for (;;) {
            size_t after = 0;
            const Csv result = csv(line, q, data, after);
            if (result == Csv::Invalid)
                return false;
            if (result == Csv::Done)
                return true;
            if (!endsHere(line, after))
                return false;
            // The value goes on: blank and comment lines are passed over; the end of the file
            // ends it.
            for (;;) {
                if (!next(line))
                    return true;
                q = skipBlanks(line, 0);
                if (q < line.size() && line[q] != L';')
                    break;
            }
            if (hexDigit(line[q]) < 0)
                return false;
        }
    }

    // regedit ends string data with a NUL when it has none. Data of an odd number of bytes in a
    // Unicode file gets the byte that completes its last character first (Wine's regedit reads
    // and writes past such data; Windows' keeps it). The store's own file keeps its bytes.
    void terminateText(std::vector<uint8_t> &data) const
    {
        if (data.empty())
            return;
        if (m_unicode) {
            if (m_exactText)
                return;
            if (data.size() % 2 != 0)
                data.push_back(0);
            if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) {
                data.push_back(0);
                data.push_back(0);
            }
            return;
        }
        if (data.back() != 0)
            data.push_back(0);
        const std::wstring text = CodePage::decodeAnsi(
            std::string_view(reinterpret_cast<const char *>(data.data()), data.size()));
        data = utf16leBytes(text, false);
    }

    std::vector<std::wstring> m_lines;
    size_t m_next = 0;
    bool m_unicode;
    bool m_exactText;
    std::vector<RegChange> &m_changes;
    std::string m_key;
    bool m_keyOpen = false;
};

} // namespace

bool RegFileReader::parse(const std::string &bytes, std::vector<RegChange> &changes,
                          size_t &tooDeep, Reading reading)
{
    changes.clear();
    tooDeep = 0;
    const bool unicode = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF
                         && static_cast<uint8_t>(bytes[1]) == 0xFE;
    const std::wstring text = unicode ? decodeUtf16(bytes, 2) : CodePage::decodeAnsi(bytes);

    // Lines end at CRLF, LF or a lone CR; a NUL ends a line's text, as in regedit's C strings.
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        line.resize(std::min(line.size(), line.find(L'\0')));
        lines.push_back(std::move(line));
        if (end >= text.size())
            break;
        start = end + (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n' ? 2 : 1);
    }
    if (lines.empty())
        return false;
    const std::wstring header = lines.front().substr(skipBlanks(lines.front(), 0));
    if (header != kHeader5 && header != kHeader4)
        return false;
    lines.erase(lines.begin());
    Reader reader(std::move(lines), unicode, reading == Reading::Store, changes);
    reader.run();
    tooDeep = reader.tooDeep;
    return true;
}

} // namespace platform
