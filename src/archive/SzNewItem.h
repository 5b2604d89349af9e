#pragma once
// An item to be written into a new archive: answers the library's property questions from a
// few virtual operations.
// Thread affinity: implementations are immutable; the library may read them from its threads.
#include <cstdint>
#include <string>

#include "archive/SzInterfaces.h"
#include "archive/SzPropVariant.h"

namespace sz {

class SzNewItem
{
public:
    virtual bool isDir() const = 0;
    virtual bool isSymLink() const = 0;
    virtual uint64_t size() const = 0;
    virtual std::wstring name() const = 0;
    virtual std::wstring path() const = 0;
    virtual uint32_t attributes() const = 0;
    virtual SzPropVariant itemProperty(PROPID propId) const;
    virtual ~SzNewItem() = default;
    virtual std::wstring inArchivePath() const = 0;
    // S_OK without a stream for a folder.
    virtual HRESULT getStream(ISequentialInStream **stream) const = 0;
    virtual FILETIME creationTime() const = 0;
    virtual FILETIME lastAccessTime() const = 0;
    virtual FILETIME lastWriteTime() const = 0;
    virtual bool hasNewData() const { return true; }
};

} // namespace sz
