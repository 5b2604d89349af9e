#pragma once
// The data of a symbolic link stored as a link: the UTF-8 text of the target it stores.
// Thread affinity: the library may call it from its threads; the adapter locks each call.
#include <sstream>
#include <string>

#include "archive/ComObject.h"
#include "archive/ComPtr.h"
#include "archive/InStreams.h"

namespace sz {

class LinkTargetInStream : public IInStream, public ComObject
{
public:
    // An unreadable link gives empty data.
    explicit LinkTargetInStream(const std::wstring &linkPath);
    ~LinkTargetInStream() override;

    HRESULT QueryInterface(const IID &iid, void **object) override;
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }
    HRESULT Read(void *data, uint32_t size, uint32_t *processedSize) override;
    HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t *newPosition) override;

private:
    std::istringstream m_text;
    ComPtr<StdInStreamAdapter> m_adapter;
};

} // namespace sz
