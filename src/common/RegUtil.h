#pragma once
// Registry utilities over the program's registry store: export and import of .reg files
// (in-process and finished when the call returns) and the search of the uninstall entries.
// Static, stateless, any thread.
#include <cstdint>
#include <string>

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
};
