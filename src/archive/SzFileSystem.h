#pragma once
// Disk paths turned into in-archive paths, and the attribute record of a file on disk.
// In-archive paths use "/" between components; "/" and "\" both separate disk components.
// Thread affinity: pure functions and plain file-system queries, any thread.
#include <cstdint>
#include <string>

#include "archive/SzTypes.h"

namespace sz {

struct FileAttributeRecord
{
    uint32_t attributes = 0;
    FILETIME creationTime{};
    FILETIME lastAccessTime{};
    FILETIME lastWriteTime{};
    uint32_t fileSizeHigh = 0;
    uint32_t fileSizeLow = 0;
};

// The path under which a disk file is stored: relative paths without "." or ".." components
// keep their folders; absolute ones and those with dot components keep their last component
// only. With a prefix, the prefix joined with the last component. Never absolute, never "..".
std::wstring makeInArchivePath(const std::wstring &diskPath, const std::wstring &prefix = {});
// The whole disk path as an in-archive path, for handlers that retain folders: its root
// dropped, "." and ".." resolved lexically (".." above the start dropped), "/" between.
std::wstring makeRetainedInArchivePath(const std::wstring &diskPath);
// Any component is "." or "..".
bool containsDotComponents(const std::wstring &path);

// False for an empty path or when the path cannot be read (errno set). A link's own record
// unless followLinks is set.
bool readFileAttributes(const std::wstring &path, FileAttributeRecord &record, bool followLinks = false);
// Permission part of the attribute word; false for an empty path or on failure.
bool writeFileAttributes(const std::wstring &path, uint32_t attributes);
// Access and write times (creation time cannot be set here and is ignored; 0 leaves a time
// unchanged). False for an empty or missing path or when the times could not be set.
bool writeFileTimes(const std::wstring &path, FILETIME creationTime, FILETIME lastAccessTime, FILETIME lastWriteTime);

} // namespace sz
