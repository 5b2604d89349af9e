/*
 * Loads the 7-Zip library from a wide path and resolves its CreateObject export, without which
 * construction fails. It also resolves six string functions and hands them to bstr::attach only
 * when all six exist. The destructor detaches those functions before freeing the module.
 * createInArchive and createOutArchive build a class identifier from the format and ask
 * CreateObject for the matching interface, throwing on any failure.
 */
#include "archive/SzLibrary.h"

#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"
#include "common/StrUtil.h"
#include "platform/DynamicLibrary.h"

namespace sz {

namespace {

template <class F>
F resolve(void *module, const char *name)
{
    // Casts the raw symbol address to the requested function type; the result is null when the
    // export is missing.
    return reinterpret_cast<F>(platform::librarySymbol(module, name));
}

} // namespace

SzLibrary::SzLibrary(const std::wstring &path)
{
    m_module = platform::loadLibrary(StrUtil::wideToUtf8(path));
    if (!m_module)
        throw SzException("Failed to load the 7-zip library", lastErrorCode());
    m_createObject = resolve<CreateObjectFunc>(m_module, "CreateObject");
    if (!m_createObject) {
        // Read before the module goes: freeing it may change the error.
        const std::error_code code = lastErrorCode();
        // The destructor does not run for a constructor that throws, so the module is released
        // here.
        platform::freeLibrary(m_module);
        throw SzException("Failed to get CreateObject function", code);
    }
    m_bstr.allocString = resolve<decltype(m_bstr.allocString)>(m_module, "SysAllocString");
    m_bstr.allocStringLen = resolve<decltype(m_bstr.allocStringLen)>(m_module, "SysAllocStringLen");
    m_bstr.allocStringByteLen = resolve<decltype(m_bstr.allocStringByteLen)>(m_module, "SysAllocStringByteLen");
    m_bstr.freeString = resolve<decltype(m_bstr.freeString)>(m_module, "SysFreeString");
    m_bstr.stringLen = resolve<decltype(m_bstr.stringLen)>(m_module, "SysStringLen");
    m_bstr.stringByteLen = resolve<decltype(m_bstr.stringByteLen)>(m_module, "SysStringByteLen");
    // Either all six functions are used or none are: a partial set is wiped, so a non-null
    // freeString later means attach happened.
    const bool haveBstr = m_bstr.allocString && m_bstr.allocStringLen && m_bstr.allocStringByteLen &&
                          m_bstr.freeString && m_bstr.stringLen && m_bstr.stringByteLen;
    if (haveBstr)
        bstr::attach(m_bstr);
    else
        m_bstr = {};
}

SzLibrary::~SzLibrary()
{
    // Detaching comes before the module is freed because the attached functions live inside it.
    if (m_bstr.freeString)
        bstr::detach(m_bstr);
    platform::freeLibrary(m_module);
}

CLSID SzLibrary::classId(const SzInFormat &format)
{
    // Only the sixth byte of Data4 varies, taking the format's value; every other field is the
    // same for each format.
    return CLSID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, format.value(), 0x00, 0x00}};
}

void *SzLibrary::symbol(const char *name) const
{
    return platform::librarySymbol(m_module, name);
}

SZ_LIBRARY_CALL ComPtr<IInArchive> SzLibrary::createInArchive(const SzInFormat &format) const
{
    const CLSID clsid = classId(format);
    void *object = nullptr;
    const HRESULT result = m_createObject(&clsid, &IID_IInArchive, &object);
    if (result != S_OK || !object) {
        // A failing call may still have produced an object, whose reference is dropped here before
        // throwing.
        if (object)
            static_cast<IInArchive *>(object)->Release();
        throw SzException("Failed to initialize the input archive object", hresultErrorCode(result));
    }
    return ComPtr<IInArchive>::attach(static_cast<IInArchive *>(object));
}

SZ_LIBRARY_CALL ComPtr<IOutArchive> SzLibrary::createOutArchive(const SzInFormat &format) const
{
    const CLSID clsid = classId(format);
    void *object = nullptr;
    const HRESULT result = m_createObject(&clsid, &IID_IOutArchive, &object);
    if (result != S_OK || !object) {
        if (object)
            static_cast<IOutArchive *>(object)->Release();
        throw SzException("Failed to initialize the output archive object", hresultErrorCode(result));
    }
    return ComPtr<IOutArchive>::attach(static_cast<IOutArchive *>(object));
}

} // namespace sz
