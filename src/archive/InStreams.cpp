/*
 * Implements the IInStream objects handed to the library. StdInStreamAdapter forwards reads and
 * seeks to a std::istream. ArchiveFileInStream reads with pread through a one-window buffer and
 * keeps its own position. VolumeInStream adds a volume's offset within its set.
 * MultiVolumeInStream opens consecutive numbered volumes, maps its global position to the volume
 * that holds it, and seeks and reads that volume. Every Read and Seek takes the object's mutex and
 * turns any exception into a read or seek error HRESULT; seekTo holds the shared seek arithmetic.
 */
#include "archive/InStreams.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "common/StrUtil.h"
#include "platform/FileAttributes.h"

namespace sz {

namespace fs = std::filesystem;

namespace {

// IInStream::Seek over a stream of `size` bytes: moves `position` (past the end is allowed).
HRESULT seekTo(int64_t offset, uint32_t seekOrigin, uint64_t size, uint64_t &position, uint64_t *newPosition)
{
    uint64_t base;
    // Origins 0, 1 and 2 count from the start, the current position and the end.
    switch (seekOrigin) {
    case 0: base = 0; break;
    case 1: base = position; break;
    case 2: base = size; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    // A negative offset may go back to 0 at most; INT64_MIN is refused first because negating it
    // overflows. With base 10, offset -10 gives 0 and offset -11 gives HRESULT_NEGATIVE_SEEK.
    if (offset < 0) {
        if (offset == std::numeric_limits<int64_t>::min() || static_cast<uint64_t>(-offset) > base)
            return HRESULT_NEGATIVE_SEEK;
    } else if (base > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
               static_cast<uint64_t>(offset) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - base) {
        return E_INVALIDARG;
    }
    position = base + static_cast<uint64_t>(offset);
    if (newPosition)
        *newPosition = position;
    return S_OK;
}

} // namespace

StdInStreamAdapter::StdInStreamAdapter(std::istream *stream) : m_stream(stream) {}

HRESULT StdInStreamAdapter::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInStream) {
        *object = static_cast<IInStream *>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT StdInStreamAdapter::Read(void *data, uint32_t size, uint32_t *processedSize)
{
    try {
        std::lock_guard lock(m_mutex);
        // clear() drops the eof and fail flags left by an earlier short read, which would
        // otherwise make this read fail.
        m_stream->clear();
        if (processedSize)
            *processedSize = 0;
        if (size == 0)
            return S_OK;
        // A short read sets eof and fail, but only badbit counts as a fault; gcount reports the
        // bytes that arrived.
        m_stream->read(static_cast<char *>(data), size);
        const auto count = static_cast<uint32_t>(m_stream->gcount());
        if (processedSize)
            *processedSize = count;
        return m_stream->bad() ? HRESULT_READ_FAULT : S_OK;
    } catch (...) {
        return HRESULT_READ_FAULT;
    }
}

HRESULT StdInStreamAdapter::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    try {
        std::lock_guard lock(m_mutex);
        m_stream->clear();
        std::ios_base::seekdir dir;
        switch (seekOrigin) {
        case 0: dir = std::ios_base::beg; break;
        case 1: dir = std::ios_base::cur; break;
        case 2: dir = std::ios_base::end; break;
        default: return STG_E_INVALIDFUNCTION;
        }
        m_stream->seekg(offset, dir);
        if (m_stream->bad() || m_stream->fail())
            return HRESULT_SEEK_ERROR;
        if (newPosition)
            *newPosition = static_cast<uint64_t>(static_cast<std::streamoff>(m_stream->tellg()));
        return S_OK;
    } catch (...) {
        return HRESULT_SEEK_ERROR;
    }
}

ArchiveFileInStream::ArchiveFileInStream(const std::wstring &path, std::size_t bufferSize)
    : m_bufferSize(std::max<std::size_t>(bufferSize, 1))
{
    // errno is cleared so that a failure which leaves it at 0 can still be reported, as ENOENT,
    // below.
    errno = 0;
    m_fd = ::open(StrUtil::wideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // When fstat fails, its errno is saved across close so the exception reports it.
    if (m_fd >= 0 && ::fstat(m_fd, &info) != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        errno = error;
    }
    if (m_fd < 0) {
        if (errno == 0)
            errno = ENOENT;
        throw SzException("Failed to open the archive file", lastErrorCode(), path);
    }
    m_fileSize = static_cast<uint64_t>(info.st_size);
    // Never more than the file: a small input file of a compression gets a small buffer.
    m_bufferSize = static_cast<std::size_t>(std::min<uint64_t>(m_bufferSize, std::max<uint64_t>(m_fileSize, 1)));
}

ArchiveFileInStream::~ArchiveFileInStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

HRESULT ArchiveFileInStream::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInStream) {
        *object = static_cast<IInStream *>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

int64_t ArchiveFileInStream::readAt(uint64_t offset, char *data, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size) {
        // pread does not move the descriptor's offset, so the result depends only on the
        // arguments. EINTR is retried, and 0 marks the end of the file, returning a short count.
        const ssize_t n = ::pread(m_fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<int64_t>(done);
}

HRESULT ArchiveFileInStream::Read(void *data, uint32_t size, uint32_t *processedSize)
{
    try {
        std::lock_guard lock(m_mutex);
        return readLocked(static_cast<char *>(data), size, processedSize);
    } catch (...) {
        return HRESULT_READ_FAULT;
    }
}

HRESULT ArchiveFileInStream::readLocked(char *data, uint32_t size, uint32_t *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    uint32_t done = 0;
    bool failed = false;
    while (done < size) {
        // From the window, when the position lies in it.
        if (m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferLength) {
            const std::size_t inside = static_cast<std::size_t>(m_position - m_bufferStart);
            const std::size_t count = std::min<std::size_t>(size - done, m_bufferLength - inside);
            std::memcpy(data + done, m_buffer.get() + inside, count);
            done += static_cast<uint32_t>(count);
            m_position += count;
            continue;
        }
        const std::size_t wanted = size - done;
        // readAt already loops until the full size or the end of the file, so one direct read ends
        // the call.
        if (wanted >= m_bufferSize) {
            // A large read gains nothing from the buffer.
            const int64_t n = readAt(m_position, data + done, wanted);
            if (n < 0) {
                failed = true;
                break;
            }
            done += static_cast<uint32_t>(n);
            m_position += static_cast<uint64_t>(n);
            break;
        }
        if (!m_buffer)
            m_buffer.reset(new char[m_bufferSize]);
        // The window is refilled at the position, and the next loop pass copies from it. On an
        // error the length is set to 0 so no stale window is used.
        const int64_t n = readAt(m_position, m_buffer.get(), m_bufferSize);
        if (n < 0) {
            m_bufferLength = 0;
            failed = true;
            break;
        }
        m_bufferStart = m_position;
        m_bufferLength = static_cast<std::size_t>(n);
        if (n == 0)
            break; // end of the file
    }
    // The count of bytes copied is reported even when the call fails.
    if (processedSize)
        *processedSize = done;
    return failed ? HRESULT_READ_FAULT : S_OK;
}

HRESULT ArchiveFileInStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    try {
        std::lock_guard lock(m_mutex);
        // Only the position moves: the buffer stays valid for the next read that falls in it.
        return seekTo(offset, seekOrigin, m_fileSize, m_position, newPosition);
    } catch (...) {
        return HRESULT_SEEK_ERROR;
    }
}

VolumeInStream::VolumeInStream(const std::wstring &path, uint64_t globalOffset)
    : ArchiveFileInStream(path), m_globalOffset(globalOffset)
{
}

std::wstring MultiVolumeInStream::volumePath(const std::wstring &firstVolume, unsigned number)
{
    // Numbers below 100 are padded to three digits: 7 gives "007", and 1234 stays "1234".
    std::wstring digits = std::to_wstring(number);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), L'0');
    const std::size_t dot = firstVolume.rfind(L'.');
    const std::size_t slash = firstVolume.find_last_of(L"/\\");
    // A dot before the last separator, as in "dir.v/archive", is not an extension, so the digits
    // are appended ("dir.v/archive.002"); otherwise they replace the extension ("x.001" becomes
    // "x.002").
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return firstVolume + L"." + digits;
    return firstVolume.substr(0, dot + 1) + digits;
}

