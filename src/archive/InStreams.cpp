#include "archive/InStreams.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "common/StrUtil.h"
#include "platform/FileAttributes.h"

namespace sz {

namespace fs = std::filesystem;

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
        m_stream->clear();
        if (processedSize)
            *processedSize = 0;
        if (size == 0)
            return S_OK;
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

ArchiveFileInStream::ArchiveFileInStream(const std::wstring &path)
    : StdInStreamAdapter(nullptr), m_buffer(new char[kBufferSize]())
{
    m_file.rdbuf()->pubsetbuf(m_buffer.get(), kBufferSize);
    errno = 0;
    m_file.open(StrUtil::wideToUtf8(path), std::ios::in | std::ios::binary);
    if (!m_file.is_open()) {
        if (errno == 0)
            errno = ENOENT;
        throw SzException("Failed to open the archive file", lastErrorCode(), path);
    }
    setStream(&m_file);
}

VolumeInStream::VolumeInStream(const std::wstring &path, uint64_t globalOffset)
    : ArchiveFileInStream(path), m_globalOffset(globalOffset),
      m_size(fs::file_size(fs::path(StrUtil::wideToUtf8(path))))
{
}

std::wstring MultiVolumeInStream::volumePath(const std::wstring &firstVolume, unsigned number)
{
    std::wstring digits = std::to_wstring(number);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), L'0');
    const std::size_t dot = firstVolume.rfind(L'.');
    const std::size_t slash = firstVolume.find_last_of(L"/\\");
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
        const uint64_t offset = m_volumes.empty() ? 0 : m_volumes.back()->globalOffset() + m_volumes.back()->size();
        auto *volume = new VolumeInStream(path, offset);
        m_volumes.push_back(ComPtr<VolumeInStream>(volume));
        m_totalSize += volume->size();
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
    auto it = std::upper_bound(m_volumes.begin(), m_volumes.end(), m_position,
                               [](uint64_t pos, const ComPtr<VolumeInStream> &v) { return pos < v->globalOffset(); });
    // Empty volumes share their offset with the next one: step to the one that holds bytes.
    --it;
    while (it != m_volumes.end() && m_position >= (*it)->globalOffset() + (*it)->size())
        ++it;
    if (it == m_volumes.end())
        return S_OK;
    VolumeInStream &volume = **it;
    const uint64_t inside = m_position - volume.globalOffset();
    HRESULT result = volume.Seek(static_cast<int64_t>(inside), 0, nullptr);
    if (result != S_OK)
        return result;
    const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(size, volume.size() - inside));
    uint32_t read = 0;
    result = volume.Read(data, chunk, &read);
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
    uint64_t base;
    switch (seekOrigin) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_totalSize; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    if (offset < 0) {
        if (offset == std::numeric_limits<int64_t>::min() || static_cast<uint64_t>(-offset) > base)
            return HRESULT_NEGATIVE_SEEK;
    } else if (base > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
               static_cast<uint64_t>(offset) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - base) {
        return E_INVALIDARG;
    }
    m_position = base + static_cast<uint64_t>(offset);
    if (newPosition)
        *newPosition = m_position;
    return S_OK;
}

} // namespace sz
