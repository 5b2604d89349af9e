#pragma once
// The attached joysticks and game controllers as SDL sees them, with the identities that
// DirectInput and Plug and Play would give them: a stable instance GUID per device and the
// product GUID made of the vendor and product ids. Any thread.
#include <string>
#include <vector>

#include "platform/Guid.h"

namespace platform {

struct JoystickDevice
{
    std::string name;
    uint16_t vendor = 0;
    uint16_t product = 0;
    bool gameController = false; // SDL knows its layout: read as an XInput pad
    GUID instanceGuid;           // the same for the same device on every start
    GUID productGuid;            // Data1 = product id << 16 | vendor id, then "PIDVID"
};

class JoystickList
{
public:
    JoystickList() = delete;

    // In SDL's device order; empty when SDL cannot start.
    static std::vector<JoystickDevice> attached();
    static GUID productGuid(uint16_t vendor, uint16_t product);
};

} // namespace platform
