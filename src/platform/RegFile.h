#pragma once
// Registry files in regedit's text formats: "Windows Registry Editor Version 5.00" (UTF-16LE
// with a byte-order mark) and "REGEDIT4" (8-bit text, taken as UTF-8). Reads keys, "[-key]"
// deletions, "@" default values, strings with \\ and \" escapes, dword:, hex:, hex(N): with
// continuation lines, and "-" value deletions; writes the same way regedit exports.
// Import and export are synchronous: the store has changed, or the file is complete, when the
// call returns. Any thread.
#include <string>
#include <vector>

#include "platform/RegFileReader.h"
#include "platform/RegTypes.h"

namespace platform {

class RegFile
{
public:
    RegFile() = delete;

    enum class Format { Version5, Regedit4 };

    // The changes a .reg text asks for, in file order. False (and no changes) when the text has
    // neither header. Lines that cannot be read are skipped, as regedit does; so are keys
    // deeper than kMaxKeyDepth levels, whose number goes to `tooDeep` when it is given.
    // Reading::Store reads the store's own file (RegFileReader.h).
    static bool parse(const std::string &bytes, std::vector<RegChange> &changes,
                      size_t *tooDeep = nullptr,
                      RegFileReader::Reading reading = RegFileReader::Reading::Regedit);
    // The .reg bytes for keys (each with its full path as name) and everything below them.
    static std::string serialize(const std::vector<RegKey> &keys, Format format);
    // The .reg bytes (Version 5) that make regedit apply the changes in order: "[key]" for a
    // created key, "[-key]" for a deleted one, "name"=- for a deleted value.
    static std::string serializeChanges(const std::vector<RegChange> &changes);

    // Whether .reg text can hold the change as it stands: key paths and value names in UTF-8
    // without NUL, and key paths without CR or LF (a key line has no escapes).
    static bool carries(const RegChange &change);

    // Applies a .reg file to the registry store. False, and nothing applied, when it cannot be
    // read or parsed, holds a key deeper than kMaxKeyDepth levels, or the store cannot be written.
    static bool importFile(const std::string &path);
    // Writes the key and everything below it to a .reg file (replacing it). False, and no file
    // written, when the key does not exist or the file cannot be written.
    static bool exportKey(const std::string &key, const std::string &path,
                          Format format = Format::Version5);
};

} // namespace platform
