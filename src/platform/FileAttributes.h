#pragma once
// File times and the archive attribute word on Linux. The word is the Windows attribute set;
// with bit 0x8000 its high 16 bits hold a POSIX mode. Paths are UTF-8; links are never followed.
// Thread affinity: any thread.
#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kAttributeReparsePoint = 0x400;
constexpr uint32_t kAttributeUnixExtension = 0x8000;

// Sets the access and modification times (FILETIME values: 100 ns since 1601-01-01 UTC); a
// null pointer leaves that time unchanged. False when nothing could be set.
bool setFileTimes(const std::string &path, const uint64_t *accessTime, const uint64_t *writeTime);

// Applies the permission part of an attribute word to a regular file or folder (anything else
// is left alone): the POSIX permission bits without set-user-id, set-group-id and sticky, less
// the process's umask; without a POSIX mode a read-only file loses its write bits. Folders
// always keep the owner's rwx so they can be filled and removed again. False on failure.
bool applyFileAttributes(const std::string &path, uint32_t attributes);

// The process's file-mode creation mask, read without changing it.
unsigned processUmask();

// What an archive stores about a file: the attribute word (Windows bits with the POSIX mode in
// the high half), the FILETIMEs and the size. Links are followed only when asked; creation
// time is the birth time where the file system keeps one, else 0.
struct FileAttributeData
{
    uint32_t attributes = 0;
    uint64_t creationTime = 0;
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t size = 0;
};

// False with errno set when the path cannot be read.
bool readFileAttributes(const std::string &path, bool followLinks, FileAttributeData &data);

// Raises the soft limit of open files to at least the count (bounded by the hard limit).
void raiseOpenFileLimit(unsigned count);

} // namespace platform
