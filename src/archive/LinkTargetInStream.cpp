/*
 * Serves the target of a symbolic link as a read-only byte stream for the library. The target text
 * is read once, at construction, into an in-memory string stream, and Read and Seek forward to an
 * adapter that wraps that stream.
 */
#include "archive/LinkTargetInStream.h"

#include <filesystem>

#include "common/StrUtil.h"

namespace sz {

namespace {

std::string targetText(const std::wstring &linkPath)
{
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(StrUtil::wideToUtf8(linkPath), ec);
    // Any read_symlink error gives empty data instead of failing construction.
    return ec ? std::string() : target.string();
}

} // namespace

LinkTargetInStream::LinkTargetInStream(const std::wstring &linkPath)
    : m_text(targetText(linkPath), std::ios::in | std::ios::binary), m_adapter(new StdInStreamAdapter(&m_text))
{
}

LinkTargetInStream::~LinkTargetInStream()
{
    // Releases the adapter, which points at m_text, while m_text still exists.
    m_adapter.reset();
}

HRESULT LinkTargetInStream::QueryInterface(const IID &iid, void **object)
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

HRESULT LinkTargetInStream::Read(void *data, uint32_t size, uint32_t *processedSize)
{
    return m_adapter->Read(data, size, processedSize);
}

HRESULT LinkTargetInStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition)
{
    return m_adapter->Seek(offset, seekOrigin, newPosition);
}

} // namespace sz
