#pragma once
// What the folder extraction needs to finish an extracted item: its path in the archive, its
// attribute word and its three times, read from the open archive.
// Thread affinity: a plain record.
#include <cstdint>
#include <string>

#include "archive/SzPropVariant.h"

namespace sz {

class SzInputArchive;

class SzExtractedItemInfo
{
public:
    void load(const SzInputArchive &archive, uint32_t index);

    const std::wstring &path() const { return m_path; }
    uint32_t attributes() const { return m_attributes; }
    bool hasAttributes() const { return m_hasAttributes; }
    bool hasLastWriteTime() const { return m_lastWriteTime.isFileTime(); }
    bool hasCreationTime() const { return m_creationTime.isFileTime(); }
    bool hasLastAccessTime() const { return m_lastAccessTime.isFileTime(); }
    FILETIME lastWriteTime() const { return m_lastWriteTime.getFileTime(); }
    FILETIME creationTime() const { return m_creationTime.getFileTime(); }
    FILETIME lastAccessTime() const { return m_lastAccessTime.getFileTime(); }

private:
    void loadPath(const SzInputArchive &archive, uint32_t index);
    void loadAttributes(const SzInputArchive &archive, uint32_t index);
    void loadTimes(const SzInputArchive &archive, uint32_t index);

    std::wstring m_path;
    SzPropVariant m_lastWriteTime;
    SzPropVariant m_creationTime;
    SzPropVariant m_lastAccessTime;
    uint32_t m_attributes = 0;
    bool m_hasAttributes = false;
};

} // namespace sz
