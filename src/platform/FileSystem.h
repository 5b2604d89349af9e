#pragma once
// File-system primitives beneath FileUtil: whole-file reads, atomic replacement, sorted
// listings, removal that never follows a link, and copies and moves that appear at their
// destination only when complete. Paths are UTF-8 with "/" separators.
// Thread affinity: any thread (concurrent operations on one path are not coordinated).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Names inside a folder ("." and ".." left out), sorted: ASCII letters compared without case,
// ties in byte order. A read error ends the listing silently; nothing for a missing folder.
std::vector<std::string> listDirectoryNames(const std::string &dir);

// Something at the path, links not followed (a broken link exists).
bool entryExists(const std::string &path);
// A folder, links followed.
bool isDirectoryEntry(const std::string &path);
// Size of a regular file, links followed; 0 for anything else and on errors.
uint64_t regularFileSize(const std::string &path);

// The whole file; false when it cannot be opened or read.
bool readWholeFile(const std::string &path, std::string &bytes);

// Both are regular files (links followed) holding the same bytes; false on any error. Reads
// both in pieces, so the files may be of any size.
bool sameFileBytes(const std::string &a, const std::string &b);

// Replaces the file's content. A link is followed (its target is replaced, the link stays).
// A regular or new file is written as a temporary sibling (every write, the fsync and the
// close checked; the old file's owner and permission bits kept) and renamed over the old one,
// so a failure leaves the old file as it was. Anything else that exists (a device such as
// /dev/full, a pipe) is written in place, never replaced. False on any failure.
bool writeWholeFile(const std::string &path, const std::string &bytes);

enum class RemoveResult { Removed, Missing, Failed };

// Receives the text of each error met while removing (one call per error).
using ErrorReport = std::function<void(const std::string &text)>;

// Removes a file, a link (as a link) or a folder tree. Every folder is opened relative to its
// parent with O_NOFOLLOW, so no link is ever entered, at any depth. A pipe, socket or device
// node is left in place (a folder holding one then fails as not empty). Missing: nothing is
// reported. Errors on the way are reported and removal goes on with the other entries.
RemoveResult removeEntry(const std::string &path, const ErrorReport &report);

// Copies a file or folder tree to dst, links followed. The copy is assembled in a hidden
// temporary folder beside dst and moved into place only when complete; with `replace` an
// existing dst is swapped out then (RENAME_EXCHANGE, or moved aside and put back on failure)
// and removed, otherwise an entry appearing at dst fails the copy. Refused: dst equal to or
// inside the source, and with `replace` a dst that contains the source; a link cycle and
// entries other than files and folders fail the copy. Throws std::filesystem::filesystem_error;
// nothing is left behind then.
void copyEntry(const std::string &src, const std::string &dst, bool replace);

// rename(2); across file systems the entry is copied (links kept as links) beside the target,
// renamed into place with rename's rules (a file or an empty folder is replaced), and the
// source removed. Throws std::filesystem::filesystem_error.
void moveEntry(const std::string &from, const std::string &to);

} // namespace platform
