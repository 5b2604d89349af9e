#pragma once
// An archive written as numbered volume files "name.001", "name.002", ... of a fixed size:
// one byte sequence to the library, split at the volume size. A volume file that exists
// already is never overwritten.
// Thread affinity: the library may call it from its own threads; each call is locked.
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "archive/ComObject.h"
#include "archive/ComPtr.h"
#include "archive/VolumeOutStream.h"

namespace sz {

class MultiVolumeOutStream : public IOutStream, public ComObject
{
public:
    MultiVolumeOutStream(uint64_t volumeSize, std::wstring basePath);
    ~MultiVolumeOutStream() override;

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }
    HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) override;
    HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;
    HRESULT SetSize(uint64_t newSize) override;

    // Writes out and closes every volume; false with the first failure's error.
    bool close(std::error_code &error);
    // The volume whose close failed (after close answered false).
    std::wstring failedPath() const;
    std::size_t volumeCount() const;
    // "name.001" for number 1; ".1000" after ".999".
    static std::wstring volumePath(const std::wstring &basePath, uint64_t number);

private:
    HRESULT writeLocked(const void *data, uint32_t size, uint32_t *processedSize);

    mutable std::mutex m_mutex;
    uint64_t m_volumeSize;
    std::wstring m_basePath;
    uint64_t m_volumeIndex = 0;
    uint64_t m_offset = 0;
    uint64_t m_position = 0;
    uint64_t m_length = 0;
    std::vector<ComPtr<VolumeOutStream>> m_volumes;
    std::wstring m_failedPath;
};

} // namespace sz
