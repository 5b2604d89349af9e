/*
 * Gives each extracted file item a buffer in the caller's map, keyed by its path, or only its file
 * name when directories are not retained, and hands the library a memory stream that writes into
 * it. The stream stays in m_stream until releaseStream drops it.
 */
#include "archive/BufferExtractCallback.h"

#include "archive/SzAbstractArchiveHandler.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzInputArchive.h"
#include "archive/SzPathUtil.h"

namespace sz {

BufferExtractCallback::BufferExtractCallback(const SzInputArchive &archive,
                                             std::map<std::wstring, std::vector<uint8_t>> &buffers)
    : ArchiveExtractCallback(archive), m_buffers(buffers)
{
}

BufferExtractCallback::~BufferExtractCallback() = default;

void BufferExtractCallback::releaseStream()
{
    m_stream.reset();
}

HRESULT BufferExtractCallback::getOutStream(uint32_t index, ISequentialOutStream **outStream)
{
    if (archive().isItemFolder(index))
        return S_OK;
    const SzPropVariant itemPath = archive().itemProperty(index, kpidPath);
    std::wstring name;
    if (itemPath.isEmpty())
        name = L"[Content]";
    else if (!itemPath.isString())
        return E_FAIL;
    else
        name = m_handler.retainDirectories() ? itemPath.getString() : path::fileName(itemPath.getString());

    if (auto callback = m_handler.fileCallback())
        callback(name);

    // operator[] adds an empty buffer for a new name; a non-empty one already holds data under
    // this name, so the overwrite mode decides.
    std::vector<uint8_t> &buffer = m_buffers[name];
    if (!buffer.empty()) {
        switch (m_handler.overwriteMode()) {
        case OverwriteMode::None:
            throw SzException("Cannot erase output buffer", hresultErrorCode(E_ABORT));
        case OverwriteMode::Skip:
            return S_OK;
        case OverwriteMode::Overwrite:
            buffer.clear();
            break;
        }
    }
    m_stream = ComPtr<MemoryOutStream>(new MemoryOutStream(buffer));
    // m_stream keeps one reference and this AddRef is the one handed to the library through
    // outStream.
    m_stream->AddRef();
    *outStream = m_stream.get();
    return S_OK;
}

} // namespace sz
