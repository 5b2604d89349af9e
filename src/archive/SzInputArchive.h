#pragma once
// An archive opened for reading through the 7-Zip library: item count and properties, testing,
// extraction into a folder, and iteration over its items. Open from construction to destruction.
// Thread affinity: one thread at a time (the library may call our callbacks from its threads).
#include <cstdint>
#include <string>
#include <vector>

#include "archive/ComPtr.h"
#include "archive/SzArchiveItem.h"
#include "archive/SzFormat.h"
#include "archive/SzInterfaces.h"
#include "archive/SzPropVariant.h"

namespace sz {

class ArchiveExtractCallback;
class SzAbstractArchiveHandler;

class SzInputArchive
{
public:
    // Opens the archive at the path in the handler's format; raises SzException on failure.
    SzInputArchive(const SzAbstractArchiveHandler &handler, const std::wstring &path);
    virtual ~SzInputArchive();
    SzInputArchive(const SzInputArchive &) = delete;
    SzInputArchive &operator=(const SzInputArchive &) = delete;

    uint32_t itemsCount() const;
    SzPropVariant itemProperty(uint32_t index, PROPID propId) const;
    bool isItemFolder(uint32_t index) const;

    // An empty list means every item. Raises the callback's stored error when there is one.
    void extract(const std::vector<uint32_t> &indices, ArchiveExtractCallback &callback, bool test) const;
    void extractTo(const std::wstring &folder) const;
    void test() const;

    SzArchiveItem begin() const;
    SzArchiveItem end() const;
    SzArchiveItem find(const std::wstring &path) const;

    const SzAbstractArchiveHandler &handler() const { return m_handler; }
    const std::wstring &archivePath() const { return m_path; }
    SzInFormat format() const { return m_format; }
    HRESULT close() const;
    // The library's writing interface on this archive object (updating an archive).
    ComPtr<IOutArchive> outArchive() const;

protected:
    // For handlers that are still being constructed and cannot answer format() yet.
    SzInputArchive(const SzAbstractArchiveHandler &handler, SzInFormat format, const std::wstring &path);

private:
    void open();

    ComPtr<IInArchive> m_archive;
    SzInFormat m_format;
    const SzAbstractArchiveHandler &m_handler;
    std::wstring m_path;
};

} // namespace sz
