#pragma once
// The registry of the Wine prefix: the one the emulators and installers read and write.
//
// Reads parse the prefix's registry files (system.reg for HKEY_LOCAL_MACHINE, user.reg for
// HKEY_CURRENT_USER, userdef.reg for HKEY_USERS\.Default; HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\Software\Classes) in Wine's own text format, as its wineserver last saved
// them; they never start Wine, so they are fit for the program's start-up. Registry links (such
// as CurrentControlSet) are followed. A missing prefix reads as an empty registry.
//
// Writes go through Wine's own tools and are finished when the call returns: regedit /S imports
// the changes, then the wineserver is waited for (wineserver -w), which is when it has saved the
// files the reads parse. Exports run regedit /E and appear at the target only when complete.
//
// Thread affinity: any thread; calls are serialised.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/RegTypes.h"

namespace platform {

class WineRegistry
{
public:
    static WineRegistry &instance();

    bool keyExists(const std::string &key);
    // Names of the sub-keys, sorted ignoring case; empty when the key does not exist.
    std::vector<std::string> subKeyNames(const std::string &key);
    std::optional<RegValue> value(const std::string &key, const std::string &name);
    // The key with its values and every key below it.
    std::optional<RegKey> snapshot(const std::string &key);

    // Applies the changes (as RegistryStore::apply) through regedit. False, with the log and
    // Process::lastError() telling why, when Wine cannot run them.
    bool apply(const std::vector<RegChange> &changes);
    // Imports a .reg file (either regedit format) with regedit /S. False when the file is not
    // a registry file or Wine cannot import it.
    bool importFile(const std::string &path);
    // Exports the key and everything below it with regedit /E (Version 5 format). False, and
    // no file written, when the key does not exist or the export fails.
    bool exportKey(const std::string &key, const std::string &path);

    // The keys of one registry file in Wine's format, as a tree whose root is nameless (its
    // sub-keys are the file's top keys). False when the text is not such a file.
    static bool parseHiveFile(const std::string &bytes, RegKey &root);

private:
    WineRegistry() = default;
    struct Hive;
    struct Located;
    Hive *loadLocked(const std::string &file);
    std::optional<Located> locateLocked(const std::string &key);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Hive>> m_hives;
};

} // namespace platform
