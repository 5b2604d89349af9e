#pragma once
// The attached gamepads that are XInput devices, as DirectInput enumerates them, for the pad
// writers: built by the constructor, in enumeration order, and dropped with the object. The
// instance GUIDs are those the emulator will see under Wine wherever Wine lists the same pad.
// Thread affinity: the thread that built it (a launch job's pool thread).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DirectInput.h"
#include "platform/WinHelper.h"

class DirectInputPads
{
public:
    // Enumerates the attached game controllers, keeping the XInput devices; empty when
    // DirectInput cannot be created. With `wineView`, for a Windows program, the instance GUIDs
    // are taken from DirectInput inside Wine where it lists the same pads.
    explicit DirectInputPads(bool wineView);

    // Keeps the device unless the list filters XInput devices and it is none; always continues.
    static int onDevice(const platform::DIDEVICEINSTANCEW &device, DirectInputPads &list);
    // Whether a Plug and Play device marked "IG_" has this product id (high 16 bits) and vendor
    // id (low 16 bits). False when the device data cannot be read.
    static bool isXInputDevice(uint32_t productVendor);
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" of the device's instance GUID; zeros outside the list.
    std::string guidText(size_t index) const;
    static std::string guidText(const platform::GUID &guid);

    // Gives each device the instance GUID of the pad Wine lists with the same product GUID (the
    // n-th of equal products to the n-th); devices Wine does not list keep theirs.
    static void useWineGuids(std::vector<platform::DIDEVICEINSTANCEW> &devices,
                             const std::vector<platform::WinePad> &winePads);

    bool filterXInput = false;
    std::unique_ptr<platform::DirectInput8> directInput;
    std::vector<platform::DIDEVICEINSTANCEW> devices;
};
