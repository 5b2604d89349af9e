#pragma once
// The 7-Zip library loaded at run time and the archive-handler objects it creates through its
// one export, CreateObject. Must outlive every handler and archive made over it.
// Thread affinity: one thread at a time; each unpack builds its own.
#include <string>

#include "archive/ComPtr.h"
#include "archive/SzBstr.h"
#include "archive/SzFormat.h"
#include "archive/SzInterfaces.h"

namespace sz {

class SzLibrary
{
public:
    explicit SzLibrary(const std::wstring &path);
    ~SzLibrary();
    SzLibrary(const SzLibrary &) = delete;
    SzLibrary &operator=(const SzLibrary &) = delete;

    ComPtr<IInArchive> createInArchive(const SzInFormat &format) const;
    ComPtr<IOutArchive> createOutArchive(const SzInFormat &format) const;

    // {23170F69-40C1-278A-1000-000110xx0000} with xx the format identifier.
    static CLSID classId(const SzInFormat &format);

    // The library's own export of that name, null when missing (tests compare identifiers).
    void *symbol(const char *name) const;

private:
    using CreateObjectFunc = HRESULT (*)(const GUID *classId, const GUID *interfaceId, void **object);

    void *m_module = nullptr;
    CreateObjectFunc m_createObject = nullptr;
    bstr::Functions m_bstr;
};

} // namespace sz
