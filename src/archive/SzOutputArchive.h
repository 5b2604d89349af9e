#pragma once
// One archive being written: the new items, an existing archive of the same name opened for
// updating when the settings allow it, the library's writing call, and the swap of a rewritten
// archive through a temporary file.
// Thread affinity: built and written on one thread; the library reads items and streams from
// its own threads through the update callback, which the lock here serialises.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "archive/ComPtr.h"
#include "archive/SzDiskItem.h"
#include "archive/SzException.h"
#include "archive/SzInputArchive.h"

namespace sz {

class ArchiveUpdateCallback;
class SzFileCompressor;

class SzOutputArchive
{
public:
    // Opens an existing archive at the path for updating; raises "Cannot update the existing
    // archive" when the update mode or the format does not allow it.
    SzOutputArchive(const SzFileCompressor &compressor, const std::wstring &outArchive);
    virtual ~SzOutputArchive();
    SzOutputArchive(const SzOutputArchive &) = delete;
    SzOutputArchive &operator=(const SzOutputArchive &) = delete;

    // Files are added in order. A folder is skipped, or with recursive set stored itself (when
    // it has an in-archive path) followed by every file below it.
    void addItems(const std::vector<std::wstring> &paths, bool recursive = false);
    void compressTo(const std::wstring &outArchive);

    const SzFileCompressor &compressor() const { return m_compressor; }
    uint32_t itemsCount() const;
    int32_t itemInputIndex(uint32_t index) const;
    SzPropVariant outputItemProperty(uint32_t index, PROPID propId) const;
    HRESULT outputItemStream(uint32_t index, ISequentialInStream **stream);
    virtual bool hasNewData(uint32_t index) const;
    virtual bool hasNewProperties(uint32_t index) const { return hasNewData(index); }
    const std::vector<std::unique_ptr<SzNewItem>> &newItems() const { return m_newItems; }

protected:
    virtual SzPropVariant itemProperty(uint32_t index, PROPID propId) const;
    virtual HRESULT itemStream(uint32_t index, ISequentialInStream **stream);

private:
    uint32_t mapIndex(uint32_t index) const;
    void write(const std::wstring &outArchive, ArchiveUpdateCallback &callback);
    std::vector<FileError> takeFailedFiles();

    const SzFileCompressor &m_compressor;
    std::unique_ptr<SzInputArchive> m_inputArchive;
    uint32_t m_inputItemsCount = 0;
    std::vector<std::unique_ptr<SzNewItem>> m_newItems;
    std::set<uint32_t> m_replacedIndices;
    std::vector<FileError> m_failedFiles;
    std::vector<uint32_t> m_indexMap;
    mutable std::mutex m_mutex;
};

} // namespace sz
