#pragma once
// One volume file of a multi-volume archive: a file output stream that never replaces an
// existing file and keeps its write position and the largest position written.
// Thread affinity: called under the multi-volume stream's lock.
#include <cstdint>
#include <string>

#include "archive/OutStreams.h"

namespace sz {

class VolumeOutStream : public ArchiveFileOutStream
{
public:
    // Raises "Failed to create the output file" when the file exists.
    explicit VolumeOutStream(const std::wstring &path);

    HRESULT Write(const void *data, uint32_t size, uint32_t *processedSize) override;
    HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;
    HRESULT SetSize(uint64_t newSize) override;

    uint64_t position() const { return m_position; }
    uint64_t size() const { return m_size; }
    void setSize(uint64_t size) { m_size = size; }

private:
    uint64_t m_position = 0;
    uint64_t m_size = 0;
};

} // namespace sz
