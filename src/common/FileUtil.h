#pragma once
// FileUtil: the one static utility through which every subsystem touches the file
// system. No state; any thread; concurrent operations on one path are not coordinated.
//
// Linux path policy (engineering notes)
// - Paths and texts are wide strings; every call into the operating system gets the path's UTF-8
//   form. Names on disk that are not valid UTF-8 come back with U+FFFD and do not round-trip.
// - Both "/" and "\" are separators in every input path (a "\" is turned into "/" before the
//   operating system sees the path, so a name that contains a backslash cannot be addressed).
// - Results that Windows gives with "\" (listings, getCurrentDir, getAbsolutePath,
//   normalizeSeparators) carry the native "/" here, so that they stay usable as paths; joins
//   use "/" too.
// - Directory listings are sorted by name, ASCII letters compared without case (ties in byte
//   order), so "the first entry" is the same on every run.
// - The path-part functions (getFileName, getBaseName, getExtension, getParentPath) are text
//   operations: their part comes back exactly as found in the input. A leading drive name
//   ("D:") or two separators and a server name ("\\server") count as a root name, never part
//   of a file name, so paths written on Windows still split right. A ":" is an ordinary
//   character of a file name here (no stream suffixes), so getExtension does not cut at it.
//
// Messages: copy, createDirs, remove, clearDir and rename print one line (message, value, line
// end) as UTF-8 on the standard output or error stream, as said at each function. getCurrentDir,
// getAbsolutePath and getTempDir may raise std::filesystem::filesystem_error; nothing else
// raises.
#include <cstdint>
#include <string>
#include <vector>

class FileUtil
{
public:
    FileUtil() = delete;

    // Whole file, each byte widened to the character of the same value (no decoding, no BOM
    // handling, no line-end translation: Linux text mode is binary). Empty when the file cannot
    // be opened or read.
    static std::wstring readFile(const std::wstring &path);
    // Stores each character as the byte of the same value, replacing the file's content. The
    // bytes go into a temporary sibling (every write, the fsync and the close checked) that is
    // then renamed over the file, so a failed write leaves the old file as it was. A link is
    // followed (its target is replaced); a path naming something other than a regular file
    // (/dev/full, a pipe) is written in place. False on any failure, and for a text with a
    // character above U+00FF (nothing is written then).
    static bool writeFile(const std::wstring &content, const std::wstring &path);

    // Raise std::filesystem::filesystem_error on failure. Results use "/".
    static std::wstring getCurrentDir();
    static std::wstring getAbsolutePath(const std::wstring &path);

    // Copies a file or a directory tree, links followed. Prints "the source file or directory
    // does not exist: " (error stream), "dst path is exists: " (output stream, nothing touched
    // without overwrite) or "an error occurred while copying a file or directory: " (output
    // stream). The copy is built in a temporary sibling of the destination and moved into
    // place only when complete; with overwrite the old destination is replaced then (never
    // removed before), so a failed copy leaves the destination as it was and no partial copy
    // behind. Refused: a destination equal to or inside the source, and, with overwrite, a
    // destination that contains the source.
    static bool copy(const std::wstring &source, const std::wstring &destination, bool overwrite);

    // Both are regular files (links followed) with the same bytes; false on errors.
    static bool sameContent(const std::wstring &a, const std::wstring &b);

    // Anything at the path, links not followed (a broken link exists). False on errors.
    static bool exists(const std::wstring &path);
    // True when something exists already or the directory was created with its parents; an
    // empty path gives false silently; otherwise prints "Error creating directories: " + path.
    static bool createDirs(const std::wstring &path);
    // Removes a file, a link (never what it points to, at any depth) or a directory tree.
    // Missing path: false, silent. A pipe, socket or device node is left in place (true at the
    // top; a directory holding one is then not empty). Errors print "Exception caught: " +
    // text (error stream) and give false; what was removed stays removed.
    static bool remove(const std::wstring &path);
    // Whether remove would take the whole of it, asked before removing anything (a forecast:
    // the tree may change afterwards). Empty when it would (also for a missing path); otherwise
    // the first entry that would stay and why (an immutable file, a folder that cannot be
    // written, a mount point, a pipe or device node). Silent.
    static std::string removalBlocker(const std::wstring &path);
    // Removes every entry inside the directory, keeps the directory; stops at the first entry
    // that cannot be removed, printing "Failed to delete file: " + entry. True for a missing
    // or empty directory.
    static bool clearDir(const std::wstring &directory);

