#pragma once
// The records of our registry: a value (name, Windows type, data bytes as Windows stores them:
// strings in UTF-16LE with their final NUL), a key tree, and one change to the store.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

// View flags of the access mask: the 64-bit (native) and the 32-bit (WOW6432Node) view.
constexpr uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t KEY_WOW64_32KEY = 0x0200;

// Windows allows keys at most 512 levels deep; deeper ones come only from damaged or crafted
// files, and refusing them keeps every walk over the tree short.
constexpr size_t kMaxKeyDepth = 512;

struct RegValue
{
    std::string name; // UTF-8; empty is the key's default value ("@")
    uint32_t type = REG_SZ;
    std::vector<uint8_t> data;

    static RegValue string(const std::string &name, const std::wstring &text, uint32_t type = REG_SZ);
    static RegValue dword(const std::string &name, uint32_t number);
    // The text of a string value (up to its first NUL); empty for other types.
    std::wstring text() const;
    friend bool operator==(const RegValue &, const RegValue &) = default;
};

struct RegKey
{
    std::string name; // this key's own name (a root's full name for a root)
    std::vector<RegValue> values; // in the order they were first written
    std::vector<RegKey> subKeys;  // sorted by name, ignoring case
};

struct RegChange
{
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    std::string key; // full path, e.g. HKEY_CURRENT_USER\Software\X
    RegValue value;  // SetValue: the value; DeleteValue: its name
};

// The RegKey copy of a tree of nodes (each with `name`, `values` and `children`, a map of owning
// pointers), built with a list of its own instead of recursion, so no depth of the data can
// exhaust the stack.
template <class Node>
RegKey regKeyOf(const Node &top)
{
    RegKey out{top.name, top.values, {}};
    std::vector<std::pair<const Node *, RegKey *>> pending{{&top, &out}};
    while (!pending.empty()) {
        auto [node, key] = pending.back();
        pending.pop_back();
        key->subKeys.reserve(node->children.size());
        for (const auto &entry : node->children)
            key->subKeys.push_back(RegKey{entry.second->name, entry.second->values, {}});
        size_t i = 0;
        for (const auto &entry : node->children)
            pending.emplace_back(entry.second.get(), &key->subKeys[i++]);
    }
    return out;
}

// UTF-16LE bytes of a text, with or without a final NUL, and back.
std::vector<uint8_t> utf16leBytes(const std::wstring &text, bool terminate);
std::wstring fromUtf16le(const uint8_t *data, size_t size);

} // namespace platform
