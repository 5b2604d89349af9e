#include "platform/RegFile.h"

#include <QString>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/RegistryStore.h"

namespace platform {
namespace {

const char *const kHeader5 = "Windows Registry Editor Version 5.00";
const char *const kHeader4 = "REGEDIT4";

std::u16string decode(const std::string &bytes)
{
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF
        && static_cast<uint8_t>(bytes[1]) == 0xFE) {
        std::u16string out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i])
                                                | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
        return out;
    }
    std::string utf8 = bytes;
    if (utf8.size() >= 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0)
        utf8.erase(0, 3);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

std::string utf8(const std::u16string &s)
{
    return QString::fromStdU16String(s).toStdString();
}

std::u16string trim(const std::u16string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.substr(b, e - b);
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// A quoted text starting at s[i] == '"'; i ends after the closing quote. False when unclosed.
bool readQuoted(const std::u16string &s, size_t &i, std::u16string &out)
{
    out.clear();
    ++i;
    while (i < s.size()) {
        const char16_t c = s[i++];
        if (c == u'\\' && i < s.size()) {
            out.push_back(s[i++]);
            continue;
        }
        if (c == u'"')
            return true;
        out.push_back(c);
    }
    return false;
}

bool readHexBytes(const std::u16string &s, std::vector<uint8_t> &out)
{
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u','))
            ++i;
        if (i >= s.size())
            break;
        int hi = hexDigit(s[i]);
        if (hi < 0)
            return false;
        int value = hi;
        ++i;
        if (i < s.size() && hexDigit(s[i]) >= 0) {
            value = value * 16 + hexDigit(s[i]);
            ++i;
        }
        out.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

bool startsWith(const std::u16string &s, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t a = s[i];
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a - u'A' + u'a');
        char b = prefix[i];
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != static_cast<char16_t>(static_cast<unsigned char>(b)))
            return false;
    }
    return true;
}

// REGEDIT4 keeps the string types' hex data as 8-bit text; the store holds UTF-16LE.
std::vector<uint8_t> widenLegacyText(const std::vector<uint8_t> &bytes)
{
    std::string text(bytes.begin(), bytes.end());
    std::vector<uint8_t> out = utf16leBytes(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdWString(), false);
    return out;
}

std::vector<uint8_t> narrowLegacyText(const std::vector<uint8_t> &data)
{
    const std::wstring text = fromUtf16le(data.data(), data.size());
    const std::string utf8 = QString::fromStdWString(text).toStdString();
    return std::vector<uint8_t>(utf8.begin(), utf8.end());
}

bool parseValueLine(const std::u16string &line, bool legacy, const std::string &key,
                    std::vector<RegChange> &changes)
{
    size_t i = 0;
    std::u16string name;
    if (line[0] == u'@') {
        i = 1;
    } else if (line[0] == u'"') {
        if (!readQuoted(line, i, name))
            return false;
    } else {
        return false;
    }
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    if (i >= line.size() || line[i] != u'=')
        return false;
    const std::u16string data = trim(line.substr(i + 1));
    RegChange change;
    change.key = key;
    change.value.name = utf8(name);
    if (data == u"-") {
        change.kind = RegChange::DeleteValue;
        changes.push_back(change);
        return true;
    }
    change.kind = RegChange::SetValue;
    if (!data.empty() && data[0] == u'"') {
        size_t j = 0;
        std::u16string text;
        if (!readQuoted(data, j, text) || !trim(data.substr(j)).empty())
            return false;
        change.value.type = REG_SZ;
        change.value.data = utf16leBytes(QString::fromStdU16String(text).toStdWString(), true);
    } else if (startsWith(data, "dword:")) {
        const std::u16string digits = trim(data.substr(6));
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t number = 0;
        for (char16_t c : digits) {
            const int d = hexDigit(c);
            if (d < 0)
                return false;
            number = number * 16 + static_cast<uint32_t>(d);
        }
        change.value = RegValue::dword(change.value.name, number);
    } else if (startsWith(data, "hex")) {
        size_t j = 3;
        uint32_t type = REG_BINARY;
        if (j < data.size() && data[j] == u'(') {
            const size_t close = data.find(u')', j);
            if (close == std::u16string::npos || close == j + 1)
                return false;
            type = 0;
            for (size_t k = j + 1; k < close; ++k) {
                const int d = hexDigit(data[k]);
                if (d < 0)
                    return false;
                type = type * 16 + static_cast<uint32_t>(d);
            }
            j = close + 1;
        }
        if (j >= data.size() || data[j] != u':')
            return false;
        std::vector<uint8_t> bytes;
        if (!readHexBytes(data.substr(j + 1), bytes))
            return false;
        if (legacy && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ))
            bytes = widenLegacyText(bytes);
        change.value.type = type;
        change.value.data = std::move(bytes);
    } else {
        return false;
    }
    changes.push_back(std::move(change));
    return true;
}

