/*
 * Routes BSTR allocation through a swappable table of functions. Until a library attaches its own
 * table, a built-in allocator is used that stores a 32-bit byte length just before the returned
 * text. attach makes the newest table active, and detach falls back to the previous one. Every
 * public call reads the active table under the mutex and then calls it.
 */
#include "archive/SzBstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <vector>

namespace sz::bstr {

namespace {

BSTR ownAllocByteLen(const char *bytes, uint32_t length)
{
    if (length > 0xFFFFFFF0U)
        return nullptr;
    // Leaves room for a zero terminator and rounds down to a multiple of 4: with a 4-byte wchar_t,
    // 10 bytes give 10+4+3=17, rounded to 16, so 6 zero bytes follow the text.
    const std::size_t rounded = (static_cast<std::size_t>(length) + sizeof(wchar_t) + 3) & ~std::size_t(3);
    auto *block = static_cast<char *>(std::malloc(sizeof(uint32_t) + rounded));
    if (!block)
        return nullptr;
    std::memcpy(block, &length, sizeof(uint32_t));
    char *text = block + sizeof(uint32_t);
    if (bytes)
        std::memcpy(text, bytes, length);
    std::memset(text + length, 0, rounded - length);
    // The caller gets the address after the length prefix; ownByteLen and ownFree step back from
    // it.
    return reinterpret_cast<BSTR>(text);
}

BSTR ownAllocLen(const wchar_t *text, uint32_t length)
{
    if (length > 0x3FFFFFFCU)
        return nullptr;
    return ownAllocByteLen(reinterpret_cast<const char *>(text), length * uint32_t(sizeof(wchar_t)));
}

BSTR ownAlloc(const wchar_t *text)
{
    return text ? ownAllocLen(text, static_cast<uint32_t>(std::wcslen(text))) : nullptr;
}

uint32_t ownByteLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t length;
    std::memcpy(&length, reinterpret_cast<char *>(text) - sizeof(uint32_t), sizeof(uint32_t));
    return length;
}

uint32_t ownLen(BSTR text) { return ownByteLen(text) / uint32_t(sizeof(wchar_t)); }

void ownFree(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<char *>(text) - sizeof(uint32_t));
}

const Functions kOwn{ownAlloc, ownAllocLen, ownAllocByteLen, ownFree, ownLen, ownByteLen};

std::mutex gMutex;
Functions gActive = kOwn;
// One entry per loaded library, newest last.
std::vector<Functions> gAttached;

Functions active()
{
    std::lock_guard lock(gMutex);
    return gActive;
}

} // namespace

void attach(const Functions &functions)
{
    std::lock_guard lock(gMutex);
    gAttached.push_back(functions);
    gActive = functions;
}

void detach(const Functions &functions)
{
    std::lock_guard lock(gMutex);
    for (auto it = gAttached.rbegin(); it != gAttached.rend(); ++it) {
        // Matches tables by their free function and removes only the newest match, so two attaches
        // of the same table need two detaches.
        if (it->freeString == functions.freeString) {
            gAttached.erase(std::next(it).base());
            break;
        }
    }
    gActive = gAttached.empty() ? kOwn : gAttached.back();
}

BSTR allocString(const wchar_t *text) { return active().allocString(text); }
BSTR allocStringLen(const wchar_t *text, uint32_t length) { return active().allocStringLen(text, length); }
BSTR allocStringByteLen(const char *bytes, uint32_t length) { return active().allocStringByteLen(bytes, length); }
void freeString(BSTR text) { active().freeString(text); }
uint32_t stringLen(BSTR text) { return active().stringLen(text); }
uint32_t stringByteLen(BSTR text) { return active().stringByteLen(text); }

} // namespace sz::bstr
