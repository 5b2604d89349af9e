#pragma once
// Library strings (BSTR) made and freed by the 7-Zip library's own functions, so that strings
// it hands us and strings we hand it share one allocator. While no library is loaded, strings
// are made the way the library makes them (measured: malloc behind a 32-bit byte-length
// prefix, freed with free), so either side can free them.
// Thread affinity: any thread.
#include <cstdint>

#include "archive/SzTypes.h"

namespace sz::bstr {

struct Functions
{
    BSTR (*allocString)(const wchar_t *) = nullptr;
    BSTR (*allocStringLen)(const wchar_t *, uint32_t) = nullptr;
    BSTR (*allocStringByteLen)(const char *, uint32_t) = nullptr;
    void (*freeString)(BSTR) = nullptr;
    uint32_t (*stringLen)(BSTR) = nullptr;
    uint32_t (*stringByteLen)(BSTR) = nullptr;
};

// A loaded library announces its functions and withdraws them before it is freed.
void attach(const Functions &functions);
void detach(const Functions &functions);

BSTR allocString(const wchar_t *text);
BSTR allocStringLen(const wchar_t *text, uint32_t length);
BSTR allocStringByteLen(const char *bytes, uint32_t length);
void freeString(BSTR text);
uint32_t stringLen(BSTR text);
uint32_t stringByteLen(BSTR text);

} // namespace sz::bstr
