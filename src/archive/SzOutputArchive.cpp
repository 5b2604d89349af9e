/*
 * Builds and writes one archive. The constructor decides whether an existing file at the output
 * path is opened as an input archive for updating. addItems collects disk items, and compressTo
 * applies the overwrite mode before write hands the library an update callback bound to this
 * object. Output indices place input items first (below m_inputItemsCount) and new items after,
 * routed past replaced input items through m_indexMap. Streams that fail to open are recorded
 * under the mutex and attached to the exception when UpdateItems fails. An in-place update is
 * written to a ".tmp" file, then renamed over the original once the input is closed.
 */
#include "archive/SzOutputArchive.h"

#include <filesystem>

#include "archive/ArchiveUpdateCallback.h"
#include "archive/MultiVolumeOutStream.h"
#include "archive/SzDirectoryIndexer.h"
#include "archive/OutStreams.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzFileCompressor.h"
#include "archive/SzLibrary.h"
#include "common/StrUtil.h"

namespace sz {

namespace fs = std::filesystem;

namespace {

// symlink_status makes a dangling link count as something there; any error from the query counts
// as nothing there.
bool somethingAt(const std::wstring &path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(fs::path(StrUtil::wideToUtf8(path)), ec);
    return !ec && status.type() != fs::file_type::not_found;
}

// "\" and "/" alike, runs of separators as one.
std::wstring comparablePath(const std::wstring &path)
{
    // Example: L"a\\\\b//c" becomes L"a/b/c", so two spellings of one path compare equal.
    std::wstring out;
    for (wchar_t c : path) {
        const bool separator = c == L'/' || c == L'\\';
        if (separator && !out.empty() && out.back() == L'/')
            continue;
        out.push_back(separator ? L'/' : c);
    }
    return out;
}

} // namespace

SzOutputArchive::SzOutputArchive(const SzFileCompressor &compressor, const std::wstring &outArchive)
    : m_compressor(compressor)
{
    // Only OverwriteMode::None with an existing file at a non-empty path goes on to open it for
    // updating; otherwise no input archive exists.
    if (compressor.overwriteMode() != OverwriteMode::None || outArchive.empty() || !somethingAt(outArchive))
        return;
    if (compressor.updateMode() == UpdateMode::None)
        throw SzException("Cannot update the existing archive", szErrorCode(kWrongUpdateMode));
    if (!compressor.outFormat().hasFeature(MultipleFiles))
        throw SzException("Cannot update the existing archive", szErrorCode(kFeatureNotSupported));
    m_inputArchive = std::make_unique<SzInputArchive>(compressor, outArchive);
    // The count is cached because every index split below compares against it.
    m_inputItemsCount = m_inputArchive->itemsCount();
}

SzOutputArchive::~SzOutputArchive() = default;

void SzOutputArchive::addItems(const std::vector<std::wstring> &paths, bool recursive)
{
    const uint32_t keepLinks = m_compressor.storeSymbolicLinks() ? 1 : 0;
    const bool filesOnly = true;
    for (const std::wstring &path : paths) {
        // Retained folders never make an absolute or climbing in-archive path.
        auto item = std::make_unique<SzDiskItem>(
            path, m_compressor.retainDirectories() ? makeRetainedInArchivePath(path) : std::wstring(), keepLinks);
        // A folder without recursive falls through both branches and is dropped.
        if (!item->isDir()) {
            m_newItems.push_back(std::move(item));
        } else if (recursive) {
            if (!item->inArchivePath().empty())
                m_newItems.push_back(std::make_unique<SzDiskItem>(*item));
            const SzDirectoryIndexer indexer(*item, std::wstring(), 0, keepLinks, filesOnly);
            // The indexer appends the files found below the folder to m_newItems.
            indexer.indexDirectory(m_newItems, true);
        }
    }
}

uint32_t SzOutputArchive::itemsCount() const
{
    const auto added = static_cast<uint32_t>(m_newItems.size());
    if (!m_inputArchive)
        return added;
    // Replaced input items are left out. Example: 5 input items, 2 new items, 2 replaced gives 2 +
    // 5 - 2 = 5.
    return added + m_inputItemsCount - static_cast<uint32_t>(m_replacedIndices.size());
}

uint32_t SzOutputArchive::mapIndex(uint32_t index) const
{
    // With nothing replaced the map is empty, so each index passes through unchanged.
    return index < m_indexMap.size() ? m_indexMap[index] : index;
}

int32_t SzOutputArchive::itemInputIndex(uint32_t index) const
{
    const uint32_t mapped = mapIndex(index);
    // New items have no input index and report -1.
    return mapped < m_inputItemsCount ? static_cast<int32_t>(mapped) : -1;
}

bool SzOutputArchive::hasNewData(uint32_t index) const
{
    return mapIndex(index) >= m_inputItemsCount;
}

SzPropVariant SzOutputArchive::outputItemProperty(uint32_t index, PROPID propId) const
{
    // The library calls this from its own threads; the lock serialises those calls with stream
    // opening.
    std::lock_guard lock(m_mutex);
    return itemProperty(mapIndex(index), propId);
}

HRESULT SzOutputArchive::outputItemStream(uint32_t index, ISequentialInStream **stream)
{
    std::lock_guard lock(m_mutex);
    return itemStream(mapIndex(index), stream);
}

SzPropVariant SzOutputArchive::itemProperty(uint32_t index, PROPID propId) const
{
    // Input items are answered by the input archive under their own index.
    if (index < m_inputItemsCount)
        return m_inputArchive->itemProperty(index, propId);
    const uint32_t item = index - m_inputItemsCount;
    if (item >= m_newItems.size())
        throw SzException("Invalid index", szErrorCode(kInvalidIndex));
    return m_newItems[item]->itemProperty(propId);
}

HRESULT SzOutputArchive::itemStream(uint32_t index, ISequentialInStream **stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // Only new items supply streams; the first test keeps the unsigned subtraction from wrapping.
    if (index < m_inputItemsCount || index - m_inputItemsCount >= m_newItems.size())
        return E_INVALIDARG;
    const SzNewItem &item = *m_newItems[index - m_inputItemsCount];
    const HRESULT result = item.getStream(stream);
    // A negative result is a failure; the item's path and a code are recorded for the exception
    // thrown later by write.
    if (result < 0) {
        std::error_code ec;
        const fs::file_status status = fs::status(fs::path(StrUtil::wideToUtf8(item.path())), ec);
        std::error_code code;
        // A failed status query keeps its own error, an existing path is recorded as file_exists,
        // and a missing path keeps an empty code.
        if (ec)
            code = std::error_code(ec.value(), std::system_category());
        else if (status.type() != fs::file_type::not_found)
            code = std::make_error_code(std::errc::file_exists);
        m_failedFiles.push_back({item.path(), code});
    }
    return result;
}

std::vector<FileError> SzOutputArchive::takeFailedFiles()
{
    std::lock_guard lock(m_mutex);
    // Hands the collected failures to the caller under the same lock that guards their recording.
    return std::move(m_failedFiles);
}

void SzOutputArchive::compressTo(const std::wstring &outArchive)
{
    if (somethingAt(outArchive)) {
        // Overwrite deletes the old file first, Skip writes nothing, and None goes on; in the
        // update case, None is the mode that opened the file as input.
        switch (m_compressor.overwriteMode()) {
        case OverwriteMode::Overwrite: {
            std::error_code ec;
            fs::remove(fs::path(StrUtil::wideToUtf8(outArchive)), ec);
            if (ec)
                throw SzException("Failed to delete the old archive file",
                                  std::error_code(ec.value(), std::system_category()), outArchive);
            break;
        }
        case OverwriteMode::Skip: return;
        case OverwriteMode::None: break;
        }
    }
    // The callback refers back to this object for counts, properties and streams during
    // UpdateItems.
    ComPtr<ArchiveUpdateCallback> callback(new ArchiveUpdateCallback(*this));
    write(outArchive, *callback);
}

SZ_LIBRARY_CALL void SzOutputArchive::write(const std::wstring &outArchive, ArchiveUpdateCallback &callback)
{
    // The path comparison ignores separator style, so "dir\\a.7z" and "dir/a.7z" both count as in
    // place.
    const bool inPlace =
        m_inputArchive && comparablePath(m_inputArchive->archivePath()) == comparablePath(outArchive);

    ComPtr<IOutArchive> outArchiveObject;
    if (m_inputArchive) {
        // When updating, the handler of the opened archive writes the result; a null handler means
        // it cannot write and is reported as E_NOINTERFACE.
        outArchiveObject = m_inputArchive->outArchive();
        if (!outArchiveObject)
            throw SzException("Failed to initialize the output archive object", hresultErrorCode(E_NOINTERFACE));
    } else {
        outArchiveObject = m_compressor.library().createOutArchive(m_compressor.format());
    }

    auto [names, values] = m_compressor.archiveProperties();
    if (!names.empty()) {
        void *object = nullptr;
        HRESULT result = outArchiveObject->QueryInterface(IID_ISetProperties, &object);
        if (result != S_OK || !object)
            throw SzException("ISetProperties unsupported", hresultErrorCode(result != S_OK ? result : E_NOINTERFACE));
        ComPtr<ISetProperties> setter = ComPtr<ISetProperties>::attach(static_cast<ISetProperties *>(object));
        result = setter->SetProperties(names.data(), values.data(), static_cast<uint32_t>(names.size()));
        if (result != S_OK)
            throw SzException("Cannot set properties of the archive", hresultErrorCode(result));
    }

    // The original is still open for reading, so an in-place write goes to a sibling ".tmp" file
    // first.
    const std::wstring streamPath = inPlace ? outArchive + L".tmp" : outArchive;
    ComPtr<ArchiveFileOutStream> fileStream;
    ComPtr<MultiVolumeOutStream> volumeStream;
    IOutStream *stream;
    // A non-zero volume size writes volumes named from outArchive itself; only the single-file
    // stream uses streamPath.
    if (m_compressor.volumeSize() != 0) {
        volumeStream = ComPtr<MultiVolumeOutStream>(new MultiVolumeOutStream(m_compressor.volumeSize(), outArchive));
        stream = volumeStream.get();
    } else {
        fileStream = ComPtr<ArchiveFileOutStream>(new ArchiveFileOutStream(streamPath, inPlace));
        stream = fileStream.get();
    }

    // In Update mode, each new item whose in-archive path already exists in the input marks that
    // input index as replaced.
    if (m_inputArchive && m_compressor.updateMode() == UpdateMode::Update) {
        const SzArchiveItem last = m_inputArchive->end();
        for (const auto &item : m_newItems) {
            const SzArchiveItem found = m_inputArchive->find(item->inArchivePath());
            if (found != last)
                m_replacedIndices.insert(found.index());
        }
    }
    if (!m_replacedIndices.empty()) {
        const uint32_t count = itemsCount();
        m_indexMap.clear();
        // Lists the surviving positions in order. Example: 5 input items, 2 new items, replaced
        // {1, 3}: the count is 5 and the map is [0, 2, 4, 5, 6], so output index 3 reaches
        // position 5, the first new item.
        for (uint32_t position = 0; m_indexMap.size() < count; ++position) {
            if (!m_replacedIndices.contains(position))
                m_indexMap.push_back(position);
        }
    }

    // itemsCount now subtracts the replaced items, matching the map just built.
    const HRESULT result = outArchiveObject->UpdateItems(stream, itemsCount(), &callback);
    if (result == E_NOTIMPL)
        throw SzException("Unsupported operation", hresultErrorCode(result));
    if (result != S_OK)
        throw SzException("Error while compressing files", hresultErrorCode(result), takeFailedFiles());

    // A write that failed only when the buffer went out (a full disk) must not pass for a
    // written archive, nor replace the old one.
    std::error_code closeError;
    // Exactly one of the two streams was created above, and that one is closed.
    const bool closed = fileStream ? fileStream->close(closeError) : volumeStream->close(closeError);
    if (!closed)
        throw SzException("Error while compressing files", closeError,
                          fileStream ? streamPath : volumeStream->failedPath());

    if (inPlace) {
        // The input archive is closed before the rename so the original file is no longer held
        // open.
        const HRESULT closeResult = m_inputArchive->close();
        if (closeResult != S_OK)
            throw SzException("Failed to close the archive", hresultErrorCode(closeResult),
                              m_inputArchive->archivePath());
        // The temporary file's stream is released before it is renamed.
        fileStream.reset();
        std::error_code ec;
        fs::rename(fs::path(StrUtil::wideToUtf8(streamPath)), fs::path(StrUtil::wideToUtf8(outArchive)), ec);
        if (ec)
            throw SzException("Failed to overwrite the old archive file",
                              std::error_code(ec.value(), std::system_category()), outArchive);
    }
}

} // namespace sz