// --- writing ---------------------------------------------------------------------------------

std::string escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

char hexChar(int v)
{
    return "0123456789abcdef"[v & 15];
}

// A string value that reads back the same from a quoted text: UTF-16 with one final NUL and no
// NUL, CR or LF inside.
bool plainString(const RegValue &v)
{
    if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2 != 0)
        return false;
    const size_t n = v.data.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t c = static_cast<uint16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
        const bool last = i + 1 == n;
        if (last != (c == 0))
            return false;
        if (c == '\r' || c == '\n')
            return false;
    }
    return true;
}

void writeValue(std::string &out, const RegValue &v, bool legacy)
{
    std::string line = v.name.empty() ? std::string("@=") : "\"" + escape(v.name) + "\"=";
    if (plainString(v)) {
        const std::string text = QString::fromStdWString(v.text()).toStdString();
        out += line + "\"" + escape(text) + "\"\r\n";
        return;
    }
    if (v.type == REG_DWORD && v.data.size() == 4) {
        const uint32_t n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16)
                           | (static_cast<uint32_t>(v.data[3]) << 24);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        out += line + buf + "\r\n";
        return;
    }
    std::vector<uint8_t> data = v.data;
    if (legacy && (v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ))
        data = narrowLegacyText(data);
    if (v.type == REG_BINARY) {
        line += "hex:";
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        line += buf;
    }
    // regedit's layout: lines end with a backslash once they reach 77 characters, and
    // continuation lines start with two blanks. Characters are counted as regedit counts them
    // (UTF-16 units), not as the UTF-8 bytes of a value name.
    size_t column = static_cast<size_t>(QString::fromStdString(line).size());
    for (size_t i = 0; i < data.size(); ++i) {
        line.push_back(hexChar(data[i] >> 4));
        line.push_back(hexChar(data[i]));
        if (i + 1 == data.size())
            break;
        line.push_back(',');
        column += 3;
        if (column >= 77) {
            out += line + "\\\r\n";
            line = "  ";
            column = 2;
        }
    }
    out += line + "\r\n";
}

// The key, then each sub-key with everything below it, in order; without recursion, so no
// depth of the tree can exhaust the stack.
void writeKey(std::string &out, const RegKey &top, const std::string &topPath, bool legacy)
{
    std::vector<std::pair<const RegKey *, std::string>> pending{{&top, topPath}};
    while (!pending.empty()) {
        auto [key, path] = std::move(pending.back());
        pending.pop_back();
        out += "[" + path + "]\r\n";
        for (const RegValue &v : key->values)
            writeValue(out, v, legacy);
        out += "\r\n";
        for (auto it = key->subKeys.rbegin(); it != key->subKeys.rend(); ++it)
            pending.emplace_back(&*it, path + "\\" + it->name);
    }
}

std::string utf16WithBom(const std::string &text)
{
    const std::u16string u = QString::fromStdString(text).toStdU16String();
    std::string bytes = "\xFF\xFE";
    for (char16_t c : u) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

} // namespace

