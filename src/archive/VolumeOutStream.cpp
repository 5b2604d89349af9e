/*
 * Wraps one volume file's output stream. Each successful Write and Seek sets m_position from what
 * the base stream reports, and a SetSize that succeeds records the new length in m_size. A Write
 * that moves no bytes of a nonempty buffer is returned as E_FAIL. SetSize flushes under the base
 * stream's mutex before it cuts the file.
 */
#include "archive/VolumeOutStream.h"

namespace sz {

VolumeOutStream::VolumeOutStream(const std::wstring &path) : ArchiveFileOutStream(path, false) {}

HRESULT VolumeOutStream::Write(const void *data, uint32_t size, uint32_t *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    uint32_t written = 0;
    const HRESULT result = ArchiveFileOutStream::Write(data, size, &written);
    // On failure the caller's count stays at the 0 set above and the position does not move.
    if (result < 0)
        return result;
    if (written == 0 && size != 0)
        return E_FAIL;
    m_position += written;
    if (processedSize)
        *processedSize = written;
    return S_OK;
}

HRESULT VolumeOutStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    uint64_t position = 0;
    const HRESULT result = ArchiveFileOutStream::Seek(offset, seekOrigin, &position);
    if (result < 0)
        return result;
    m_position = position;
    if (newPosition)
        *newPosition = position;
    return S_OK;
}

HRESULT VolumeOutStream::SetSize(uint64_t newSize)
{
    {
        // Data still buffered would land after the cut and lengthen the file again.
        std::lock_guard lock(m_mutex);
        m_stream->flush();
    }
    const HRESULT result = ArchiveFileOutStream::SetSize(newSize);
    if (result == S_OK)
        m_size = newSize;
    return result;
}

} // namespace sz
