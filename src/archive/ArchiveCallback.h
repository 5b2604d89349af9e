#pragma once
// The root of the callbacks we hand the 7-Zip library: the atomic reference count and the
// archive handler whose password and user callbacks they use.
// Thread affinity: called from the library's threads.
#include "archive/ComObject.h"

namespace sz {

class SzAbstractArchiveHandler;

class ArchiveCallback : public ComObject
{
protected:
    explicit ArchiveCallback(const SzAbstractArchiveHandler &handler) : m_handler(handler) {}
    ~ArchiveCallback() override = default;

    // The progress calls of extraction and updating, forwarded to the handler's user callbacks.
    // Nothing may unwind into the library: a throwing callback answers onException.
    HRESULT reportTotal(uint64_t total, HRESULT onException) const noexcept;
    HRESULT reportCompleted(const uint64_t *completeValue, HRESULT onException) const noexcept;

    const SzAbstractArchiveHandler &m_handler;
};

} // namespace sz
