/*
 * Implements the shared part of extraction. Progress, ratio and password calls go to the handler's
 * callbacks. The per-item calls GetStream, PrepareOperation and SetOperationResult share the ask
 * mode, the encryption flag and the stored error under m_mutex. A non-zero item result becomes a
 * stored SzException that storedError hands out after the run, and output streams come from the
 * derived class.
 */
#include "archive/ArchiveExtractCallback.h"

#include "archive/SzAbstractArchiveHandler.h"
#include "archive/SzBstr.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzInputArchive.h"

namespace sz {

namespace {

// Ask mode 1 gets the test wording; every other mode is reported as extraction.
const char *failureMessage(int32_t askMode)
{
    return askMode == 1 ? "Failed to test the archive" : "Failed to extract the archive";
}

} // namespace

ArchiveExtractCallback::ArchiveExtractCallback(const SzInputArchive &archive)
    : ArchiveCallback(archive.handler()), m_archive(archive)
{
}

HRESULT ArchiveExtractCallback::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IArchiveExtractCallback)
        *object = static_cast<IArchiveExtractCallback *>(this);
    else if (iid == IID_ICompressProgressInfo)
        *object = static_cast<ICompressProgressInfo *>(this);
    else if (iid == IID_ICryptoGetTextPassword)
        *object = static_cast<ICryptoGetTextPassword *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT ArchiveExtractCallback::SetTotal(uint64_t total)
{
    return reportTotal(total, E_ABORT);
}

HRESULT ArchiveExtractCallback::SetCompleted(const uint64_t *completeValue)
{
    return reportCompleted(completeValue, E_ABORT);
}

HRESULT ArchiveExtractCallback::GetStream(uint32_t index, ISequentialOutStream **outStream, int32_t askExtractMode)
{
    // The lock is taken inside the try so that a failing lock() is caught too; the handlers check
    // owns_lock and write m_storedError only while the mutex is held.
    std::unique_lock lock(m_mutex, std::defer_lock);
    try {
        lock.lock();
        if (!outStream)
            return E_POINTER;
        *outStream = nullptr;
        // The previous item's stream is let go before the next item, even for an item that gets no
        // stream.
        releaseStream();
        const SzPropVariant encrypted = m_archive.itemProperty(index, kpidEncrypted);
        // m_encrypted keeps its last value when the item has no boolean encryption property;
        // SetOperationResult reads it.
        if (encrypted.isBool())
            m_encrypted = encrypted.getBool();
        // A non-zero mode gets S_OK with a null stream, and the derived class is never asked for
        // one.
        if (askExtractMode != 0)
            return S_OK;
        return getOutStream(index, outStream);
    } catch (const SzException &e) {
        if (lock.owns_lock())
            m_storedError = e;
        return e.toHresult();
    } catch (...) {
        if (lock.owns_lock())
            m_storedError = SzException("Failed to get the stream", hresultErrorCode(E_ABORT));
        return E_ABORT;
    }
}

HRESULT ArchiveExtractCallback::PrepareOperation(int32_t askExtractMode)
{
    try {
        std::lock_guard lock(m_mutex);
        m_askMode = askExtractMode;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ArchiveExtractCallback::SetOperationResult(int32_t opRes)
{
    std::unique_lock lock(m_mutex, std::defer_lock);
    try {
        lock.lock();
        // For an encrypted item, a CRC or data error is rewritten to its encrypted variant, so
        // kCrcError becomes kCrcErrorEncrypted.
        if (m_encrypted) {
            if (opRes == kCrcError)
                opRes = kCrcErrorEncrypted;
            else if (opRes == kDataError)
                opRes = kDataErrorEncrypted;
        }
        // Only a failure replaces m_storedError, so after a run it holds the last failing item's
        // error; a success leaves an earlier error in place.
        if (opRes != 0)
            m_storedError = SzException(failureMessage(m_askMode), operationErrorCode(opRes));
        return finishOperation(opRes);
    } catch (const SzException &e) {
        if (lock.owns_lock())
            m_storedError = e;
        return e.toHresult();
    } catch (...) {
        if (lock.owns_lock())
            m_storedError = SzException(failureMessage(m_askMode), hresultErrorCode(E_FAIL));
        return E_FAIL;
    }
}

HRESULT ArchiveExtractCallback::SetRatioInfo(const uint64_t *inSize, const uint64_t *outSize)
{
    try {
        if (inSize && outSize) {
            if (auto callback = m_handler.ratioCallback())
                callback(*inSize, *outSize);
        }
        return S_OK;
    } catch (...) {
        return E_ABORT;
    }
}

HRESULT ArchiveExtractCallback::CryptoGetTextPassword(BSTR *password)
{
    try {
        if (!password)
            return E_POINTER;
        *password = nullptr;
        // The handler's fixed password wins, and the password callback is asked only when that is
        // empty.
        std::wstring text = m_handler.password();
        if (text.empty()) {
            if (auto callback = m_handler.passwordCallback())
                text = callback();
        }
        // With still no password, kPasswordRequired is recorded under the lock so the archive can
        // raise it, and this call fails.
        if (text.empty()) {
            std::lock_guard lock(m_mutex);
            m_storedError = SzException(failureMessage(m_askMode), operationErrorCode(kPasswordRequired));
            return E_FAIL;
        }
        *password = bstr::allocStringLen(text.data(), static_cast<uint32_t>(text.size()));
        return *password ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

std::optional<SzException> ArchiveExtractCallback::storedError() const
{
    std::lock_guard lock(m_mutex);
    return m_storedError;
}

// Derived classes may override this to act on the result; the base frees the item's stream and
// maps any non-zero result to E_FAIL.
HRESULT ArchiveExtractCallback::finishOperation(int32_t result)
{
    releaseStream();
    return result == 0 ? S_OK : E_FAIL;
}

void ArchiveExtractCallback::storeError(SzException error)
{
    m_storedError = std::move(error);
}

} // namespace sz
