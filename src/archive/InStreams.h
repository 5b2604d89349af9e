#pragma once
// Input streams handed to the 7-Zip library: an adapter over a standard input stream, the
// buffered archive file stream, one volume of a multi-volume set, and the multi-volume stream
// that joins "name.001", "name.002", ... into one byte sequence.
// Thread affinity: the library may call them from its own threads; each call is locked.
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

// A file read through a buffer that survives seeks: the library seeks before nearly every read
// (to each item's header, then its data), so the buffer is a window on the file that a seek
// only moves the position in; it is refilled when a read falls outside it. Reads of at least
// the buffer's size go straight to the file. The buffer is allocated at the first read that
// needs it and never larger than the file, so the many small input files of a compression
// cost no more than their size.
class ArchiveFileInStream : public IInStream, public ComObject
{
public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    // Raises "Failed to open the archive file" when the file cannot be opened.
    explicit ArchiveFileInStream(const std::wstring &path, std::size_t bufferSize = kBufferSize);
    ~ArchiveFileInStream() override;

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }
    HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) override;
    HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;

    // Size of the file when it was opened.
    uint64_t fileSize() const { return m_fileSize; }

private:
    HRESULT readLocked(char *data, uint32_t size, uint32_t *processedSize);
    // pread until `size` bytes or the end of the file; -1 on an error.
    int64_t readAt(uint64_t offset, char *data, std::size_t size) const;

    std::mutex m_mutex;
    int m_fd = -1;
    uint64_t m_fileSize = 0;
    uint64_t m_position = 0;
    std::size_t m_bufferSize;
    std::unique_ptr<char[]> m_buffer;
    uint64_t m_bufferStart = 0;    // file offset of the buffer's first byte
    std::size_t m_bufferLength = 0; // valid bytes in the buffer
};

class VolumeInStream : public ArchiveFileInStream
{
public:
    VolumeInStream(const std::wstring &path, uint64_t globalOffset);
    uint64_t globalOffset() const { return m_globalOffset; }
    uint64_t size() const { return fileSize(); }

private:
    uint64_t m_globalOffset;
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
