#pragma once
// The base of the extraction callbacks: answers the library's progress, password and per-item
// result calls, turns a bad item into a stored SzException that the archive raises after the
// library returns, and leaves each item's output stream to the derived class. Nothing thrown
// here ever reaches the library: every call catches all and answers a result code.
// Thread affinity: the library may call it from its own threads; state is locked.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "archive/ArchiveCallback.h"
#include "archive/SzException.h"
#include "archive/SzInterfaces.h"

namespace sz {

class SzInputArchive;

class ArchiveExtractCallback : public IArchiveExtractCallback,
                               public ICompressProgressInfo,
                               public ICryptoGetTextPassword,
                               public ArchiveCallback
{
public:
    explicit ArchiveExtractCallback(const SzInputArchive &archive);

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT SetTotal(uint64_t total) override;
    HRESULT SetCompleted(const uint64_t *completeValue) override;
    HRESULT GetStream(uint32_t index, ISequentialOutStream **outStream, int32_t askExtractMode) override;
    HRESULT PrepareOperation(int32_t askExtractMode) override;
    HRESULT SetOperationResult(int32_t opRes) override;
    HRESULT SetRatioInfo(const uint64_t *inSize, const uint64_t *outSize) override;
    HRESULT CryptoGetTextPassword(BSTR *password) override;

    // The error stored during the run, if any (the archive raises it again).
    std::optional<SzException> storedError() const;
    // Files whose output had failed when the library gave up (a write error ends its run
    // without an item result).
    virtual std::vector<FileError> failedFiles() const { return {}; }

protected:
    ~ArchiveExtractCallback() override = default;

    // Called with the lock held.
    virtual HRESULT finishOperation(int32_t result);
    virtual void releaseStream() = 0;
    virtual HRESULT getOutStream(uint32_t index, ISequentialOutStream **outStream) = 0;

    void storeError(SzException error);
    int32_t askMode() const { return m_askMode; }
    const SzInputArchive &archive() const { return m_archive; }

    mutable std::mutex m_mutex;

private:
    const SzInputArchive &m_archive;
    int32_t m_askMode = 0;
    bool m_encrypted = false;
    std::optional<SzException> m_storedError;
};

} // namespace sz
