#pragma once
// The reference count shared by every object we hand to the 7-Zip library. The library calls
// AddRef and Release from its own worker threads, so the count is atomic; the last Release
// destroys the object through its virtual destructor.
// Thread affinity: any thread.
#include <atomic>

#include "archive/SzTypes.h"

namespace sz {

class ComObject
{
public:
    ComObject() = default;
    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

protected:
    virtual ~ComObject() = default;

    ULONG addReference() { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG releaseReference()
    {
        const ULONG left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_references{0};
};

} // namespace sz
