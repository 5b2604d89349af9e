#pragma once
// Registry utilities over the registry Windows programs see: the Wine prefix's registry when
// Wine is installed (the emulators and installers read and write that one), else the program's
// own file-backed store. Export and import of .reg files (finished when the call returns), the
// search of the uninstall entries, and plain key and value access.
// Static, stateless, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/RegTypes.h"

class RegUtil
{
public:
    RegUtil() = delete;

    // File paths may use backslashes or "/" as separators, as for the file utilities.
    // Writes the key and everything below it to the file in regedit's export format
    // ("Windows Registry Editor Version 5.00", UTF-16LE). False, and no file, when the key does
    // not exist or the file cannot be written.
    static bool exportKey(std::string key, std::string file);
    // Applies a .reg file (either regedit format) to the registry; false when it cannot be read.
    static bool importFile(const std::string &file);
    // Whether the DisplayName of an entry of the uninstall key of HKEY_LOCAL_MACHINE (in the
    // view the flag selects: 0x200 32-bit, 0x100 64-bit) matches the whole ECMAScript pattern, case-sensitively. An invalid pattern answers false.
    static bool isSoftwareInstalled(const std::string &pattern, uint32_t viewFlag);

    // Reads (never start Wine). Keys are full paths ("HKEY_LOCAL_MACHINE\Software\X" or
    // "HKLM\..."), names ignore case.
    static bool keyExists(const std::string &key);
    static std::vector<std::string> subKeyNames(const std::string &key);
    static std::optional<platform::RegValue> value(const std::string &key, const std::string &name);
    // Applies the changes in order; false when they could not be written.
    static bool apply(const std::vector<platform::RegChange> &changes);
    static bool setValue(const std::string &key, const platform::RegValue &value);
};
