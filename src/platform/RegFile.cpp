#include "platform/RegFile.h"

#include <QString>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/RegFileReader.h"
#include "platform/RegistryStore.h"
#include "platform/TextConversion.h"

namespace platform {
namespace {

const char *const kHeader5 = "Windows Registry Editor Version 5.00";
const char *const kHeader4 = "REGEDIT4";

// REGEDIT4 keeps the string types' hex data as ANSI text; the store holds UTF-16LE.
std::vector<uint8_t> narrowLegacyText(const std::vector<uint8_t> &data)
{
    const std::string ansi = CodePage::encodeAnsi(fromUtf16le(data.data(), data.size()));
    return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

// --- writing ---------------------------------------------------------------------------------

// A quoted name or string as regedit exports it: a line break inside would end the line and
// let the rest read as a line of its own (a key, say), so CR and LF are escaped too.
std::string escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        if (c == '\r' || c == '\n') {
            out += c == '\r' ? "\\r" : "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

char hexChar(int v)
{
    return "0123456789abcdef"[v & 15];
}

// A string value that reads back the same from a quoted text: well-formed UTF-16 (no surrogate
// without its partner, which no text conversion keeps) with one final NUL and no NUL, CR or LF
// inside. Any other is written as hex(1), which keeps its bytes.
bool plainString(const RegValue &v)
{
    if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2 != 0)
        return false;
    const size_t n = v.data.size() / 2;
    auto unit = [&](size_t i) {
        return static_cast<uint16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    };
    for (size_t i = 0; i < n; ++i) {
        const uint16_t c = unit(i);
        const bool last = i + 1 == n;
        if (last != (c == 0))
            return false;
        if (c == '\r' || c == '\n')
            return false;
        // A pair is never the last unit: that is the final NUL's place.
        if (c >= 0xD800 && c <= 0xDBFF && i + 2 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            return false;
    }
    return true;
}

void writeValue(std::string &out, const RegValue &v, bool legacy)
{
    std::string line = v.name.empty() ? std::string("@=") : "\"" + escape(v.name) + "\"=";
    if (plainString(v)) {
        const std::string text = TextConversion::utf8(v.text());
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
    size_t column = static_cast<size_t>(TextConversion::fromUtf8(line).size());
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
    const std::u16string u = TextConversion::utf16(text);
    std::string bytes = "\xFF\xFE";
    for (char16_t c : u) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

} // namespace

bool RegFile::parse(const std::string &bytes, std::vector<RegChange> &changes, size_t *tooDeep,
                    RegFileReader::Reading reading)
{
    size_t deep = 0;
    const bool ok = RegFileReader::parse(bytes, changes, deep, reading);
    if (tooDeep)
        *tooDeep = deep;
    return ok;
}

std::string RegFile::serialize(const std::vector<RegKey> &keys, Format format)
{
    const bool legacy = format == Format::Regedit4;
    std::string text = std::string(legacy ? kHeader4 : kHeader5) + "\r\n\r\n";
    for (const RegKey &k : keys)
        writeKey(text, k, k.name, legacy);
    // REGEDIT4 is ANSI text, as regedit writes and reads it; the text so far is UTF-8, apart
    // from the hex data, which is ASCII.
    if (legacy)
        return CodePage::encodeAnsi(TextConversion::wide(text));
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

bool RegFile::carries(const RegChange &change)
{
    return TextConversion::isUtf8(change.key) && TextConversion::isUtf8(change.value.name)
           && change.key.find_first_of(std::string("\r\n\0", 3)) == std::string::npos
           && change.value.name.find('\0') == std::string::npos;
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
