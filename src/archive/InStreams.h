#pragma once
// Input streams handed to the 7-Zip library: an adapter over a standard input stream, the
// buffered archive file stream, one volume of a multi-volume set, and the multi-volume stream
// that joins "name.001", "name.002", ... into one byte sequence.
// Thread affinity: the library may call them from its own threads; each call is locked.
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/ComObject.h"
#include "archive/ComPtr.h"
#include "archive/SzInterfaces.h"

namespace sz {

class StdInStreamAdapter : public IInStream, public ComObject
{
public:
    explicit StdInStreamAdapter(std::istream *stream);

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }
    HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) override;
    HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;

protected:
    void setStream(std::istream *stream) { m_stream = stream; }

private:
    std::mutex m_mutex;
    std::istream *m_stream;
};

class ArchiveFileInStream : public StdInStreamAdapter
{
public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    // Raises "Failed to open the archive file" when the file cannot be opened.
    explicit ArchiveFileInStream(const std::wstring &path);

private:
    std::unique_ptr<char[]> m_buffer;
    std::ifstream m_file;
};

class VolumeInStream : public ArchiveFileInStream
{
public:
    VolumeInStream(const std::wstring &path, uint64_t globalOffset);
    uint64_t globalOffset() const { return m_globalOffset; }
    uint64_t size() const { return m_size; }

private:
    uint64_t m_globalOffset;
    uint64_t m_size;
};

class MultiVolumeInStream : public IInStream, public ComObject
{
public:
    // Opens the first volume and every following one that exists.
    explicit MultiVolumeInStream(const std::wstring &firstVolume);

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }
    HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) override;
    HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;

    std::size_t volumeCount() const { return m_volumes.size(); }
    uint64_t totalSize() const { return m_totalSize; }

    // "x.001" -> "x.002": the number padded to three digits, wider past 999.
    static std::wstring volumePath(const std::wstring &firstVolume, unsigned number);

private:
    HRESULT readLocked(void *data, uint32_t size, uint32_t *processedSize);
    HRESULT seekLocked(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition);

    std::mutex m_mutex;
    uint64_t m_position = 0;
    uint64_t m_totalSize = 0;
    std::vector<ComPtr<VolumeInStream>> m_volumes;
};

} // namespace sz
