/*
 * Implements three IOutStream types: one that writes into a caller-owned byte vector, one that
 * forwards to any std::ostream, and a file stream that puts a buffered platform file buffer behind
 * that adapter. Write, Seek and SetSize each wrap a locked helper and turn exceptions into an
 * HRESULT, so none reaches the library. queryOutStream answers IUnknown and IOutStream for all of
 * them.
 */
#include "archive/OutStreams.h"

#include <cstring>
#include <filesystem>
#include <limits>

#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "common/StrUtil.h"

namespace sz {

namespace {

template <class T>
HRESULT queryOutStream(T *self, const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOutStream) {
        *object = static_cast<IOutStream *>(self);
        self->AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

} // namespace

// Keeps a reference, so the vector must outlive the stream; writing starts at position 0, over
// whatever the vector already holds.
MemoryOutStream::MemoryOutStream(std::vector<uint8_t> &buffer) : m_buffer(buffer) {}

HRESULT MemoryOutStream::QueryInterface(const IID &iid, void **object)
{
    return queryOutStream(this, iid, object);
}

HRESULT MemoryOutStream::Write(const void *data, uint32_t size, uint32_t *processedSize)
{
    try {
        return writeLocked(data, size, processedSize);
    } catch (...) {
        return HRESULT_WRITE_FAULT;
    }
}

HRESULT MemoryOutStream::writeLocked(const void *data, uint32_t size, uint32_t *processedSize)
{
    std::lock_guard lock(m_mutex);
    if (processedSize)
        *processedSize = 0;
    // A null buffer or an empty write is an error here, unlike StdOutStreamAdapter, which accepts
    // size 0.
    if (!data || size == 0)
        return E_FAIL;
    try {
        // Grows the vector when the write runs past its end; if SetSize shrank it below the
        // position, resize fills the gap with zeros.
        if (m_position + size > m_buffer.size())
            m_buffer.resize(m_position + size);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(m_buffer.data() + m_position, data, size);
    m_position += size;
    if (processedSize)
        *processedSize = size;
    return S_OK;
}

HRESULT MemoryOutStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    try {
        return seekLocked(offset, seekOrigin, newPosition);
    } catch (...) {
        return HRESULT_SEEK_ERROR;
    }
}

HRESULT MemoryOutStream::seekLocked(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    std::lock_guard lock(m_mutex);
    uint64_t base;
    switch (seekOrigin) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_buffer.size(); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    if (offset < 0) {
        if (offset == std::numeric_limits<int64_t>::min() || static_cast<uint64_t>(-offset) > base)
            return HRESULT_NEGATIVE_SEEK;
    } else if (static_cast<uint64_t>(offset) > std::numeric_limits<uint64_t>::max() - base) {
        return E_INVALIDARG;
    }
    const uint64_t target = base + static_cast<uint64_t>(offset);
    // A seek past the end of the data is refused: with 10 bytes, origin 2 and offset -3 give
    // position 7, while offset 1 gives E_INVALIDARG.
    if (target > m_buffer.size())
        return E_INVALIDARG;
    m_position = target;
    if (newPosition)
        *newPosition = target;
    return S_OK;
}

HRESULT MemoryOutStream::SetSize(uint64_t newSize)
{
    try {
        return setSizeLocked(newSize);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MemoryOutStream::setSizeLocked(uint64_t newSize)
{
    std::lock_guard lock(m_mutex);
    try {
        m_buffer.resize(newSize);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

StdOutStreamAdapter::StdOutStreamAdapter(std::ostream *stream) : m_stream(stream) {}

HRESULT StdOutStreamAdapter::QueryInterface(const IID &iid, void **object)
{
    return queryOutStream(this, iid, object);
}

HRESULT StdOutStreamAdapter::Write(const void *data, uint32_t size, uint32_t *processedSize)
{
    try {
        return writeLocked(data, size, processedSize);
    } catch (...) {
        return HRESULT_WRITE_FAULT;
    }
}

HRESULT StdOutStreamAdapter::writeLocked(const void *data, uint32_t size, uint32_t *processedSize)
{
    std::lock_guard lock(m_mutex);
    if (processedSize)
        *processedSize = 0;
    if (size == 0)
        return S_OK;
    try {
        const std::streamoff before = m_stream->tellp();
        m_stream->write(static_cast<const char *>(data), size);
        const std::streamoff after = m_stream->tellp();
        // The count comes from the change in tellp; when the stream can't report a position, it
        // stays 0.
        if (processedSize && before >= 0 && after >= before)
            *processedSize = static_cast<uint32_t>(after - before);
        return m_stream->bad() ? HRESULT_WRITE_FAULT : S_OK;
    } catch (...) {
        return HRESULT_WRITE_FAULT;
    }
}

HRESULT StdOutStreamAdapter::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    try {
        return seekLocked(offset, seekOrigin, newPosition);
    } catch (...) {
        return HRESULT_SEEK_ERROR;
    }
}

HRESULT StdOutStreamAdapter::seekLocked(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    std::lock_guard lock(m_mutex);
    std::ios_base::seekdir dir;
    switch (seekOrigin) {
    case 0: dir = std::ios_base::beg; break;
    case 1: dir = std::ios_base::cur; break;
    case 2: dir = std::ios_base::end; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    try {
        m_stream->seekp(offset, dir);
        // Only a bad stream fails the seek; the resulting position is read back with tellp.
        if (m_stream->bad())
            return HRESULT_SEEK_ERROR;
        if (newPosition)
            *newPosition = static_cast<uint64_t>(static_cast<std::streamoff>(m_stream->tellp()));
        return S_OK;
    } catch (...) {
        return HRESULT_SEEK_ERROR;
    }
}

HRESULT StdOutStreamAdapter::SetSize(uint64_t newSize)
{
    try {
        return setSizeLocked(newSize);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT StdOutStreamAdapter::setSizeLocked(uint64_t newSize)
{
    std::lock_guard lock(m_mutex);
    try {
        if (m_stream->fail())
            return E_FAIL;
        // This SetSize can only grow the data: it notes the write position, measures the end, and
        // seeks back to the noted position afterwards.
        const std::streamoff noted = m_stream->tellp();
        m_stream->seekp(0, std::ios_base::end);
        const std::streamoff end = m_stream->tellp();
        if (m_stream->fail() || end < 0)
            return E_FAIL;
        if (newSize < static_cast<uint64_t>(end)) {
            m_stream->seekp(noted, std::ios_base::beg);
            return E_FAIL;
        }
        static const char zeros[4096] = {};
        // Appends zeros in blocks of up to 4096 bytes: an end of 10000 and a new size of 20000
        // write 4096, 4096 and then 1808 bytes.
        uint64_t missing = newSize - static_cast<uint64_t>(end);
        while (missing > 0 && m_stream->good()) {
            const auto chunk = static_cast<std::streamsize>(std::min<uint64_t>(missing, sizeof zeros));
            m_stream->write(zeros, chunk);
            missing -= static_cast<uint64_t>(chunk);
        }
        m_stream->seekp(noted, std::ios_base::beg);
        return m_stream->fail() ? E_FAIL : S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// The base gets no stream until the file is open; m_buffer is declared before m_fileBuf, so the
// buffer exists when the file buffer is built on it.
ArchiveFileOutStream::ArchiveFileOutStream(std::wstring path, bool overwriteAllowed)
    : StdOutStreamAdapter(nullptr), m_path(std::move(path)), m_buffer(new char[kBufferSize]),
      m_fileBuf(m_buffer.get(), kBufferSize), m_file(&m_fileBuf)
{
    const std::string file = StrUtil::wideToUtf8(m_path);
    std::error_code ec;
    // symlink_status does not follow a link, so even a dangling link at the path counts as
    // existing; if the status query itself errors, the check is skipped.
    if (!overwriteAllowed && std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found
        && !ec) {
        throw SzException("Failed to create the output file", std::make_error_code(std::errc::file_exists), m_path);
    }
    if (!m_fileBuf.open(file)) {
        errno = m_fileBuf.error();
        throw SzException("Failed to open the output file", lastErrorCode(), m_path);
    }
    setStream(&m_file);
}

ArchiveFileOutStream::~ArchiveFileOutStream()
{
    std::error_code ignored;
    // Closes on destruction and discards any error; callers who need the outcome call close first.
    close(ignored);
}

HRESULT ArchiveFileOutStream::SetSize(uint64_t newSize)
{
    try {
        return setSizeLocked(newSize);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ArchiveFileOutStream::setSizeLocked(uint64_t newSize)
{
    std::lock_guard lock(m_mutex);
    // Replaces the base's grow-only zero padding with the file buffer's truncate.
    return m_fileBuf.truncate(newSize) ? S_OK : E_FAIL;
}

bool ArchiveFileOutStream::fail()
{
    std::lock_guard lock(m_mutex);
    return m_file.fail() || m_fileBuf.error() != 0;
}

bool ArchiveFileOutStream::close(std::error_code &error)
{
    std::lock_guard lock(m_mutex);
    // m_closed makes the buffer close only once; later calls only report the stored state, so they
    // give the same answer.
    if (!m_closed) {
        m_closed = true;
        m_fileBuf.close();
    }
    // The buffer's system error takes precedence over the stream's failbit, which only yields a
    // generic io_error.
    if (m_fileBuf.error() != 0) {
        error = std::error_code(m_fileBuf.error(), std::system_category());
        return false;
    }
    if (m_file.fail()) {
        error = std::make_error_code(std::errc::io_error);
        return false;
    }
    error.clear();
    return true;
}

uint64_t ArchiveFileOutStream::bytesWritten()
{
    std::lock_guard lock(m_mutex);
    // This is the current output position, which after a seek back is not the file's length; a
    // failed query counts as 0.
    const std::streamoff end = m_fileBuf.pubseekoff(0, std::ios_base::cur, std::ios_base::out);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

} // namespace sz
