/*
 * Opens an archive through a library-created IInArchive and wraps its calls so that a failing
 * HRESULT becomes an SzException. The constructor opens at once and the destructor closes, so the
 * other methods rely on m_archive being set. Extraction goes through a caller's
 * ArchiveExtractCallback; extractTo and test supply a file callback and an in-memory one.
 * SzArchiveItem walks indices from 0 up to the item count and reads properties back through this
 * object.
 */
#include "archive/SzInputArchive.h"

#include <map>
#include <memory>

#include "archive/ArchiveOpenCallback.h"
#include "archive/BufferExtractCallback.h"
#include "archive/FileExtractCallback.h"
#include "archive/InStreams.h"
#include "archive/SzAbstractArchiveHandler.h"
#include "archive/SzArchiveItem.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "archive/SzLibrary.h"
#include "archive/SzPathUtil.h"
#include "archive/SzPropVariant.h"
#include "platform/SystemInfo.h"

namespace sz {

namespace {

// A path ending in ".001" is read as the first of numbered volumes through MultiVolumeInStream,
// unless the split format was chosen. For example, "data.7z.001" in 7z format uses the
// multi-volume stream, while "data.001" under Split uses a plain file stream.
bool isFirstVolume(const SzInFormat &format, const std::wstring &path)
{
    return format != format::Split && path::extension(path) == L".001";
}

// Decoding threads: one per processor this process may use. The library's own default counts
// every processor of the machine, so a process narrowed to a few (a container, taskset) ran
// a thread and an output buffer for each processor it could not use (close to 30 MiB each on
// a large 7z archive) and took longer. Formats without the property decode as before.
SZ_LIBRARY_CALL void setDecodingThreads(IInArchive &archive)
{
    void *object = nullptr;
    // Handlers without ISetProperties are left with their own thread setting.
    if (archive.QueryInterface(IID_ISetProperties, &object) != S_OK || !object)
        return;
    const ComPtr<ISetProperties> setter = ComPtr<ISetProperties>::attach(static_cast<ISetProperties *>(object));
    const wchar_t *names[] = {L"mt"};
    const SzPropVariant values[] = {SzPropVariant(static_cast<uint32_t>(platform::SystemInfo::usableProcessors()))};
    // A handler that takes no such property keeps its own choice.
    (void)setter->SetProperties(names, values, 1);
}

} // namespace

SzInputArchive::SzInputArchive(const SzAbstractArchiveHandler &handler, const std::wstring &path)
    : m_format(handler.format()), m_handler(handler), m_path(path)
{
    // Opening runs in the constructor. If it throws, the destructor does not run, which is why
    // open closes and releases the archive itself before raising.
    open();
}

SzInputArchive::SzInputArchive(const SzAbstractArchiveHandler &handler, SzInFormat format, const std::wstring &path)
    : m_format(format), m_handler(handler), m_path(path)
{
    open();
}

SZ_LIBRARY_CALL void SzInputArchive::open()
{
    ComPtr<IInStream> stream;
    if (isFirstVolume(m_format, m_path))
        stream = ComPtr<IInStream>(new MultiVolumeInStream(m_path));
    else
        stream = ComPtr<IInStream>(new ArchiveFileInStream(m_path));

    m_archive = m_handler.library().createInArchive(m_format);
    // The thread count is set on the freshly created object before Open.
    setDecodingThreads(*m_archive);
    ComPtr<ArchiveOpenCallback> callback(new ArchiveOpenCallback(m_handler, m_path));
    const HRESULT result = m_archive->Open(stream.get(), nullptr, callback.get());
    // If the open callback was asked for a password, the failure is reported as a wrong password
    // instead of the library's own code.
    if (result != S_OK) {
        const std::error_code code =
            callback->passwordWasAsked() ? operationErrorCode(kWrongPasswordGuess) : hresultErrorCode(result);
        callback.reset();
        m_archive->Close();
        m_archive.reset();
        throw SzException("Could not open the archive", code, m_path);
    }
}

SZ_LIBRARY_CALL SzInputArchive::~SzInputArchive()
{
    if (m_archive)
        m_archive->Close();
}

SZ_LIBRARY_CALL uint32_t SzInputArchive::itemsCount() const
{
    uint32_t count = 0;
    const HRESULT result = m_archive->GetNumberOfItems(&count);
    if (result != S_OK)
        throw SzException("Could not retrieve the number of items in the archive", hresultErrorCode(result));
    return count;
}

SZ_LIBRARY_CALL SzPropVariant SzInputArchive::itemProperty(uint32_t index, PROPID propId) const
{
    SzPropVariant value;
    const HRESULT result = m_archive->GetProperty(index, propId, &value);
    if (result != S_OK)
        throw SzException("Could not retrieve property for item at the index " + std::to_string(index),
                          hresultErrorCode(result));
    // Some single-item formats store no name, so the item is named after the archive. For example,
    // "backup.gz.001" has its four-character ".001" cut to "backup.gz" before path::stem; an
    // archive without a path gets "[Content]".
    if (propId == kpidPath && value.isEmpty() && itemsCount() == 1) {
        if (m_path.empty())
            return SzPropVariant(L"[Content]");
        std::wstring name = m_path;
        if (isFirstVolume(m_format, name))
            name.resize(name.size() - 4);
        return SzPropVariant(path::stem(name));
    }
    return value;
}

bool SzInputArchive::isItemFolder(uint32_t index) const
{
    const SzPropVariant value = itemProperty(index, kpidIsDir);
    // Returns false both for a missing property and for a non-boolean one.
    return !value.isEmpty() && value.isBool() && value.getBool();
}

SZ_LIBRARY_CALL void SzInputArchive::extract(const std::vector<uint32_t> &indices, ArchiveExtractCallback &callback, bool test) const
{
    // A null list with count 0xFFFFFFFF asks the library for every item; a non-empty list is
    // passed as a pointer into the vector.
    const uint32_t *list = indices.empty() ? nullptr : indices.data();
    const uint32_t count = indices.empty() ? 0xFFFFFFFFU : static_cast<uint32_t>(indices.size());
    const HRESULT result = m_archive->Extract(list, count, test ? 1 : 0, &callback);
    if (result == S_OK)
        return;
    // An error the callback recorded wins over the generic HRESULT.
    if (auto stored = callback.storedError())
        throw *stored;
    throw SzException("Could not extract the archive", hresultErrorCode(result), callback.failedFiles());
}

void SzInputArchive::extractTo(const std::wstring &folder) const
{
    ComPtr<FileExtractCallback> callback(new FileExtractCallback(*this, folder));
    extract({}, *callback, false);
    // Reached only when extraction succeeded, since extract throws otherwise.
    callback->finishFolders();
}

void SzInputArchive::test() const
{
    // Testing decodes into buffers that are dropped on return, so only a failure is reported.
    std::map<std::wstring, std::vector<uint8_t>> buffers;
    ComPtr<BufferExtractCallback> callback(new BufferExtractCallback(*this, buffers));
    extract({}, *callback, true);
}

SzArchiveItem SzInputArchive::begin() const
{
    return SzArchiveItem(0, this);
}

SZ_LIBRARY_CALL SzArchiveItem SzInputArchive::end() const
{
    uint32_t count = 0;
    // Unlike itemsCount, a failure here gives an empty range instead of an exception, so a loop
    // over such an archive does nothing.
    if (m_archive->GetNumberOfItems(&count) != S_OK)
        count = 0;
    return SzArchiveItem(count, this);
}

SzArchiveItem SzInputArchive::find(const std::wstring &itemPath) const
{
    // end() is computed once. The search is linear and returns the first item whose path matches
    // exactly, or end() when none does.
    const SzArchiveItem last = end();
    for (SzArchiveItem item = begin(); item != last; ++item) {
        if (item.path() == itemPath)
            return item;
    }
    return last;
}

SZ_LIBRARY_CALL HRESULT SzInputArchive::close() const
{
    // Returns the library's code instead of throwing.
    return m_archive->Close();
}

SZ_LIBRARY_CALL ComPtr<IOutArchive> SzInputArchive::outArchive() const
{
    void *object = nullptr;
    // Returns an empty pointer when the format's object has no writing interface.
    if (m_archive->QueryInterface(IID_IOutArchive, &object) != S_OK || !object)
        return {};
    return ComPtr<IOutArchive>::attach(static_cast<IOutArchive *>(object));
}

} // namespace sz
