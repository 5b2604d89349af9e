#pragma once
// Our registry: the keys the program and the emulators use (uninstall entries, the Run key,
// emulator settings), with the hives HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT,
// HKEY_USERS and HKEY_CURRENT_CONFIG, kept in one .reg text file in the application folder.
// Names of keys and values ignore case. Every change is written to the file before the call
// returns. One process-wide store; any thread (calls are serialised).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/RegTypes.h"

namespace platform {

class RegistryStore
{
public:
    static RegistryStore &instance();

    // The store file; by default "registry.reg" in the Tenrik data folder. Setting it drops what
    // is in memory and reads the new file on next use (tests point it at a folder of their own).
    void setFilePath(const std::string &path);
    std::string filePath();
    static std::string defaultFilePath();

    // The full form of a key path ("HKCU\Software\x" gives "HKEY_CURRENT_USER\Software\x",
    // separators '\', no empty parts); empty when the root is not a known hive.
    static std::string canonical(const std::string &key);
    // The key as seen through a view: with KEY_WOW64_32KEY, HKEY_LOCAL_MACHINE\Software\X is
    // HKEY_LOCAL_MACHINE\Software\WOW6432Node\X; otherwise the key itself.
    static std::string viewPath(const std::string &key, uint32_t viewFlags);

    bool keyExists(const std::string &key);
    // Names of the sub-keys, sorted ignoring case; empty when the key does not exist.
    std::vector<std::string> subKeyNames(const std::string &key);
    std::optional<RegValue> value(const std::string &key, const std::string &name);
    // The key with its values and every key below it.
    std::optional<RegKey> snapshot(const std::string &key);
    // Every hive with everything in it.
    std::vector<RegKey> hives();

    // Applies the changes in order (setting a value creates its key; deleting a key removes
    // everything below it; changes under an unknown hive are skipped) and writes the file once.
    // All or nothing: false, with memory and file as they were, when the file cannot be written
    // or a change names a key deeper than kMaxKeyDepth levels or one the file cannot hold
    // (RegFile::carries).
    bool apply(const std::vector<RegChange> &changes);
    bool setValue(const std::string &key, const RegValue &value);
    bool deleteValue(const std::string &key, const std::string &name);
    bool createKey(const std::string &key);
    bool deleteKey(const std::string &key);

private:
    RegistryStore();
    ~RegistryStore();
    struct Node;
    void loadLocked();
    Node *findLocked(const std::string &key);
    static RegKey copyOf(const Node &n);
    static std::unique_ptr<Node> cloneOf(const Node &n);
    static bool applyTo(Node &root, const RegChange &change);
    bool saveLocked(const Node &root);

    std::mutex m_mutex;
    std::string m_path;
    bool m_loaded = false;
    std::unique_ptr<Node> m_root;
};

} // namespace platform
