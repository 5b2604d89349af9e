#pragma once
// Our stand-in for DirectInput 8's device enumeration: the attached game controllers with their
// instance and product GUIDs, read through SDL. Record layout and flags as DirectInput has them,
// so the pad writers read like the original. Any thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Guid.h"

namespace platform {

constexpr uint32_t DI8DEVCLASS_GAMECTRL = 4;
constexpr uint32_t DIEDFL_ATTACHEDONLY = 0x00000001;
constexpr int DIENUM_STOP = 0;
constexpr int DIENUM_CONTINUE = 1;
constexpr uint32_t DI8DEVTYPE_GAMEPAD = 0x15;

struct DIDEVICEINSTANCEW
{
    uint32_t dwSize = sizeof(DIDEVICEINSTANCEW);
    GUID guidInstance;
    GUID guidProduct;
    uint32_t dwDevType = 0;
    wchar_t tszInstanceName[260] = {};
    wchar_t tszProductName[260] = {};
    GUID guidFFDriver;
    uint16_t wUsagePage = 0;
    uint16_t wUsage = 0;
};

class DirectInput8
{
public:
    // Null when the pad layer cannot start (DirectInput8Create failing).
    static std::unique_ptr<DirectInput8> create();

    // Calls `callback` for each attached device of the class (only DI8DEVCLASS_GAMECTRL has
    // devices here) until it answers DIENUM_STOP. Returns 0.
    int enumDevices(uint32_t devClass, const std::function<int(const DIDEVICEINSTANCEW &)> &callback,
                    uint32_t flags);

private:
    DirectInput8() = default;
};

} // namespace platform
