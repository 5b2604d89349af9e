/*
 * Keeps the registry as an in-memory tree of keys backed by one .reg file. The tree is loaded
 * lazily on first use under the mutex, with five empty hives even when there is no file. Reads
 * find nodes by folded names, so case is ignored, and they hand out copies. Every change goes
 * through apply, which checks the whole batch, applies it to a clone, rewrites the whole file from
 * the clone, and swaps the clone in only when the write succeeds.
 */
#include "platform/RegistryStore.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/RegFile.h"
#include "platform/TextConversion.h"
#include "platform/SystemInfo.h"

namespace platform {

// A key and its values; `name` keeps the case it had when the key was first created, while lookups
// go through the folded map keys.
struct RegistryStore::Node
{
    std::string name;
    std::vector<RegValue> values;
    std::map<std::string, std::unique_ptr<Node>> children; // by folded name: sorted ignoring case
};

namespace {

const char *const kHives[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
                              "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

// Only a backslash separates: a key name may hold a slash ("A/B" is one key to regedit).
std::vector<std::string> parts(const std::string &key)
{
    // Empty segments are dropped: "HKCU\\A\\\\B\\" gives {"HKCU", "A", "B"}, so doubled or
    // trailing backslashes never make empty key names.
    std::vector<std::string> out;
    std::string current;
    for (char c : key) {
        if (c == '\\') {
            if (!current.empty())
                out.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

std::string hiveName(const std::string &root)
{
    static const std::map<std::string, std::string> names = {
        {"hkey_local_machine", "HKEY_LOCAL_MACHINE"}, {"hklm", "HKEY_LOCAL_MACHINE"},
        {"hkey_current_user", "HKEY_CURRENT_USER"},   {"hkcu", "HKEY_CURRENT_USER"},
        {"hkey_classes_root", "HKEY_CLASSES_ROOT"},   {"hkcr", "HKEY_CLASSES_ROOT"},
        {"hkey_users", "HKEY_USERS"},                 {"hku", "HKEY_USERS"},
        {"hkey_current_config", "HKEY_CURRENT_CONFIG"}, {"hkcc", "HKEY_CURRENT_CONFIG"},
    };
    // Both full names and short aliases match, in any case; an unknown hive gives an empty string,
    // which callers treat as no key.
    const auto it = names.find(TextConversion::fold(root));
    return it == names.end() ? std::string() : it->second;
}

} // namespace

RegistryStore &RegistryStore::instance()
{
    static RegistryStore *store = new RegistryStore; // never destroyed: used until exit
    return *store;
}

RegistryStore::RegistryStore() : m_path(defaultFilePath()) {}
RegistryStore::~RegistryStore() = default;

std::string RegistryStore::defaultFilePath()
{
    const std::string data = SystemInfo::userDataDir();
    // Without a user data directory the store sits below the current directory.
    return (data.empty() ? std::string(".") : data) + "/Tenrik/registry.reg";
}

void RegistryStore::setFilePath(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    m_path = path;
    // Dropping the tree makes the next access load from the new path.
    m_loaded = false;
    m_root.reset();
}

std::string RegistryStore::filePath()
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

std::string RegistryStore::canonical(const std::string &key)
{
    // For example "hkcu\\Software\\\\X" becomes "HKEY_CURRENT_USER\\Software\\X"; an empty path or
    // an unknown hive gives an empty string.
    std::vector<std::string> p = parts(key);
    if (p.empty())
        return {};
    p[0] = hiveName(p[0]);
    if (p[0].empty())
        return {};
    std::string out = p[0];
    for (size_t i = 1; i < p.size(); ++i)
        out += "\\" + p[i];
    return out;
}

std::string RegistryStore::viewPath(const std::string &key, uint32_t viewFlags)
{
    const std::string full = canonical(key);
    if (!(viewFlags & KEY_WOW64_32KEY) || full.empty())
        return full;
    std::vector<std::string> p = parts(full);
    // Only keys below HKEY_LOCAL_MACHINE\Software and not already under WOW6432Node are
    // redirected: "HKLM\\Software\\A" becomes "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\A",
    // while "HKLM\\Software" itself stays as it is.
    if (p.size() < 3 || p[0] != "HKEY_LOCAL_MACHINE" || TextConversion::fold(p[1]) != "software"
        || TextConversion::fold(p[2]) == "wow6432node")
        return full;
    std::string out = p[0] + "\\" + p[1] + "\\WOW6432Node";
    for (size_t i = 2; i < p.size(); ++i)
        out += "\\" + p[i];
    return out;
}

void RegistryStore::loadLocked()
{
    if (m_loaded)
        return;
    // Set before reading, so a missing or unreadable file still counts as loaded and no later call
    // reads it again.
    m_loaded = true;
    m_root = std::make_unique<Node>();
    for (const char *hive : kHives) {
        auto node = std::make_unique<Node>();
        node->name = hive;
        m_root->children[TextConversion::fold(hive)] = std::move(node);
    }
    std::string bytes;
    if (FILE *f = std::fopen(m_path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        std::fclose(f);
    } else {
        return; // no store yet: every hive is empty
    }
    std::vector<RegChange> changes;
    size_t tooDeep = 0;
    if (!RegFile::parse(bytes, changes, &tooDeep, RegFileReader::Reading::Store)) {
        SPDLOG_ERROR("registry store unreadable, starting empty. {}", m_path);
        return;
    }
    if (tooDeep > 0)
        SPDLOG_ERROR("registry store: {} keys nested too deep left out. {}", tooDeep, m_path);
    // Only creations and values are replayed; the store file is written by serialize, which emits
    // only keys and values.
    for (const RegChange &c : changes)
        if (c.kind == RegChange::CreateKey || c.kind == RegChange::SetValue)
            applyTo(*m_root, c);
}

RegistryStore::Node *RegistryStore::findLocked(const std::string &key)
{
    // Callers hold m_mutex. The result is null for an unknown hive or a missing key.
    loadLocked();
    const std::vector<std::string> p = parts(canonical(key));
    if (p.empty())
        return nullptr;
    Node *node = m_root.get();
    for (const std::string &name : p) {
        const auto it = node->children.find(TextConversion::fold(name));
        if (it == node->children.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

bool RegistryStore::keyExists(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    return findLocked(key) != nullptr;
}

std::vector<std::string> RegistryStore::subKeyNames(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    if (Node *node = findLocked(key))
        for (const auto &[folded, child] : node->children)
            names.push_back(child->name);
    return names;
}

std::optional<RegValue> RegistryStore::value(const std::string &key, const std::string &name)
{
    std::lock_guard lock(m_mutex);
    Node *node = findLocked(key);
    if (!node)
        return std::nullopt;
    // Names are compared folded, so "Foo" finds "foo"; the empty name finds the default value.
    const std::string wanted = TextConversion::fold(name);
    for (const RegValue &v : node->values)
        if (TextConversion::fold(v.name) == wanted)
            return v;
    return std::nullopt;
}

// The copies walk the tree with a list of their own instead of recursing, so no depth of the
// data can exhaust the stack.
RegKey RegistryStore::copyOf(const Node &n)
{
    return regKeyOf(n);
}

std::unique_ptr<RegistryStore::Node> RegistryStore::cloneOf(const Node &n)
{
    auto out = std::make_unique<Node>();
    out->name = n.name;
    out->values = n.values;
    std::vector<std::pair<const Node *, Node *>> pending{{&n, out.get()}};
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        for (const auto &[folded, child] : from->children) {
            auto copy = std::make_unique<Node>();
            copy->name = child->name;
            copy->values = child->values;
            pending.emplace_back(child.get(), copy.get());
            to->children.emplace(folded, std::move(copy));
        }
    }
    return out;
}

std::optional<RegKey> RegistryStore::snapshot(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    Node *node = findLocked(key);
    if (!node)
        return std::nullopt;
    return copyOf(*node);
}

std::vector<RegKey> RegistryStore::hives()
{
    std::vector<RegKey> out;
    // Each snapshot takes the lock on its own, so an apply on another thread can run between two
    // hives.
    for (const char *hive : kHives)
        if (auto k = snapshot(hive))
            out.push_back(std::move(*k));
    return out;
}

bool RegistryStore::apply(const std::vector<RegChange> &changes)
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    for (const RegChange &c : changes) {
        // The whole batch is checked before anything changes: one change that is too deep, or that
        // cannot be written, refuses them all.
        if (parts(canonical(c.key)).size() > kMaxKeyDepth) {
            SPDLOG_ERROR("registry change refused: key nested deeper than {} levels", kMaxKeyDepth);
            return false;
        }
        if (!RegFile::carries(c)) {
            SPDLOG_ERROR("registry change refused: a name the store file cannot hold");
            return false;
        }
    }
    // The changes go to a copy that replaces the tree only once the file holds it: a failed
    // write leaves memory and file as they were.
    std::unique_ptr<Node> next = cloneOf(*m_root);
    for (const RegChange &c : changes)
        applyTo(*next, c);
    if (!saveLocked(*next))
        return false;
    m_root = std::move(next);
    return true;
}

bool RegistryStore::applyTo(Node &root, const RegChange &c)
{
    const std::vector<std::string> p = parts(canonical(c.key));
    if (p.empty())
        return false;
    // Walks the first `depth` names and returns null as soon as one is missing.
    auto find = [&](size_t depth) {
        Node *node = &root;
        for (size_t i = 0; i < depth && node; ++i) {
            const auto it = node->children.find(TextConversion::fold(p[i]));
            node = it == node->children.end() ? nullptr : it->second.get();
        }
        return node;
    };
    if (c.kind == RegChange::DeleteKey) {
        if (p.size() == 1)
            return false; // a hive itself stays
        // Deleting a key whose parent is missing does nothing and still returns true.
        if (Node *parent = find(p.size() - 1))
            parent->children.erase(TextConversion::fold(p.back()));
        return true;
    }
    if (c.kind == RegChange::DeleteValue) {
        if (Node *node = find(p.size())) {
            const std::string wanted = TextConversion::fold(c.value.name);
            std::erase_if(node->values, [&](const RegValue &v) { return TextConversion::fold(v.name) == wanted; });
        }
        return true;
    }
    // CreateKey and SetValue create every missing key along the path, keeping each name's case as
    // given.
    Node *node = &root;
    for (const std::string &name : p) {
        auto &child = node->children[TextConversion::fold(name)];
        if (!child) {
            child = std::make_unique<Node>();
            child->name = name;
        }
        node = child.get();
    }
    if (c.kind == RegChange::SetValue) {
        const std::string wanted = TextConversion::fold(c.value.name);
        for (RegValue &v : node->values)
            if (TextConversion::fold(v.name) == wanted) {
                // An existing value keeps its name's case; only its type and data are replaced.
                const std::string keep = v.name;
                v = c.value;
                v.name = keep;
                return true;
            }
        // New values go at the end, which keeps the order in which values were first written.
        node->values.push_back(c.value);
    }
    return true;
}

bool RegistryStore::saveLocked(const Node &root)
{
    std::vector<RegKey> all;
    // Every hive is written in folded-name order, and the whole file is rewritten on each change.
    for (const auto &[folded, hive] : root.children)
        all.push_back(copyOf(*hive));
    const std::string bytes = RegFile::serialize(all, RegFile::Format::Version5);

    const size_t slash = m_path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        // Create the folder chain of the store file.
        const std::string dir = m_path.substr(0, slash);
        // Each prefix of the folder is created in turn; an error here, such as a folder that
        // already exists, is not checked, and a real failure shows up when the file is written.
        for (size_t pos = 1; pos <= dir.size(); ++pos)
            if (pos == dir.size() || dir[pos] == '/')
                mkdir(dir.substr(0, pos).c_str(), 0755);
    }
    const bool ok = platform::writeWholeFile(m_path, bytes);
    if (!ok)
        SPDLOG_ERROR("cannot write the registry store {}. {}", m_path, std::strerror(errno));
    return ok;
}

bool RegistryStore::setValue(const std::string &key, const RegValue &value)
{
    // Each single-change wrapper is one apply, so each one rewrites the whole store file.
    return apply({RegChange{RegChange::SetValue, key, value}});
}

bool RegistryStore::deleteValue(const std::string &key, const std::string &name)
{
    RegValue v;
    v.name = name;
    return apply({RegChange{RegChange::DeleteValue, key, v}});
}

bool RegistryStore::createKey(const std::string &key)
{
    return apply({RegChange{RegChange::CreateKey, key, {}}});
}

bool RegistryStore::deleteKey(const std::string &key)
{
    return apply({RegChange{RegChange::DeleteKey, key, {}}});
}

} // namespace platform
