#pragma once
// Output streams handed to the 7-Zip library: into a growable byte buffer, into a standard
// output stream, and into a file through a 1 MiB buffer. A file whose data could not all be
// written, or whose close failed, reports it: a full disk never passes for success.
// Thread affinity: the library may call them from its own threads; each call is locked.
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "archive/ComObject.h"
#include "archive/SzInterfaces.h"
#include "platform/FileOutBuf.h"

namespace sz {

class MemoryOutStream : public IOutStream, public ComObject
{
public:
    explicit MemoryOutStream(std::vector<uint8_t> &buffer);

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }
    HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) override;
    HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;
    HRESULT SetSize(uint64_t newSize) override;

private:
    HRESULT writeLocked(const void *data, uint32_t size, uint32_t *processedSize);
    HRESULT seekLocked(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition);
    HRESULT setSizeLocked(uint64_t newSize);

    std::mutex m_mutex;
    std::vector<uint8_t> &m_buffer;
    uint64_t m_position = 0;
};

class StdOutStreamAdapter : public IOutStream, public ComObject
{
public:
    explicit StdOutStreamAdapter(std::ostream *stream);

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }
    HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) override;
    HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;
    HRESULT SetSize(uint64_t newSize) override;

protected:
    void setStream(std::ostream *stream) { m_stream = stream; }
    HRESULT writeLocked(const void *data, uint32_t size, uint32_t *processedSize);
    HRESULT seekLocked(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition);
    HRESULT setSizeLocked(uint64_t newSize);
    std::mutex m_mutex;
    std::ostream *m_stream;
};

class ArchiveFileOutStream : public StdOutStreamAdapter
{
public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    // Creates the file; never follows a symbolic link at the path. Without permission to
    // replace, an existing entry raises "Failed to create the output file" (EEXIST); a file
    // that cannot be opened raises "Failed to open the output file".
    ArchiveFileOutStream(std::wstring path, bool overwriteAllowed);
    ~ArchiveFileOutStream() override;

    HRESULT SetSize(uint64_t newSize) override;

    // The stream has failed so far (a write or seek went wrong).
    bool fail();
    // Writes out the buffer and closes the file; false with the system error when any write
    // or the close failed. Later calls answer the same.
    bool close(std::error_code &error);
    uint64_t bytesWritten();
    // The system error of the first failed write or close, 0 when none.
    int error() const { return m_fileBuf.error(); }
    const std::wstring &path() const { return m_path; }

private:
    HRESULT setSizeLocked(uint64_t newSize);

    std::wstring m_path;
    std::unique_ptr<char[]> m_buffer;
    platform::FileOutBuf m_fileBuf;
    std::ostream m_file;
    bool m_closed = false;
};

} // namespace sz
