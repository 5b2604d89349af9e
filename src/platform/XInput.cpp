#include "platform/XInput.h"

#include <atomic>
#include <memory>

#include "platform/SdlXInputBackend.h"

namespace platform {
namespace {

// Answers "no pad" for every index when SDL cannot read pads.
class NoPads final : public XInputBackend
{
public:
    uint32_t getState(uint32_t, XINPUT_STATE *) override { return XINPUT_NOT_CONNECTED; }
    uint32_t setState(uint32_t, XINPUT_VIBRATION *) override { return XINPUT_NOT_CONNECTED; }
};

XInputBackend &defaultBackend()
{
    static NoPads none;
    // Pads come from SDL; started on the first query and kept until the process ends.
    static XInputBackend *const chosen = [] () -> XInputBackend * {
        // Never destroyed: pool threads may still poll while the process exits.
        if (SdlXInputBackend *sdl = SdlXInputBackend::create().release())
            return sdl;
        return &none;
    }();
    return *chosen;
}

std::atomic<XInputBackend *> g_backend{nullptr};

} // namespace

void setXInputBackend(XInputBackend *backend)
{
    g_backend.store(backend);
}

XInputBackend &xinputBackend()
{
    XInputBackend *b = g_backend.load();
    return b ? *b : defaultBackend();
}

} // namespace platform

uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE *state)
{
    if (userIndex > 3 || !state)
        return XINPUT_NOT_CONNECTED;
    return platform::xinputBackend().getState(userIndex, state);
}

uint32_t XInputSetState(uint32_t userIndex, XINPUT_VIBRATION *vibration)
{
    if (userIndex > 3 || !vibration)
        return XINPUT_NOT_CONNECTED;
    return platform::xinputBackend().setState(userIndex, vibration);
}
