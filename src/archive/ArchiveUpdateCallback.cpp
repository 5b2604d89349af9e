/*
 * Answers the library while it writes an archive: which items are new, their properties and input
 * streams, volume streams and the password, all taken from the SzOutputArchive and its compressor.
 * Progress and ratio go to the compressor's user callbacks. Exceptions are turned into result
 * codes so that none reaches the library.
 */
#include "archive/ArchiveUpdateCallback.h"

#include <cstring>

#include "archive/OutStreams.h"
#include "archive/SzBstr.h"
#include "archive/SzException.h"
#include "archive/SzFileCompressor.h"
#include "archive/SzOutputArchive.h"

namespace sz {

ArchiveUpdateCallback::ArchiveUpdateCallback(SzOutputArchive &archive)
    : ArchiveCallback(archive.compressor()), m_archive(archive)
{
}

HRESULT ArchiveUpdateCallback::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IArchiveUpdateCallback2)
        *object = static_cast<IArchiveUpdateCallback2 *>(this);
    else if (iid == IID_ICompressProgressInfo)
        *object = static_cast<ICompressProgressInfo *>(this);
    else if (iid == IID_ICryptoGetTextPassword2)
        *object = static_cast<ICryptoGetTextPassword2 *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT ArchiveUpdateCallback::SetTotal(uint64_t total)
{
    // A throwing progress callback answers E_FAIL here, where extraction answers E_ABORT.
    return reportTotal(total, E_FAIL);
}

HRESULT ArchiveUpdateCallback::SetCompleted(const uint64_t *completeValue)
{
    return reportCompleted(completeValue, E_FAIL);
}

HRESULT ArchiveUpdateCallback::GetUpdateItemInfo(uint32_t index, int32_t *newData, int32_t *newProperties,
                                                 uint32_t *indexInArchive)
{
    try {
        // Each out-pointer is filled only when it is given; a null one is skipped without error.
        if (newData)
            *newData = m_archive.hasNewData(index) ? 1 : 0;
        if (newProperties)
            *newProperties = m_archive.hasNewProperties(index) ? 1 : 0;
        if (indexInArchive)
            *indexInArchive = static_cast<uint32_t>(m_archive.itemInputIndex(index));
        return S_OK;
    } catch (const SzException &e) {
        return e.toHresult();
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ArchiveUpdateCallback::GetProperty(uint32_t index, PROPID propId, PROPVARIANT *value)
{
    if (!value)
        return E_POINTER;
    try {
        SzPropVariant result;
        // No item is ever reported as deleted, and link targets are withheld when the compressor
        // does not store symbolic links; every other property comes from the archive.
        if (propId == kpidIsDeleted)
            result = SzPropVariant(false);
        else if (propId == kpidSymLink && !m_archive.compressor().storeSymbolicLinks())
            result = SzPropVariant();
        else
            result = m_archive.outputItemProperty(index, propId);
        std::memcpy(static_cast<void *>(value), static_cast<const PROPVARIANT *>(&result), sizeof(PROPVARIANT));
        // The library owns the string now.
        result.vt = VT_EMPTY;
        return S_OK;
    } catch (const SzException &e) {
        return e.toHresult();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ArchiveUpdateCallback::GetStream(uint32_t index, ISequentialInStream **inStream)
{
    try {
        // The item's path goes to the file callback before its stream is opened, and only when the
        // path property is a string.
        if (auto callback = m_handler.fileCallback()) {
            const SzPropVariant path = m_archive.outputItemProperty(index, kpidPath);
            if (path.isString())
                callback(path.getString());
        }
        return m_archive.outputItemStream(index, inStream);
    } catch (const SzException &e) {
        return e.toHresult();
    } catch (...) {
        return E_FAIL;
    }
}

// Per-item results are ignored and always answered S_OK.
HRESULT ArchiveUpdateCallback::SetOperationResult(int32_t)
{
    return S_OK;
}

HRESULT ArchiveUpdateCallback::GetVolumeSize(uint32_t, uint64_t *)
{
    // S_FALSE gives no size for volumes.
    return S_FALSE;
}

HRESULT ArchiveUpdateCallback::GetVolumeStream(uint32_t index, ISequentialOutStream **volumeStream)
{
    if (!volumeStream)
        return E_POINTER;
    *volumeStream = nullptr;
    try {
        // The volume number is index + 1 padded to three digits: index 0 gives ".001", index 41
        // gives ".042" and index 1233 gives ".1234" unpadded.
        std::wstring number = std::to_wstring(static_cast<uint64_t>(index) + 1);
        if (number.size() < 3)
            number.insert(0, 3 - number.size(), L'0');
        // The new stream's reference passes to the caller through *volumeStream.
        auto *stream = new ArchiveFileOutStream(L"." + number, false);
        stream->AddRef();
        *volumeStream = stream;
        return S_OK;
    } catch (const SzException &e) {
        return e.toHresult();
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ArchiveUpdateCallback::SetRatioInfo(const uint64_t *inSize, const uint64_t *outSize)
{
    try {
        if (inSize && outSize) {
            // Ratio reports need both sizes; if either is missing, the callback is skipped.
            if (auto callback = m_handler.ratioCallback())
                callback(*inSize, *outSize);
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ArchiveUpdateCallback::CryptoGetTextPassword2(int32_t *passwordIsDefined, BSTR *password)
{
    if (!passwordIsDefined || !password)
        return E_POINTER;
    *passwordIsDefined = m_handler.isPasswordDefined() ? 1 : 0;
    const std::wstring &text = m_handler.password();
    *password = bstr::allocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    return *password ? S_OK : E_OUTOFMEMORY;
}

} // namespace sz
