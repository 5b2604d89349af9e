#pragma once
// A file or folder on disk to be written into an archive: its in-archive path, attribute
// record and times read at construction, and the stream of its data.
// Thread affinity: immutable after construction; the library may read it from its threads.
#include <cstdint>
#include <filesystem>
#include <string>

#include "archive/SzFileSystem.h"
#include "archive/SzNewItem.h"
#include "archive/SzInterfaces.h"
#include "archive/SzPropVariant.h"

namespace sz {

class SzDiskItem : public SzNewItem
{
public:
    // Raises "Invalid path" for a missing path, "Cannot read file entry" when its entry
    // cannot be read, "Could not retrieve file attributes" when its record cannot be read.
    // keepLinks 1 stores a symbolic link as a link; anything else reads through links.
    SzDiskItem(const std::wstring &diskPath, std::wstring inArchivePath, uint32_t keepLinks);
    // From a folder listing: the entry's cached type, the in-archive path under the prefix.
    SzDiskItem(const std::filesystem::directory_entry &entry, const std::wstring &prefix, uint32_t keepLinks);

    bool isDir() const override;
    bool isSymLink() const override;
    uint64_t size() const override;
    std::wstring name() const override;
    std::wstring path() const override { return m_diskPath; }
    uint32_t attributes() const override { return m_record.attributes; }
    SzPropVariant itemProperty(PROPID propId) const override;
    std::wstring inArchivePath() const override { return m_inArchivePath; }
    HRESULT getStream(ISequentialInStream **stream) const override;
    FILETIME creationTime() const override { return m_record.creationTime; }
    FILETIME lastAccessTime() const override { return m_record.lastAccessTime; }
    FILETIME lastWriteTime() const override { return m_record.lastWriteTime; }

    const std::wstring &diskPath() const { return m_diskPath; }
    std::wstring finalName() const { return name(); }
    // The target text the link stores (not resolved); empty when unreadable.
    std::wstring linkTarget() const;

private:
    bool keepsLinks() const { return m_keepLinks == 1; }

    std::wstring m_diskPath;
    std::string m_osPath;
    std::filesystem::file_type m_linkType = std::filesystem::file_type::none;
    std::filesystem::file_type m_type = std::filesystem::file_type::none;
    uint64_t m_cachedSize = 0;
    FileAttributeRecord m_record;
    std::wstring m_inArchivePath;
    uint32_t m_keepLinks;
};

} // namespace sz
