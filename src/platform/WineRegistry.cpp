/*
 * Reads the registry of the Wine prefix straight from its hive files and changes it only through
 * Wine's regedit. A key path is routed to system.reg, user.reg or userdef.reg. That file is parsed
 * into a tree of Nodes and cached until its size or modification time changes. The walk down the
 * tree follows link keys to their targets. Imports and exports run regedit in the prefix and then
 * wait for the wineserver, which writes the hive files when it ends. Every public method takes
 * m_mutex; the methods ending in Locked expect the caller to hold it already.
 */
#include "platform/WineRegistry.h"

#include <QString>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/RegFile.h"
#include "platform/TextConversion.h"
#include "platform/RegistryStore.h"
#include "platform/Wine.h"

namespace platform {
namespace {

// Registry files are written by the wineserver when it ends; a registry tool run plus that wait
// take seconds, on a loaded machine many.
constexpr int kToolTimeoutMs = 300000;

// Returns the value of one hexadecimal digit in either case, or -1 for any other character;
// callers use the -1 to stop reading digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Wine's escaped text (server/unicode.c's parse_strW): \a \b \e \f \n \r \t \v, \xHHHH (up to
// four digits), \ooo (up to three octal digits), any other escaped character as itself. Reads
// from line[i] up to an unescaped `end`; i ends on it. False when `end` is missing.
bool parseEscaped(const std::string &line, size_t &i, char end, std::u16string &out)
{
    // The caller's buffer is cleared so nothing from an earlier field carries over.
    out.clear();
    while (i < line.size() && line[i] != end) {
        char c = line[i];
        // Each unescaped byte becomes one UTF-16 unit with the byte's value, 0 to 255.
        if (c != '\\') {
            out.push_back(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        // A backslash as the last character leaves the text without its terminator.
        if (++i >= line.size())
            return false;
        c = line[i];
        switch (c) {
        case 'a': out.push_back(u'\a'); ++i; continue;
        case 'b': out.push_back(u'\b'); ++i; continue;
        case 'e': out.push_back(u'\x1b'); ++i; continue;
        case 'f': out.push_back(u'\f'); ++i; continue;
        case 'n': out.push_back(u'\n'); ++i; continue;
        case 'r': out.push_back(u'\r'); ++i; continue;
        case 't': out.push_back(u'\t'); ++i; continue;
        case 'v': out.push_back(u'\v'); ++i; continue;
        // "\x" with no hex digit after it gives a literal 'x'. At most four digits are read:
        // "\x41" gives 'A', "\x4e2d" gives U+4E2D, and a fifth digit is read as plain text.
        case 'x': {
            ++i;
            if (i >= line.size() || hexDigit(line[i]) < 0) {
                out.push_back(u'x');
                continue;
            }
            char16_t v = 0;
            for (int n = 0; n < 4 && i < line.size() && hexDigit(line[i]) >= 0; ++n, ++i)
                v = static_cast<char16_t>(v * 16 + hexDigit(line[i]));
            out.push_back(v);
            continue;
        }
        default:
            break;
        }
        // Reads at most three octal digits: "\101" gives 65 ('A'), and "\1012" gives 'A' followed
        // by a plain '2'.
        if (c >= '0' && c <= '7') {
            char16_t v = 0;
            for (int n = 0; n < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7'; ++n, ++i)
                v = static_cast<char16_t>(v * 8 + (line[i] - '0'));
            out.push_back(v);
            continue;
        }
        out.push_back(static_cast<unsigned char>(c));
        ++i;
    }
    // The loop stops either on `end` or at the end of the line; only the first means the text was
    // terminated.
    return i < line.size();
}

// One key of a parsed hive file, with its name spelled as in the file and its values kept in file
// order.
struct Node
{
    std::string name;
    std::vector<RegValue> values;
    // Children are keyed by folded name, so lookups ignore case while each child keeps its first
    // spelling in `name`.
    std::map<std::string, std::unique_ptr<Node>> children; // by folded name
    // Set by a "#link" line after the key's section header; locateLocked then treats the key as a
    // redirect.
    bool link = false;

    // Finds a child whose name matches regardless of case. With `create`, a missing child is
    // added, so a section header that appears twice merges into one node.
    Node *child(const std::string &n, bool create)
    {
        auto it = children.find(TextConversion::fold(n));
        if (it != children.end())
            return it->second.get();
        if (!create)
            return nullptr;
        auto node = std::make_unique<Node>();
        node->name = n;
        Node *raw = node.get();
        children.emplace(TextConversion::fold(n), std::move(node));
        return raw;
    }
    // A linear scan comparing folded names; the first value whose name matches is returned.
    const RegValue *value(const std::string &n) const
    {
        const std::string wanted = TextConversion::fold(n);
        for (const RegValue &v : values)
            if (TextConversion::fold(v.name) == wanted)
                return &v;
        return nullptr;
    }
};

// Key paths deeper than Windows allows are skipped: no key can be that deep, and the tree is
// then never deep enough to strain the stack.
constexpr size_t kMaxDepth = 512;

// Splits a key path on backslashes and drops empty parts, so "\A\\B\" gives {"A","B"} and a path
// of only backslashes gives an empty list, meaning the root.
std::vector<std::string> splitPath(const std::u16string &path)
{
    std::vector<std::string> parts;
    std::u16string current;
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!current.empty())
                parts.push_back(TextConversion::utf8(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        parts.push_back(TextConversion::utf8(current));
    return parts;
}

// One value line of a key (server/registry.c's load_value); `more` gives continuation lines.
template <class NextLine>
bool parseValue(const std::string &line, Node &key, NextLine more)
{
    // The caller has already checked that the line starts with '@' (the unnamed default value,
    // whose name stays empty) or '"' (a quoted name).
    size_t i = 0;
    std::u16string name;
    if (line[0] == '@') {
        i = 1;
    } else {
        i = 1;
        if (!parseEscaped(line, i, '"', name))
            return false;
        // Steps past the closing quote that parseEscaped stopped on.
        ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i >= line.size() || line[i] != '=')
        return false;
    ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    RegValue v;
    v.name = TextConversion::utf8(name);
    const std::string rest = line.substr(i);
    // Stores the text as UTF-16LE plus a two-byte terminator; "ab" becomes 61 00 62 00 00 00.
    auto stringData = [&](size_t start, uint32_t type) {
        size_t j = start;
        std::u16string text;
        if (!parseEscaped(rest, j, '"', text))
            return false;
        v.type = type;
        v.data.clear();
        for (char16_t c : text) {
            v.data.push_back(static_cast<uint8_t>(c & 0xFF));
            v.data.push_back(static_cast<uint8_t>(c >> 8));
        }
        v.data.push_back(0);
        v.data.push_back(0);
        return true;
    };
    bool ok = false;
    // The prefix picks the type: a bare quote or "str:" gives REG_SZ, "str(2):" REG_EXPAND_SZ and
    // "str(7):" REG_MULTI_SZ.
    if (rest.rfind("\"", 0) == 0) {
        ok = stringData(1, REG_SZ);
    } else if (rest.rfind("str:\"", 0) == 0) {
        ok = stringData(5, REG_SZ);
    } else if (rest.rfind("str(2):\"", 0) == 0) {
        ok = stringData(8, REG_EXPAND_SZ);
    } else if (rest.rfind("str(7):\"", 0) == 0) {
        ok = stringData(8, REG_MULTI_SZ);
    } else if (rest.rfind("dword:", 0) == 0) {
        // The number is read as hex and anything after it is ignored, so "dword:0000001f" gives
        // 31. The name is passed on because `v` is replaced as a whole here.
        v = RegValue::dword(v.name, static_cast<uint32_t>(std::strtoul(rest.c_str() + 6, nullptr, 16)));
        ok = true;
    } else if (rest.rfind("hex", 0) == 0) {
        // "hex:" gives REG_BINARY, and "hex(N):" gives type N read as hex, so "hex(4):" gives type
        // 4.
        size_t j = 3;
        uint32_t type = REG_BINARY;
        if (j < rest.size() && rest[j] == '(') {
            char *end = nullptr;
            type = static_cast<uint32_t>(std::strtoul(rest.c_str() + j + 1, &end, 16));
            j = static_cast<size_t>(end - rest.c_str());
            if (j >= rest.size() || rest[j] != ')')
                return false;
            ++j;
        }
        if (j >= rest.size() || rest[j] != ':')
            return false;
        ++j;
        v.type = type;
        std::string data = rest.substr(j);
        // Reads byte pairs separated by commas or blanks. A trailing backslash means the data goes
        // on: `more` replaces `data` with the next line and reading starts again at its beginning.
        // For example, "hex:01,02,\" followed by "  03" gives 01 02 03.
        for (;;) {
            size_t k = 0;
            while (k < data.size()) {
                while (k < data.size() && (data[k] == ',' || data[k] == ' ' || data[k] == '\t'))
                    ++k;
                if (k + 1 < data.size() && hexDigit(data[k]) >= 0 && hexDigit(data[k + 1]) >= 0) {
                    v.data.push_back(static_cast<uint8_t>(hexDigit(data[k]) * 16 + hexDigit(data[k + 1])));
                    k += 2;
                } else {
                    break;
                }
            }
            while (k < data.size() && (data[k] == ' ' || data[k] == '\t' || data[k] == '\r'))
                ++k;
            if (k >= data.size())
                break;
            // Anything other than a trailing backslash, or a file that ends where a continuation
            // line was due, rejects the value, and nothing of it is stored.
            if (data[k] != '\\' || !more(data))
                return false;
        }
        ok = true;
    }
    if (!ok)
        return false;
    // A repeated name replaces the earlier value in place, so the last line for a name wins and
    // the first line's position is kept.
    for (RegValue &existing : key.values)
        if (TextConversion::fold(existing.name) == TextConversion::fold(v.name)) {
            existing = v;
            return true;
        }
    key.values.push_back(std::move(v));
    return true;
}

// Returns false only when the header line is wrong; lines it cannot read further down are skipped,
// and parsing goes on.
bool parseTree(const std::string &bytes, Node &root, bool &win32)
{
    size_t pos = 0;
    // Hands out lines split on '\n' with a trailing '\r' removed, so CRLF files parse too, and a
    // last line without a newline is still read.
    auto nextLine = [&](std::string &line) {
        if (pos >= bytes.size())
            return false;
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        line.assign(bytes, pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        pos = end + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line) || line.rfind("WINE REGISTRY Version 2", 0) != 0)
        return false;
    win32 = false;
    Node *key = nullptr;
    while (nextLine(line)) {
        if (line.empty() || line[0] == ';')
            continue;
        // Only two comment lines matter. "#arch=win32" marks the whole file, and "#link" marks the
        // key of the most recent section; a "#link" before any section is ignored.
        if (line[0] == '#') {
            if (line == "#arch=win32")
                win32 = true;
            else if (line == "#link" && key)
                key->link = true;
            continue;
        }
        if (line[0] == '[') {
            size_t i = 1;
            std::u16string path;
            // The current key is reset first, so values under an unreadable or too deep header are
            // dropped instead of landing in the previous key.
            key = nullptr;
            if (!parseEscaped(line, i, ']', path))
                continue;
            const std::vector<std::string> parts = splitPath(path);
            if (parts.size() > kMaxDepth) {
                SPDLOG_WARN("wine registry: a key {} levels deep skipped", parts.size());
                continue;
            }
            key = &root;
            // Missing intermediate keys are created. An empty path leaves `key` on the root
            // itself.
            for (const std::string &p : parts)
                key = key->child(p, true);
            continue;
        }
        // Other lines are ignored, and a value line parseValue rejects is dropped without stopping
        // the parse.
        if (key && (line[0] == '"' || line[0] == '@'))
            parseValue(line, *key, [&](std::string &data) { return nextLine(data); });
    }
    return true;
}

// Where a full key path lives: the file, the path inside it.
struct Route
{
    std::string file;
    std::vector<std::string> parts;
};

// Matches the hive name exactly as spelled, so callers pass RegistryStore::canonical's form. For
// example, "HKEY_CLASSES_ROOT\.nes" becomes system.reg with the path
// {"Software","Classes",".nes"}. Hives with no mapping here, such as other users under HKEY_USERS,
// give nullopt.
std::optional<Route> route(const std::string &canonicalKey)
{
    std::vector<std::string> parts = splitPath(TextConversion::utf16(canonicalKey));
    if (parts.empty())
        return std::nullopt;
    const std::string hive = parts.front();
    parts.erase(parts.begin());
    const std::string dir = Wine::prefix();
    if (hive == "HKEY_LOCAL_MACHINE")
        return Route{dir + "/system.reg", parts};
    if (hive == "HKEY_CURRENT_USER")
        return Route{dir + "/user.reg", parts};
    if (hive == "HKEY_CLASSES_ROOT") {
        parts.insert(parts.begin(), {"Software", "Classes"});
        return Route{dir + "/system.reg", parts};
    }
    if (hive == "HKEY_USERS" && !parts.empty() && TextConversion::fold(parts.front()) == ".default") {
        parts.erase(parts.begin());
        return Route{dir + "/userdef.reg", parts};
    }
    if (hive == "HKEY_CURRENT_CONFIG") {
        parts.insert(parts.begin(), {"System", "CurrentControlSet", "Hardware Profiles", "Current"});
        return Route{dir + "/system.reg", parts};
    }
    return std::nullopt;
}

// A link's target ("\Registry\Machine\System\ControlSet001") as a full key path.
std::string linkTarget(const Node &node)
{
    // The target is read as UTF-16LE and cut at the first NUL. The prefix test runs on a folded
    // copy, but the rest is taken from the original to keep its spelling.
    const RegValue *v = node.value("SymbolicLinkValue");
    if (!v)
        return {};
    std::wstring target = fromUtf16le(v->data.data(), v->data.size());
    target = target.substr(0, target.find(L'\0'));
    const std::string t = TextConversion::utf8(target);
    const std::string machine = "\\registry\\machine\\";
    const std::string user = "\\registry\\user\\";
    const std::string folded = TextConversion::fold(t);
    // "\Registry\Machine\System\ControlSet001" becomes "HKEY_LOCAL_MACHINE\System\ControlSet001".
    if (folded.rfind(machine, 0) == 0)
        return "HKEY_LOCAL_MACHINE\\" + t.substr(machine.size());
    if (folded.rfind(user, 0) == 0) {
        // The user's own tree is user.reg, whatever its security id.
        const std::string rest = t.substr(user.size());
        const size_t slash = rest.find('\\');
        const std::string sid = TextConversion::fold(rest.substr(0, slash));
        const std::string below = slash == std::string::npos ? "" : rest.substr(slash);
        return (sid == ".default" ? "HKEY_USERS\\.Default" : "HKEY_CURRENT_USER") + below;
    }
    // An unknown or unreadable target gives an empty path, which ends locateLocked's loop with no
    // key found.
    return {};
}

// The temporary file sits in the same folder as `path`, so the later rename stays on one file
// system. The process id keeps names from different processes apart.
std::string tempSibling(const std::string &path, const char *what)
{
    return path + "." + what + "." + std::to_string(getpid()) + ".tmp";
}

} // namespace

// One parsed hive file. The modification time and size of the file that was parsed decide whether
// the cache is still current; size is -1 when the file did not exist and the tree is empty.
struct WineRegistry::Hive
{
    std::string file;
    struct timespec mtime{};
    off_t size = -1;
    bool win32 = false;
    Node root;
};

// Points into a cached hive, and stays valid only while m_mutex is held and that hive is not
// reloaded.
struct WineRegistry::Located
{
    Hive *hive = nullptr;
    Node *node = nullptr;
};

WineRegistry &WineRegistry::instance()
{
    static WineRegistry *registry = new WineRegistry; // never destroyed: used until exit
    return *registry;
}

// Parses without touching the cache, then copies the tree into a RegKey; the win32 flag is not
// used here.
bool WineRegistry::parseHiveFile(const std::string &bytes, RegKey &root)
{
    Node tree;
    bool win32 = false;
    if (!parseTree(bytes, tree, win32))
        return false;
    root = regKeyOf(tree);
    return true;
}

// Serves the cached hive while the file's size and nanosecond modification time are unchanged.
// Otherwise the cached hive is dropped and the file is read again. A missing file is never served
// from the cache and gives a fresh empty hive on each call.
WineRegistry::Hive *WineRegistry::loadLocked(const std::string &file)
{
    struct stat st{};
    const bool exists = stat(file.c_str(), &st) == 0;
    for (auto &h : m_hives) {
        if (h->file != file)
            continue;
        if (exists && h->size == st.st_size && h->mtime.tv_sec == st.st_mtim.tv_sec
            && h->mtime.tv_nsec == st.st_mtim.tv_nsec)
            return h.get();
        h.reset();
        std::erase_if(m_hives, [](const auto &p) { return !p; });
        break;
    }
    auto hive = std::make_unique<Hive>();
    hive->file = file;
    if (exists) {
        hive->mtime = st.st_mtim;
        hive->size = st.st_size;
        std::string bytes;
        if (!readWholeFile(file, bytes) || !parseTree(bytes, hive->root, hive->win32)) {
            SPDLOG_WARN("wine registry: cannot read {}", file);
            // A file that cannot be read or parsed counts as an empty tree, so all of its keys
            // look missing instead of half-present.
            hive->root = Node{};
        }
    }
    m_hives.push_back(std::move(hive));
    return m_hives.back().get();
}

// Walks the routed path one part at a time. When it meets a link, the parts not yet walked are
// added to the link's target and the walk starts again from the new path. At most 16 redirects are
// followed, so a loop of links ends as a missing key.
std::optional<WineRegistry::Located> WineRegistry::locateLocked(const std::string &key)
{
    std::string full = RegistryStore::canonical(key);
    // Links are followed a few times at most: a loop of links ends as a missing key.
    for (int hops = 0; hops < 16 && !full.empty(); ++hops) {
        const std::optional<Route> r = route(full);
        if (!r)
            return std::nullopt;
        Hive *hive = loadLocked(r->file);
        Node *node = &hive->root;
        std::string redirected;
        for (size_t i = 0; i < r->parts.size(); ++i) {
            node = node->child(r->parts[i], false);
            if (!node)
                return std::nullopt;
            // A link met at the last part also redirects, so locating the link key itself gives
            // its target.
            if (node->link) {
                redirected = linkTarget(*node);
                for (size_t j = i + 1; j < r->parts.size(); ++j)
                    redirected += "\\" + r->parts[j];
                break;
            }
        }
        if (redirected.empty())
            return Located{hive, node};
        full = RegistryStore::canonical(redirected);
    }
    return std::nullopt;
}

bool WineRegistry::keyExists(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    return locateLocked(key).has_value();
}

// Names come in folded-name order and keep their spelling from the file. A missing key gives an
// empty list.
std::vector<std::string> WineRegistry::subKeyNames(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    if (const auto at = locateLocked(key))
        for (const auto &[folded, child] : at->node->children)
            names.push_back(child->name);
    return names;
}

std::optional<RegValue> WineRegistry::value(const std::string &key, const std::string &name)
{
    std::lock_guard lock(m_mutex);
    const auto at = locateLocked(key);
    if (!at)
        return std::nullopt;
    if (const RegValue *v = at->node->value(name))
        return *v;
    return std::nullopt;
}

// Copies the node out under the lock, so the result does not depend on the cache afterwards.
std::optional<RegKey> WineRegistry::snapshot(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    const auto at = locateLocked(key);
    if (!at)
        return std::nullopt;
    return regKeyOf(*at->node);
}

bool WineRegistry::importFile(const std::string &path)
{
    std::string bytes;
    std::vector<RegChange> changes;
    if (!readWholeFile(path, bytes)) {
        Process::setLastError("cannot read registry file " + path);
        SPDLOG_ERROR("cannot read registry file {}", path);
        return false;
    }
    // regedit answers success for nearly anything: what it would refuse is refused here.
    size_t tooDeep = 0;
    // regedit reports success for nearly anything, so the file is parsed here first, and a
    // malformed or too deeply nested file is refused before regedit runs.
    if (!RegFile::parse(bytes, changes, &tooDeep)) {
        Process::setLastError("not a registry file " + path);
        SPDLOG_ERROR("not a registry file {}", path);
        return false;
    }
    if (tooDeep > 0) {
        Process::setLastError("registry file refused: a key is nested too deep. " + path);
        SPDLOG_ERROR("registry file refused: a key is nested deeper than {} levels. {}",
                     kMaxKeyDepth, path);
        return false;
    }
    // The lock is held across the regedit run and the server wait. Lookups in this process
    // therefore never read the hive files in between, and the new modification times make the next
    // lookup parse them again.
    std::lock_guard lock(m_mutex);
    SPDLOG_DEBUG("wine regedit /s {}", path);
    const std::optional<int> rc =
        Wine::runTool({"regedit.exe", "/S", TextConversion::utf8(Wine::toWindowsPath(path))},
                      kToolTimeoutMs);
    if (!rc || *rc != 0) {
        SPDLOG_ERROR("wine regedit cannot import {}", path);
        return false;
    }
    // The hive files are written only when the wineserver ends, so success waits for that.
    if (!Wine::waitForServer(kToolTimeoutMs)) {
        Process::setLastError("the wine registry was not saved in time");
        return false;
    }
    return true;
}

bool WineRegistry::apply(const std::vector<RegChange> &changes)
{
    // An empty list succeeds without running regedit.
    if (changes.empty())
        return true;
    for (const RegChange &c : changes)
        if (!RegFile::carries(c)) {
            Process::setLastError("a registry name regedit cannot read");
            SPDLOG_ERROR("registry change refused: a name regedit cannot read");
            return false;
        }
    // The name combines the process id with the address of `changes`, which two calls running at
    // the same time in one process cannot share. The file sits beside the prefix folder, not
    // inside it.
    const std::string file = Wine::prefix() + "-changes." + std::to_string(getpid()) + "."
                             + std::to_string(reinterpret_cast<uintptr_t>(&changes)) + ".reg";
    if (!writeWholeFile(file, RegFile::serializeChanges(changes))) {
        Process::setLastError("cannot write " + file);
        SPDLOG_ERROR("cannot write {}", file);
        return false;
    }
    // The temporary .reg file is removed whether or not the import succeeded.
    const bool ok = importFile(file);
    ::unlink(file.c_str());
    return ok;
}

bool WineRegistry::exportKey(const std::string &key, const std::string &path)
{
    const std::string full = RegistryStore::canonical(key);
    if (full.empty()) {
        SPDLOG_ERROR("cannot export registry key {}: no such hive", key);
        return false;
    }
    // regedit writes to a temporary sibling first. `path` is replaced by rename only with a
    // complete, non-empty export, so a failed export never overwrites an existing file.
    const std::string temp = tempSibling(path, "export");
    std::lock_guard lock(m_mutex);
    SPDLOG_DEBUG("wine regedit /e {} {}", path, full);
    const std::optional<int> rc = Wine::runTool(
        {"regedit.exe", "/E", TextConversion::utf8(Wine::toWindowsPath(temp)), full},
        kToolTimeoutMs);
    // regedit answers 0 even when the key is missing; then it writes no file.
    std::string bytes;
    // A missing key shows up here as a temporary file that is absent or empty, even though regedit
    // returned 0.
    if (!rc || *rc != 0 || !readWholeFile(temp, bytes) || bytes.empty()
        || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        SPDLOG_ERROR("wine regedit cannot export {} to {}", full, path);
        return false;
    }
    return true;
}

} // namespace platform
