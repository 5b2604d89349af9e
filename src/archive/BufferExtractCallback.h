#pragma once
// Extracts items into memory buffers keyed by item name; serves the archive test, during which
// the library asks for no output at all.
// Thread affinity: the library may call it from its own threads; state is locked by the base.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/ArchiveExtractCallback.h"
#include "archive/ComPtr.h"
#include "archive/OutStreams.h"

namespace sz {

class BufferExtractCallback : public ArchiveExtractCallback
{
public:
    BufferExtractCallback(const SzInputArchive &archive, std::map<std::wstring, std::vector<uint8_t>> &buffers);

protected:
    ~BufferExtractCallback() override;
    void releaseStream() override;
    HRESULT getOutStream(uint32_t index, ISequentialOutStream **outStream) override;

private:
    std::map<std::wstring, std::vector<uint8_t>> &m_buffers;
    ComPtr<MemoryOutStream> m_stream;
};

} // namespace sz