MultiVolumeInStream::MultiVolumeInStream(const std::wstring &firstVolume)
{
    unsigned number = 1;
    std::wstring path = firstVolume;
    // A failing existence or size query leaves as a filesystem_error.
    while (fs::exists(fs::path(StrUtil::wideToUtf8(path)))) {
        // Offsets are cumulative: volumes of 100 and 50 bytes get offsets 0 and 100 and a total of
        // 150.
        const uint64_t offset = m_volumes.empty() ? 0 : m_volumes.back()->globalOffset() + m_volumes.back()->size();
        auto *volume = new VolumeInStream(path, offset);
        m_volumes.push_back(ComPtr<VolumeInStream>(volume));
        m_totalSize += volume->size();
        // Each volume keeps its descriptor open, so the open-file limit is raised once the set
        // reaches 499 volumes.
        if (m_volumes.size() == 499)
            platform::raiseOpenFileLimit(8192);
        path = volumePath(firstVolume, ++number);
    }
}

HRESULT MultiVolumeInStream::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInStream) {
        *object = static_cast<IInStream *>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT MultiVolumeInStream::Read(void *data, uint32_t size, uint32_t *processedSize)
{
    try {
        return readLocked(data, size, processedSize);
    } catch (...) {
        return HRESULT_READ_FAULT;
    }
}

HRESULT MultiVolumeInStream::readLocked(void *data, uint32_t size, uint32_t *processedSize)
{
    std::lock_guard lock(m_mutex);
    if (processedSize)
        *processedSize = 0;
    if (size == 0 || m_position >= m_totalSize)
        return S_OK;
    // upper_bound returns the first volume starting after the position. The first offset is 0, and
    // the set is non-empty because the position is below the total, so stepping back is always
    // valid.
    auto it = std::upper_bound(m_volumes.begin(), m_volumes.end(), m_position,
                               [](uint64_t pos, const ComPtr<VolumeInStream> &v) { return pos < v->globalOffset(); });
    // Empty volumes share their offset with the next one: step to the one that holds bytes.
    --it;
    // Steps past any volume that ends at or before the position.
    while (it != m_volumes.end() && m_position >= (*it)->globalOffset() + (*it)->size())
        ++it;
    if (it == m_volumes.end())
        return S_OK;
    VolumeInStream &volume = **it;
    const uint64_t inside = m_position - volume.globalOffset();
    // The volume keeps its own position, so it is sought to the right place before every read.
    HRESULT result = volume.Seek(static_cast<int64_t>(inside), 0, nullptr);
    if (result != S_OK)
        return result;
    // A read stops at the volume's end and never spans two volumes: with a 100-byte volume, inside
    // 90 and size 4096, the chunk is 10 and the caller reads again for the rest.
    const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(size, volume.size() - inside));
    uint32_t read = 0;
    result = volume.Read(data, chunk, &read);
    // The position advances by the bytes actually read, even when the volume reports an error.
    m_position += read;
    if (processedSize)
        *processedSize = read;
    return result;
}

HRESULT MultiVolumeInStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    try {
        return seekLocked(offset, seekOrigin, newPosition);
    } catch (...) {
        return HRESULT_SEEK_ERROR;
    }
}

HRESULT MultiVolumeInStream::seekLocked(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    std::lock_guard lock(m_mutex);
    // A seek past the total is accepted; reads there return 0 bytes.
    return seekTo(offset, seekOrigin, m_totalSize, m_position, newPosition);
}

} // namespace sz
