#pragma once
// A property value of the 7-Zip library: the library's PROPVARIANT itself (no added fields)
// with owned string storage, typed predicates and getters that refuse a value of another kind.
// Thread affinity: a plain value, one thread at a time.
#include <cstdint>
#include <string>

#include "archive/SzTypes.h"

namespace sz {

enum class SzPropVariantType {
    Empty = 0,
    Bool = 1,
    String = 2,
    UInt8 = 3,
    UInt16 = 4,
    UInt32 = 5,
    UInt64 = 6,
    Int8 = 7,
    Int16 = 8,
    Int32 = 9,
    Int64 = 10,
    FileTime = 11,
};

class SzPropVariant : public PROPVARIANT
{
public:
    SzPropVariant() noexcept;
    SzPropVariant(bool value) noexcept;
    SzPropVariant(uint32_t value) noexcept;
    SzPropVariant(uint64_t value) noexcept;
    SzPropVariant(FILETIME value) noexcept;
    SzPropVariant(const std::wstring &value);
    SzPropVariant(const wchar_t *value);
    SzPropVariant(const SzPropVariant &other);
    SzPropVariant(SzPropVariant &&other) noexcept;
    ~SzPropVariant();

    SzPropVariant &operator=(SzPropVariant &&other) noexcept;
    SzPropVariant &operator=(const SzPropVariant &other);

    void clear() noexcept;

    bool isEmpty() const noexcept { return vt == VT_EMPTY; }
    bool isBool() const noexcept { return vt == VT_BOOL; }
    bool isString() const noexcept { return vt == VT_BSTR; }
    bool isFileTime() const noexcept { return vt == VT_FILETIME; }
    bool isUInt32() const noexcept;

    bool getBool() const;
    std::wstring getString() const;
    uint32_t getUInt32() const;
    uint64_t getUInt64() const;
    FILETIME getFileTime() const;

    SzPropVariantType type() const;
};

} // namespace sz
