#pragma once
// What the library asks while it writes an archive: item by item whether it brings new data,
// its properties and its data stream, progress, volumes and the password. Answers come from
// the archive being written. Nothing thrown here reaches the library.
// Thread affinity: the library calls it from its own threads.
#include "archive/ArchiveCallback.h"
#include "archive/SzInterfaces.h"

namespace sz {

class SzOutputArchive;

class ArchiveUpdateCallback : public IArchiveUpdateCallback2,
                              public ICompressProgressInfo,
                              public ICryptoGetTextPassword2,
                              public ArchiveCallback
{
public:
    explicit ArchiveUpdateCallback(SzOutputArchive &archive);

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

    HRESULT SetTotal(uint64_t total) override;
    HRESULT SetCompleted(const uint64_t *completeValue) override;
    HRESULT GetUpdateItemInfo(uint32_t index, int32_t *newData, int32_t *newProperties,
                              uint32_t *indexInArchive) override;
    HRESULT GetProperty(uint32_t index, PROPID propId, PROPVARIANT *value) override;
    HRESULT GetStream(uint32_t index, ISequentialInStream **inStream) override;
    HRESULT SetOperationResult(int32_t operationResult) override;
    HRESULT GetVolumeSize(uint32_t index, uint64_t *size) override;
    HRESULT GetVolumeStream(uint32_t index, ISequentialOutStream **volumeStream) override;
    HRESULT SetRatioInfo(const uint64_t *inSize, const uint64_t *outSize) override;
    HRESULT CryptoGetTextPassword2(int32_t *passwordIsDefined, BSTR *password) override;

protected:
    ~ArchiveUpdateCallback() override = default;

private:
    SzOutputArchive &m_archive;
};

} // namespace sz
