/*
 * Wraps the library's PROPVARIANT with owned string storage. Every constructor zeroes the whole
 * struct before setting vt and one union member. Strings are made and freed through the bstr
 * functions, which SzLibrary attaches from the loaded library. clear frees an owned string and is
 * run by the destructor and by move assignment. Copying duplicates the string, moving hands the
 * pointer over and nulls it in the source, and each getter throws kWrongVariantType for a value of
 * another kind.
 */
#include "archive/SzPropVariant.h"

#include <cstring>
#include <utility>

#include "archive/SzBstr.h"
#include "archive/SzErrorCategory.h"
#include "archive/SzException.h"

namespace sz {

namespace {

void zero(PROPVARIANT &v) noexcept
{
    // Zeroing the reserved fields and the whole union leaves no undefined bytes beyond the member
    // that is set.
    std::memset(static_cast<void *>(&v), 0, sizeof(PROPVARIANT));
}

[[noreturn]] void allocationFailed()
{
    throw SzException("Could not allocate memory for SzPropVariant string",
                      std::make_error_code(std::errc::not_enough_memory));
}

[[noreturn]] void wrongType(const char *message)
{
    throw SzException(message, szErrorCode(kWrongVariantType));
}

} // namespace

SzPropVariant::SzPropVariant() noexcept
{
    zero(*this);
}

SzPropVariant::SzPropVariant(bool value) noexcept
{
    zero(*this);
    vt = VT_BOOL;
    // True is stored as -1, with all bits set, and false as 0.
    boolVal = value ? VARIANT_BOOL(-1) : VARIANT_BOOL(0);
}

SzPropVariant::SzPropVariant(uint32_t value) noexcept
{
    zero(*this);
    vt = VT_UI4;
    ulVal = value;
}

SzPropVariant::SzPropVariant(uint64_t value) noexcept
{
    zero(*this);
    vt = VT_UI8;
    uhVal = value;
}

SzPropVariant::SzPropVariant(FILETIME value) noexcept
{
    zero(*this);
    vt = VT_FILETIME;
    filetime = value;
}

SzPropVariant::SzPropVariant(const std::wstring &value)
{
    zero(*this);
    vt = VT_BSTR;
    bstrVal = bstr::allocStringLen(value.data(), static_cast<uint32_t>(value.size()));
    if (!bstrVal) {
        zero(*this);
        allocationFailed();
    }
}

SzPropVariant::SzPropVariant(const wchar_t *value)
{
    zero(*this);
    vt = VT_BSTR;
    // A null pointer gives a string variant with no storage, which getString returns as an empty
    // string.
    if (!value)
        return;
    bstrVal = bstr::allocString(value);
    if (!bstrVal) {
        zero(*this);
        allocationFailed();
    }
}

SzPropVariant::SzPropVariant(const SzPropVariant &other)
{
    // The raw copy also copies the string pointer; it is replaced next so the two objects never
    // share one string.
    std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(PROPVARIANT));
    if (vt == VT_BSTR && other.bstrVal) {
        // Copying by byte length keeps the exact length, including embedded NUL characters.
        bstrVal = bstr::allocStringByteLen(reinterpret_cast<const char *>(other.bstrVal),
                                           bstr::stringByteLen(other.bstrVal));
        if (!bstrVal) {
            zero(*this);
            allocationFailed();
        }
    }
}

SzPropVariant::SzPropVariant(SzPropVariant &&other) noexcept
{
    std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(PROPVARIANT));
    // The source keeps VT_BSTR with a null string, so its destructor frees nothing.
    if (other.vt == VT_BSTR)
        other.bstrVal = nullptr;
}

SzPropVariant::~SzPropVariant()
{
    clear();
}

SzPropVariant &SzPropVariant::operator=(SzPropVariant &&other) noexcept
{
    if (this == &other)
        return *this;
    // The string held here is freed before the other value is taken over.
    clear();
    vt = other.vt;
    switch (vt) {
    case VT_I2:
    case VT_BOOL:
    case VT_UI2:
        uiVal = other.uiVal;
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        ulVal = other.ulVal;
        break;
    case VT_I1:
    case VT_UI1:
        bVal = other.bVal;
        break;
    case VT_I8:
    case VT_UI8:
    case VT_FILETIME:
        uhVal = other.uhVal;
        break;
    case VT_BSTR:
        // Ownership moves: the source is left with a null string it will not free.
        bstrVal = std::exchange(other.bstrVal, nullptr);
        break;
    default:
        break;
    }
    return *this;
}

SzPropVariant &SzPropVariant::operator=(const SzPropVariant &other)
{
    if (this != &other)
        *this = SzPropVariant(other);
    return *this;
}

void SzPropVariant::clear() noexcept
{
    if (vt == VT_BSTR && bstrVal)
        bstr::freeString(bstrVal);
    zero(*this);
}

bool SzPropVariant::isUInt32() const noexcept
{
    return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT;
}

bool SzPropVariant::getBool() const
{
    if (vt != VT_BOOL)
        wrongType("SzPropVariant is not a bool");
    return boolVal != 0;
}

std::wstring SzPropVariant::getString() const
{
    if (vt != VT_BSTR)
        wrongType("SzPropVariant is not a string");
    if (!bstrVal)
        return {};
    // The length comes from stringLen rather than a terminator, so embedded NUL characters are
    // kept.
    return std::wstring(bstrVal, bstr::stringLen(bstrVal));
}

uint32_t SzPropVariant::getUInt32() const
{
    switch (vt) {
    case VT_UI1: return bVal;
    case VT_UI2: return uiVal;
    case VT_UI4:
    case VT_UINT: return ulVal;
    default: wrongType("SzPropVariant is not a 32-bits unsigned integer");
    }
}

uint64_t SzPropVariant::getUInt64() const
{
    switch (vt) {
    // Every unsigned width up to 64 bits is widened here, while getUInt32 rejects VT_UI8.
    case VT_UI1: return bVal;
    case VT_UI2: return uiVal;
    case VT_UI4:
    case VT_UINT: return ulVal;
    case VT_UI8: return uhVal;
    default: wrongType("SzPropVariant is not a 64-bits unsigned integer");
    }
}

FILETIME SzPropVariant::getFileTime() const
{
    if (vt != VT_FILETIME)
        wrongType("SzPropVariant is not a FILETIME");
    return filetime;
}

SzPropVariantType SzPropVariant::type() const
{
    switch (vt) {
    case VT_EMPTY: return SzPropVariantType::Empty;
    case VT_BOOL: return SzPropVariantType::Bool;
    case VT_BSTR: return SzPropVariantType::String;
    case VT_UI1: return SzPropVariantType::UInt8;
    case VT_UI2: return SzPropVariantType::UInt16;
    case VT_UI4:
    case VT_UINT: return SzPropVariantType::UInt32;
    case VT_UI8: return SzPropVariantType::UInt64;
    case VT_I1: return SzPropVariantType::Int8;
    case VT_I2: return SzPropVariantType::Int16;
    case VT_I4:
    case VT_INT: return SzPropVariantType::Int32;
    case VT_I8: return SzPropVariantType::Int64;
    case VT_FILETIME: return SzPropVariantType::FileTime;
    default:
        // Unknown kinds throw invalid_argument rather than kWrongVariantType.
        throw SzException("Property type is not supported", std::make_error_code(std::errc::invalid_argument));
    }
}

} // namespace sz