    // Entries directly inside the directory ("." and ".." never), each as the directory text
    // as given joined with the name by "/" (none added when the text ends in a separator),
    // sorted as said above. A read error ends the listing silently.
    static std::vector<std::wstring> listEntries(const std::wstring &directory);
    // Entries that are not directories (links followed: a broken link is listed), normalised.
    static std::vector<std::wstring> listFiles(const std::wstring &directory);
    // Entries that are directories (links to directories included), normalised.
    static std::vector<std::wstring> listDirs(const std::wstring &directory);
    // The names of the entries directly inside the directory, as they are on the disk (a "\"
    // is part of a name here), sorted as said above; empty on a read error.
    static std::vector<std::wstring> listNames(const std::wstring &directory);
    // Renames the entry `name` of the directory to `newName`, both taken literally (a "\" in
    // them is a character of the name), never over an existing entry. False when it was not
    // renamed.
    static bool renameInFolder(const std::wstring &directory, const std::wstring &name, const std::wstring &newName);
    // A directory, links followed; false on any error.
    static bool isDirectory(const std::wstring &path);
    // The last part of the path names a temporary entry that copy and writeFile make beside
    // their target while they work (".tenrik-tmp-..."): never a user's file.
    static bool isOwnTemporary(const std::wstring &path);
    // Removes such an entry left behind by a copy or write whose process was ended: not one at
    // work now (in any process), nor one made in the last minute. True when it was removed.
    static bool removeLeftoverTemporary(const std::wstring &path);
    // Both paths exist and reach the same file or directory (links followed); false on errors.
    static bool sameFile(const std::wstring &a, const std::wstring &b);

    // INI values in section "Set" (readIniString takes the section), over the private-profile
    // layer (src/platform/PrivateProfile.h). A value comes back with at most 259 characters.
    static void writeIniInt(const std::wstring &key, int32_t value, const std::wstring &iniPath);
    static std::wstring readIniString(const std::wstring &section, const std::wstring &key,
                                      const std::wstring &defaultValue, const std::wstring &iniPath);
    // Decimal, leading white space and a sign accepted, stops at the first non-digit ("12abc"
    // gives 12); no digits at the start or a number outside 32 bits gives the default.
    static int32_t readIniInt(const std::wstring &key, int32_t defaultValue,
                              const std::wstring &iniPath);

    // Path parts: see the policy above.
    static std::wstring getExtension(const std::wstring &path);
    static std::wstring getFileName(const std::wstring &path);
    static std::wstring getBaseName(const std::wstring &path);
    static std::wstring getParentPath(const std::wstring &path);

    // The temporary folder ($TMPDIR, else /tmp) without trailing separators; raises when it
    // is not a directory.
    static std::wstring getTempDir();
    // Size in bytes of a regular file, links followed; 0 otherwise and on any error.
    static uint64_t getFileSize(const std::wstring &path);
    // Moves or renames (rename(2): replaces an existing file or empty directory). Across file
    // systems the entry is copied (links kept as links) into a temporary sibling of the target,
    // moved into place, then the source is removed. Prints "error renaming file/directory: " +
    // text on failure.
    static bool rename(const std::wstring &from, const std::wstring &to);
    // Every "\" turned into the native separator "/".
    static std::wstring normalizeSeparators(std::wstring path);
    // The path as a folder's text: separators normalised and trailing ones removed ("/" stays).
    static std::wstring normalizedFolder(const std::wstring &path);
};
