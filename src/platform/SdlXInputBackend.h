#pragma once
// XInput over SDL2 game controllers: the first four controllers SDL knows the layout of take the
// user indexes 0 to 3, each keeping its index until it is unplugged (the lowest free index goes
// to the next pad plugged in), as XInput assigns them. Any thread.
#include <memory>

#include "platform/XInput.h"

namespace platform {

class SdlXInputBackend final : public XInputBackend
{
public:
    // Null when SDL's game-controller subsystem cannot start.
    static std::unique_ptr<SdlXInputBackend> create();
    ~SdlXInputBackend() override;

    uint32_t getState(uint32_t userIndex, XINPUT_STATE *state) override;
    uint32_t setState(uint32_t userIndex, XINPUT_VIBRATION *vibration) override;

private:
    SdlXInputBackend() = default;
    struct Slot;
    void refreshLocked();
    std::unique_ptr<Slot[]> m_slots;
};

} // namespace platform
