/*
 * Forwards the library's progress total and completed count to the handler's user callbacks,
 * catching anything they throw and answering the caller's chosen code instead.
 */
#include "archive/ArchiveCallback.h"

#include "archive/SzAbstractArchiveHandler.h"

namespace sz {

HRESULT ArchiveCallback::reportTotal(uint64_t total, HRESULT onException) const noexcept
{
    try {
        if (auto callback = m_handler.totalCallback())
            callback(total);
        return S_OK;
    } catch (...) {
        return onException;
    }
}

HRESULT ArchiveCallback::reportCompleted(const uint64_t *completeValue, HRESULT onException) const noexcept
{
    try {
        if (completeValue) {
            if (auto callback = m_handler.progressCallback()) {
                // A progress callback that answers false asks to stop, so the call answers
                // E_ABORT.
                if (!callback(*completeValue))
                    return E_ABORT;
            }
        }
        return S_OK;
    } catch (...) {
        return onException;
    }
}

} // namespace sz
