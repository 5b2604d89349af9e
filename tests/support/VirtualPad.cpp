/*
 * Attaches an SDL virtual joystick, either a full game controller or a two-axis, two-button flight
 * stick, opens it, and sets its buttons and axes. Every SDL call here holds the shared SDL context
 * mutex. SDL passes rumble requests to onRumble, which stores them in the public rumble member.
 * detach closes and removes the device, and the destructor calls it. A second call returns early
 * because the joystick pointer is already null.
 */
#include "support/VirtualPad.h"

#include "platform/SdlContext.h"

#include <gtest/gtest.h>

#include <mutex>

namespace tenrik::test {
namespace {

int onRumble(void *userdata, Uint16 low, Uint16 high)
{
    // userdata is the pad's rumble member, set in the constructor. Its atomics let a test read it
    // from any thread.
    auto *r = static_cast<Rumble *>(userdata);
    r->low = low;
    r->high = high;
    ++r->calls;
    return 0;
}

} // namespace

VirtualPad::VirtualPad(bool gameController, uint16_t vendor, uint16_t product)
{
    std::lock_guard lock(platform::SdlContext::mutex());
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = gameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = gameController ? SDL_CONTROLLER_AXIS_MAX : 2;
    desc.nbuttons = gameController ? SDL_CONTROLLER_BUTTON_MAX : 2;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = gameController ? "Virtual Pad" : "Virtual Stick";
    desc.userdata = &rumble;
    desc.Rumble = onRumble;
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(device, 0) << SDL_GetError();
    // The instance id is kept because device indexes shift as joysticks come and go; detach finds
    // the device again by this id.
    m_id = SDL_JoystickGetDeviceInstanceID(device);
    m_joystick = SDL_JoystickOpen(device);
    EXPECT_NE(m_joystick, nullptr) << SDL_GetError();
}

VirtualPad::~VirtualPad()
{
    detach();
}

void VirtualPad::detach()
{
    std::lock_guard lock(platform::SdlContext::mutex());
    if (!m_joystick)
        return;
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == m_id)
            SDL_JoystickDetachVirtual(i);
}

void VirtualPad::button(SDL_GameControllerButton b, bool down)
{
    std::lock_guard lock(platform::SdlContext::mutex());
    SDL_JoystickSetVirtualButton(m_joystick, b, down ? 1 : 0);
}

void VirtualPad::axis(SDL_GameControllerAxis a, int16_t v)
{
    std::lock_guard lock(platform::SdlContext::mutex());
    SDL_JoystickSetVirtualAxis(m_joystick, a, v);
}

} // namespace tenrik::test