bool RegFile::parse(const std::string &bytes, std::vector<RegChange> &changes, size_t *tooDeep)
{
    changes.clear();
    if (tooDeep)
        *tooDeep = 0;
    const std::u16string text = decode(bytes);
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    size_t i = 0;
    while (i < lines.size() && trim(lines[i]).empty())
        ++i;
    if (i >= lines.size())
        return false;
    const std::u16string header = trim(lines[i]);
    bool legacy;
    if (header == QString(kHeader5).toStdU16String())
        legacy = false;
    else if (header == QString(kHeader4).toStdU16String())
        legacy = true;
    else
        return false;
    ++i;

    std::string key; // empty: outside any key we can write to
    for (; i < lines.size(); ++i) {
        std::u16string line = trim(lines[i]);
        if (line.empty() || line[0] == u';')
            continue;
        if (line[0] == u'[') {
            const size_t close = line.rfind(u']');
            if (close == std::u16string::npos) {
                key.clear();
                continue;
            }
            std::u16string name = line.substr(1, close - 1);
            const bool remove = !name.empty() && name[0] == u'-';
            if (remove)
                name.erase(0, 1);
            key = RegistryStore::canonical(utf8(name));
            if (key.empty())
                continue;
            if (static_cast<size_t>(std::count(key.begin(), key.end(), '\\')) + 1 > kMaxKeyDepth) {
                key.clear();
                if (tooDeep)
                    ++*tooDeep;
                continue;
            }
            changes.push_back(RegChange{remove ? RegChange::DeleteKey : RegChange::CreateKey, key, {}});
            if (remove)
                key.clear();
            continue;
        }
        // Hex data continues on the next line after a trailing backslash.
        const bool hex = line.find(u"=hex") != std::u16string::npos;
        while (hex && !line.empty() && line.back() == u'\\' && i + 1 < lines.size()) {
            line.pop_back();
            line += trim(lines[++i]);
        }
        if (!key.empty())
            parseValueLine(line, legacy, key, changes);
    }
    return true;
}

std::string RegFile::serialize(const std::vector<RegKey> &keys, Format format)
{
    const bool legacy = format == Format::Regedit4;
    std::string text = std::string(legacy ? kHeader4 : kHeader5) + "\r\n\r\n";
    for (const RegKey &k : keys)
        writeKey(text, k, k.name, legacy);
    if (legacy)
        return text;
    return utf16WithBom(text);
}

std::string RegFile::serializeChanges(const std::vector<RegChange> &changes)
{
    std::string text = std::string(kHeader5) + "\r\n\r\n";
    for (const RegChange &c : changes) {
        const std::string key = RegistryStore::canonical(c.key);
        if (key.empty())
            continue;
        switch (c.kind) {
        case RegChange::CreateKey:
            text += "[" + key + "]\r\n\r\n";
            break;
        case RegChange::DeleteKey:
            text += "[-" + key + "]\r\n\r\n";
            break;
        case RegChange::SetValue:
            text += "[" + key + "]\r\n";
            writeValue(text, c.value, false);
            text += "\r\n";
            break;
        case RegChange::DeleteValue:
            text += "[" + key + "]\r\n";
            text += (c.value.name.empty() ? std::string("@") : "\"" + escape(c.value.name) + "\"")
                    + "=-\r\n\r\n";
            break;
        }
    }
    return utf16WithBom(text);
}

bool RegFile::importFile(const std::string &path)
{
    std::string bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        SPDLOG_ERROR("cannot read registry file {}", path);
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    std::vector<RegChange> changes;
    size_t tooDeep = 0;
    if (!parse(bytes, changes, &tooDeep)) {
        SPDLOG_ERROR("not a registry file {}", path);
        return false;
    }
    if (tooDeep > 0) {
        SPDLOG_ERROR("registry file refused: a key is nested deeper than {} levels. {}",
                     kMaxKeyDepth, path);
        return false;
    }
    return RegistryStore::instance().apply(changes);
}

bool RegFile::exportKey(const std::string &key, const std::string &path, Format format)
{
    const std::string full = RegistryStore::canonical(key);
    std::optional<RegKey> tree = RegistryStore::instance().snapshot(full);
    if (!tree)
        return false;
    tree->name = full;
    if (!platform::writeWholeFile(path, serialize({*tree}, format))) {
        SPDLOG_ERROR("cannot write registry file {}", path);
        return false;
    }
    return true;
}

} // namespace platform
