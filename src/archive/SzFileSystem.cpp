/*
 * Splits disk paths into components and rebuilds them lexically, without touching the disk, as
 * in-archive paths joined by "/". Also moves attribute records and file times between the platform
 * layer's 64-bit values and the split FILETIME form. Both path builders go through
 * splitComponents, which already discards empty components, so repeated or trailing separators
 * never yield empty names.
 */
#include "archive/SzFileSystem.h"

#include <vector>

#include "common/StrUtil.h"
#include "platform/FileAttributes.h"

namespace sz {

namespace {

bool isSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Example: "/a//b/" gives {"a","b"}, and an empty or separator-only path gives no components.
std::vector<std::wstring> splitComponents(const std::wstring &path)
{
    std::vector<std::wstring> parts;
    std::wstring current;
    for (wchar_t c : path) {
        if (isSeparator(c)) {
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

// A path is absolute with a leading separator, or with a drive letter, colon and separator as in
// "C:\x"; "C:x" and "1:/x" count as relative.
bool isAbsolute(const std::wstring &path)
{
    if (!path.empty() && isSeparator(path[0]))
        return true;
    return path.size() >= 3 && path[1] == L':' && isSeparator(path[2]) &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// The low 32 bits go in the first field and the high bits in the second, so 0x100000002 gives low
// 2 and high 1; fromFileTime reverses it.
FILETIME toFileTime(uint64_t value)
{
    return FILETIME{static_cast<uint32_t>(value & 0xFFFFFFFFU), static_cast<uint32_t>(value >> 32)};
}

uint64_t fromFileTime(FILETIME time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

bool containsDotComponents(const std::wstring &path)
{
    for (const std::wstring &part : splitComponents(path)) {
        if (part == L"." || part == L"..")
            return true;
    }
    return false;
}

std::wstring makeInArchivePath(const std::wstring &diskPath, const std::wstring &prefix)
{
    const bool absolute = isAbsolute(diskPath);
    // Lexical normal form: "." dropped, a component followed by ".." dropped with it.
    std::vector<std::wstring> normal;
    for (std::wstring &part : splitComponents(diskPath)) {
        if (part == L".")
            continue;
        // A ".." cancels the previous name. With nothing to cancel it is kept on a relative path,
        // so "../.." stays {"..",".."}, and dropped on an absolute one, so "/../a" gives {"a"}.
        if (part == L"..") {
            if (!normal.empty() && normal.back() != L"..")
                normal.pop_back();
            else if (!absolute)
                normal.push_back(part);
            continue;
        }
        normal.push_back(std::move(part));
    }
    // A drive ("D:") is no name of its own.
    if (absolute && !normal.empty() && normal.size() == 1 && diskPath.size() >= 2 && diskPath[1] == L':' &&
        normal.front().size() == 2)
        normal.clear();
    // When nothing is left, or only ".." climbing above the start, the name is empty: "a/.." and
    // "../x/.." both give "".
    if (normal.empty() || normal.back() == L"..")
        return {};
    const std::wstring &last = normal.back();
    // Example: prefix "docs" with "a/b.txt" gives "docs/b.txt", and "docs/" gives the same without
    // a doubled separator.
    if (!prefix.empty())
        return isSeparator(prefix.back()) ? prefix + last : prefix + L"/" + last;
    // This tests the original path, so "a/./b" keeps only "b" even though normalising removed the
    // dot.
    if (absolute || containsDotComponents(diskPath))
        return last;
    std::wstring joined;
    for (const std::wstring &part : normal) {
        if (!joined.empty())
            joined += L'/';
        joined += part;
    }
    return joined;
}

std::wstring makeRetainedInArchivePath(const std::wstring &diskPath)
{
    std::vector<std::wstring> parts = splitComponents(diskPath);
    // A drive component is dropped, so "C:\a\b" gives "a/b", while "C:x" stays one component named
    // "C:x".
    if (diskPath.size() >= 2 && diskPath[1] == L':' && !parts.empty() && parts.front().size() == 2)
        parts.erase(parts.begin());
    std::vector<std::wstring> normal;
    for (std::wstring &part : parts) {
        if (part == L".")
            continue;
        // Here a ".." above the start is simply discarded, so "a/../../b" gives "b".
        if (part == L"..") {
            if (!normal.empty())
                normal.pop_back();
            continue;
        }
        normal.push_back(std::move(part));
    }
    std::wstring joined;
    for (const std::wstring &part : normal) {
        if (!joined.empty())
            joined += L'/';
        joined += part;
    }
    return joined;
}

bool readFileAttributes(const std::wstring &path, FileAttributeRecord &record, bool followLinks)
{
    if (path.empty())
        return false;
    platform::FileAttributeData data;
    // The path goes to the platform layer as UTF-8; on failure the record is left as it was.
    if (!platform::readFileAttributes(StrUtil::wideToUtf8(path), followLinks, data))
        return false;
    record.attributes = data.attributes;
    record.creationTime = toFileTime(data.creationTime);
    record.lastAccessTime = toFileTime(data.lastAccessTime);
    record.lastWriteTime = toFileTime(data.lastWriteTime);
    // Example: a size of 0x140000000 bytes stores high 1 and low 0x40000000.
    record.fileSizeHigh = static_cast<uint32_t>(data.size >> 32);
    record.fileSizeLow = static_cast<uint32_t>(data.size & 0xFFFFFFFFU);
    return true;
}

bool writeFileAttributes(const std::wstring &path, uint32_t attributes)
{
    if (path.empty())
        return false;
    return platform::applyFileAttributes(StrUtil::wideToUtf8(path), attributes);
}

bool writeFileTimes(const std::wstring &path, FILETIME, FILETIME lastAccessTime, FILETIME lastWriteTime)
{
    if (path.empty())
        return false;
    const std::string file = StrUtil::wideToUtf8(path);
    // The existing record is read without following links, so a missing path fails before any time
    // is set.
    platform::FileAttributeData existing;
    if (!platform::readFileAttributes(file, false, existing))
        return false;
    const uint64_t access = fromFileTime(lastAccessTime);
    const uint64_t write = fromFileTime(lastWriteTime);
    if (access == 0 && write == 0)
        return true;
    // A zero time is passed as null, so setting only the write time leaves the access time alone.
    return platform::setFileTimes(file, access ? &access : nullptr, write ? &write : nullptr);
}

} // namespace sz
