/*
 * Presents numbered volume files as one writable, seekable byte sequence. Seek only records an
 * absolute position. The next Write turns that position into a volume and an offset inside it,
 * creates missing volumes, and writes no further than that volume's end. SetSize trims or deletes
 * trailing volumes, and close closes them all.
 */
#include "archive/MultiVolumeOutStream.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "archive/SzException.h"
#include "common/StrUtil.h"
#include "platform/FileAttributes.h"

namespace sz {

MultiVolumeOutStream::MultiVolumeOutStream(uint64_t volumeSize, std::wstring basePath)
    : m_volumeSize(volumeSize), m_basePath(std::move(basePath))
{
}

MultiVolumeOutStream::~MultiVolumeOutStream() = default;

// Pads the number to at least three digits: 7 gives "base.007", 1000 gives "base.1000".
std::wstring MultiVolumeOutStream::volumePath(const std::wstring &basePath, uint64_t number)
{
    std::wstring digits = std::to_wstring(number);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), L'0');
    return basePath + L"." + digits;
}

HRESULT MultiVolumeOutStream::QueryInterface(const IID &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOutStream) {
        *object = static_cast<IOutStream *>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT MultiVolumeOutStream::Write(const void *data, uint32_t size, uint32_t *processedSize)
{
    try {
        std::lock_guard lock(m_mutex);
        return writeLocked(data, size, processedSize);
    } catch (const SzException &e) {
        return e.toHresult();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MultiVolumeOutStream::writeLocked(const void *data, uint32_t size, uint32_t *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    // After Seek, m_volumeIndex is 0 and m_offset holds the absolute position, so this splits it:
    // with volume size 100 and position 250, the result is index 2 and offset 50, which is the
    // file numbered 003.
    m_volumeIndex += m_offset / m_volumeSize;
    m_offset %= m_volumeSize;
    // Volumes are created in order and numbered from 1, so a seek past the end creates every
    // volume in between.
    while (m_volumeIndex >= m_volumes.size()) {
        // Raised when the 501st volume is about to be created.
        if (m_volumes.size() == 500)
            platform::raiseOpenFileLimit(8192);
        m_volumes.push_back(ComPtr<VolumeOutStream>(new VolumeOutStream(volumePath(m_basePath, m_volumes.size() + 1))));
    }
    VolumeOutStream &volume = *m_volumes[m_volumeIndex];
    if (volume.position() != m_offset) {
        const HRESULT result = volume.Seek(static_cast<int64_t>(m_offset), 0, nullptr);
        if (result < 0)
            return result;
    }
    // A write never crosses a volume boundary, so processedSize can be less than size: at offset
    // 90 of a 100-byte volume, a 30-byte write stores only 10 bytes.
    const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(size, m_volumeSize - volume.position()));
    uint32_t written = 0;
    const HRESULT result = volume.Write(data, chunk, &written);
    if (result < 0)
        return result;
    m_offset += written;
    m_position += written;
    m_length = std::max(m_length, m_position);
    if (m_offset > volume.size())
        volume.setSize(m_offset);
    if (processedSize)
        *processedSize = written;
    // Moving to the next volume here lets the following write start there at offset 0 without a
    // seek.
    if (volume.position() >= m_volumeSize) {
        ++m_volumeIndex;
        m_offset = 0;
    }
    return S_OK;
}

HRESULT MultiVolumeOutStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    std::lock_guard lock(m_mutex);
    uint64_t base;
    switch (seekOrigin) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_length; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    // Rejects a target below 0 and one that would overflow 64 bits; a target past the current
    // length is allowed and is filled by later writes.
    if (offset < 0) {
        if (offset == std::numeric_limits<int64_t>::min() || static_cast<uint64_t>(-offset) > base)
            return HRESULT_NEGATIVE_SEEK;
    } else if (static_cast<uint64_t>(offset) > std::numeric_limits<uint64_t>::max() - base) {
        return E_INVALIDARG;
    }
    const uint64_t target = base + static_cast<uint64_t>(offset);
    m_position = target;
    m_offset = target;
    m_volumeIndex = 0;
    if (newPosition)
        *newPosition = target;
    return S_OK;
}

HRESULT MultiVolumeOutStream::SetSize(uint64_t newSize)
{
    try {
        std::lock_guard lock(m_mutex);
        uint64_t rest = newSize;
        std::size_t resized = m_volumes.size();
        // Subtracts each volume's size until one is larger than what remains, and cuts that volume
        // to the remainder. With three 100-byte volumes and a new size of 150, the second volume
        // is cut to 50 and the third is deleted.
        for (std::size_t i = 0; i < m_volumes.size(); ++i) {
            if (rest < m_volumes[i]->size()) {
                const HRESULT result = m_volumes[i]->SetSize(rest);
                if (result < 0)
                    return result;
                resized = i;
                break;
            }
            rest -= m_volumes[i]->size();
        }
        while (resized != m_volumes.size() && m_volumes.size() > resized + 1) {
            const std::wstring path = m_volumes.back()->path();
            m_volumes.pop_back();
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(StrUtil::wideToUtf8(path)), ec);
            if (ec)
                return E_FAIL;
        }
        m_length = newSize;
        m_offset = m_position;
        m_volumeIndex = 0;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

bool MultiVolumeOutStream::close(std::error_code &error)
{
    std::lock_guard lock(m_mutex);
    error.clear();
    // Closes every volume even after a failure; only the first error and its path are kept.
    for (const auto &volume : m_volumes) {
        std::error_code volumeError;
        if (!volume->close(volumeError) && !error) {
            error = volumeError;
            m_failedPath = volume->path();
        }
    }
    return !error;
}

std::wstring MultiVolumeOutStream::failedPath() const
{
    std::lock_guard lock(m_mutex);
    return m_failedPath;
}

std::size_t MultiVolumeOutStream::volumeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_volumes.size();
}

} // namespace sz
