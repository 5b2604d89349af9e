/*
 * Presents the attached game controllers as DirectInput-style device records: create succeeds only
 * once SdlContext::acquire does, and enumDevices turns each JoystickList entry into a
 * DIDEVICEINSTANCEW and hands it to the caller's callback.
 */
#include "platform/DirectInput.h"

#include "platform/JoystickList.h"
#include "platform/SdlContext.h"
#include "platform/TextConversion.h"

namespace platform {
namespace {

void copyName(wchar_t *out, const std::string &name)
{
    const std::wstring w = TextConversion::wide(name);
    // The name arrays hold 260 wide characters, so at most 259 are copied and the last slot takes
    // the terminator.
    const size_t n = std::min<size_t>(w.size(), 259);
    w.copy(out, n);
    out[n] = L'\0';
}

} // namespace

std::unique_ptr<DirectInput8> DirectInput8::create()
{
    // When SdlContext::acquire fails, no object is made and the caller gets null.
    if (!SdlContext::acquire())
        return nullptr;
    return std::unique_ptr<DirectInput8>(new DirectInput8);
}

int DirectInput8::enumDevices(uint32_t devClass,
                              const std::function<int(const DIDEVICEINSTANCEW &)> &callback,
                              uint32_t)
{
    // A class of 0 is accepted as well as the game-controller class; any other class sees no
    // devices.
    if (devClass != DI8DEVCLASS_GAMECTRL && devClass != 0)
        return 0;
    for (const JoystickDevice &d : JoystickList::attached()) {
        DIDEVICEINSTANCEW info;
        info.guidInstance = d.instanceGuid;
        info.guidProduct = d.productGuid;
        info.dwDevType = DI8DEVTYPE_GAMEPAD;
        copyName(info.tszInstanceName, d.name);
        copyName(info.tszProductName, d.name);
        // Both names carry the same device name, and the type is always reported as a gamepad.
        if (callback(info) == DIENUM_STOP)
            break;
    }
    return 0;
}

} // namespace platform
