#pragma once
// One item of an open archive as the archive reports it; also the iterator over the items.
// Thread affinity: as its archive.
#include <cstdint>
#include <string>

#include "archive/SzPropVariant.h"

namespace sz {

class SzInputArchive;

class SzArchiveItem
{
public:
    SzArchiveItem(uint32_t index, const SzInputArchive *archive) : m_index(index), m_archive(archive) {}
    virtual ~SzArchiveItem() = default;

    virtual bool isDir() const;
    virtual bool isSymLink() const;
    virtual uint64_t size() const;
    virtual std::wstring name() const;
    virtual std::wstring path() const;
    virtual uint32_t attributes() const;
    virtual SzPropVariant itemProperty(PROPID propId) const;

    uint32_t index() const { return m_index; }
    bool operator==(const SzArchiveItem &other) const { return m_index == other.m_index; }
    bool operator!=(const SzArchiveItem &other) const { return m_index != other.m_index; }
    SzArchiveItem &operator++()
    {
        ++m_index;
        return *this;
    }
    const SzArchiveItem &operator*() const { return *this; }

private:
    uint32_t m_index;
    const SzInputArchive *m_archive;
};

} // namespace sz
