/*
 * Answers the library while an archive is opened: the archive's name, the sibling volume files and
 * the password. SetSubArchiveName switches the object into sub-archive mode, where the reported
 * name is the given one and volume requests are refused. m_mutex guards that mode and name against
 * calls from the library's threads.
 */
#include "archive/ArchiveOpenCallback.h"

#include <cstring>
#include <filesystem>

#include "archive/InStreams.h"
#include "archive/SzAbstractArchiveHandler.h"
#include "archive/SzBstr.h"
#include "archive/SzException.h"
#include "archive/SzPathUtil.h"
#include "archive/SzPropVariant.h"
#include "common/StrUtil.h"

namespace sz {

namespace fs = std::filesystem;

ArchiveOpenCallback::ArchiveOpenCallback(const SzAbstractArchiveHandler &handler, std::wstring archivePath)
    : ArchiveCallback(handler), m_archivePath(std::move(archivePath))
{
}

HRESULT ArchiveOpenCallback::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IArchiveOpenVolumeCallback)
        *object = static_cast<IArchiveOpenVolumeCallback *>(this);
    else if (iid == IID_IArchiveOpenSetSubArchiveName)
        *object = static_cast<IArchiveOpenSetSubArchiveName *>(this);
    else if (iid == IID_ICryptoGetTextPassword)
        *object = static_cast<ICryptoGetTextPassword *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT ArchiveOpenCallback::SetTotal(const uint64_t *, const uint64_t *)
{
    return S_OK;
}

HRESULT ArchiveOpenCallback::SetCompleted(const uint64_t *, const uint64_t *)
{
    return S_OK;
}

HRESULT ArchiveOpenCallback::GetProperty(PROPID propId, PROPVARIANT *value)
{
    if (!value)
        return E_POINTER;
    try {
        SzPropVariant result;
        // Only kpidName is answered; every other property goes back as the default empty variant.
        if (propId == kpidName) {
            std::lock_guard lock(m_mutex);
            result = SzPropVariant(m_subArchiveMode ? m_subArchiveName : path::fileName(m_archivePath));
        }
        // The library owns what it receives; ours lets go of the string.
        std::memcpy(static_cast<void *>(value), static_cast<const void *>(&result), sizeof(PROPVARIANT));
        result.vt = VT_EMPTY;
        result.bstrVal = nullptr;
        return S_OK;
    } catch (const SzException &e) {
        return e.toHresult();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ArchiveOpenCallback::GetStream(const wchar_t *name, IInStream **inStream)
{
    if (!inStream)
        return E_POINTER;
    *inStream = nullptr;
    try {
        std::wstring streamPath;
        {
            std::lock_guard lock(m_mutex);
            // In sub-archive mode no file is opened, and S_FALSE tells the library the volume is
            // not there.
            if (m_subArchiveMode)
                return S_FALSE;
            streamPath = m_archivePath;
        }
        // A null name asks for the archive file itself; a given name is resolved in the archive's
        // folder, so "game.7z.002" beside "/roms/game.7z.001" gives "/roms/game.7z.002".
        if (name) {
            const std::wstring volume(name);
            // Only a sibling of the archive: a name with folders in it could reach anywhere.
            if (volume.empty() || volume.find_first_of(L"/\\") != std::wstring::npos || volume == L"." || volume == L"..")
                return S_FALSE;
            streamPath = path::join(path::parent(m_archivePath), volume);
        }
        const fs::file_status status = fs::status(StrUtil::wideToUtf8(streamPath));
        // A missing file or a folder is answered S_FALSE, meaning no such volume rather than an
        // error.
        if (!fs::exists(status) || fs::is_directory(status))
            return S_FALSE;
        auto *stream = new ArchiveFileInStream(streamPath);
        // The reference taken here belongs to the caller through *inStream.
        stream->AddRef();
        *inStream = stream;
        return S_OK;
    } catch (const SzException &e) {
        return e.toHresult();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ArchiveOpenCallback::SetSubArchiveName(const wchar_t *name)
{
    try {
        std::lock_guard lock(m_mutex);
        // Once set, sub-archive mode stays on for the rest of this object's life; a null name is
        // stored as empty.
        m_subArchiveMode = true;
        m_subArchiveName = name ? name : L"";
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ArchiveOpenCallback::CryptoGetTextPassword(BSTR *password)
{
    if (!password)
        return E_POINTER;
    *password = nullptr;
    // The flag is set before anything can fail, so passwordWasAsked reports true even when no
    // password could be given.
    m_passwordAsked = true;
    try {
        std::wstring text = m_handler.password();
        if (text.empty()) {
            if (auto callback = m_handler.passwordCallback())
                text = callback();
        }
        // When neither source gives a password, the open ends with E_ABORT; unlike extraction, no
        // error is stored here.
        if (text.empty())
            return E_ABORT;
        *password = bstr::allocStringLen(text.data(), static_cast<uint32_t>(text.size()));
        return *password ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_ABORT;
    }
}

} // namespace sz
