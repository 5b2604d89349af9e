/*
 * Maps up to four SDL game controllers onto XInput user indexes and reads them as XInput gamepad
 * records. Each getState or setState call takes the process-wide SDL lock and first runs
 * refreshLocked. refreshLocked drops slots whose controller was unplugged and places newly seen
 * controllers in the lowest free slot, so slots change only inside the lock. readPad converts
 * buttons, sticks and triggers into XInput's layout, and getState raises a slot's packet number
 * only when that record differs from the last one stored.
 */
#include "platform/SdlXInputBackend.h"


#include <algorithm>
#include <cstring>

#include "platform/SdlContext.h"

namespace platform {

struct SdlXInputBackend::Slot
{
    SDL_GameController *controller = nullptr;
    // The SDL instance id of the held controller, used to tell an already placed pad from a new
    // one; it is -1 in an empty slot.
    SDL_JoystickID id = -1;
    XINPUT_GAMEPAD last;
    // Counts changes of state, not reads, so an unchanged pad keeps reporting the same number.
    uint32_t packet = 0;
};

namespace {

constexpr int kSlots = 4;

// Negating SDL's -32768 gives 32768, which is clamped to 32767 so it fits int16_t.
int16_t invertAxis(int16_t v)
{
    // SDL counts down as positive, XInput up.
    return static_cast<int16_t>(std::clamp(-static_cast<int>(v), -32768, 32767));
}

uint8_t trigger(int16_t v)
{
    // Negative readings clamp to 0 and the range 0 to 32767 scales to 0 to 255; for example 16384
    // * 255 / 32767 gives 127.
    return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 32767) * 255 / 32767);
}

XINPUT_GAMEPAD readPad(SDL_GameController *c)
{
    static const struct
    {
        SDL_GameControllerButton sdl;
        uint16_t mask;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
    };
    const SdlFunctions &sdl = SdlContext::sdl();
    XINPUT_GAMEPAD g;
    for (const auto &b : buttons)
        if (sdl.SDL_GameControllerGetButton(c, b.sdl))
            g.wButtons |= b.mask;
    const auto axis = [&](SDL_GameControllerAxis a) { return sdl.SDL_GameControllerGetAxis(c, a); };
    g.bLeftTrigger = trigger(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    g.bRightTrigger = trigger(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    g.sThumbLX = axis(SDL_CONTROLLER_AXIS_LEFTX);
    g.sThumbLY = invertAxis(axis(SDL_CONTROLLER_AXIS_LEFTY));
    g.sThumbRX = axis(SDL_CONTROLLER_AXIS_RIGHTX);
    g.sThumbRY = invertAxis(axis(SDL_CONTROLLER_AXIS_RIGHTY));
    return g;
}

bool samePad(const XINPUT_GAMEPAD &a, const XINPUT_GAMEPAD &b)
{
    return a.wButtons == b.wButtons && a.bLeftTrigger == b.bLeftTrigger
           && a.bRightTrigger == b.bRightTrigger && a.sThumbLX == b.sThumbLX
           && a.sThumbLY == b.sThumbLY && a.sThumbRX == b.sThumbRX && a.sThumbRY == b.sThumbRY;
}

} // namespace

std::unique_ptr<SdlXInputBackend> SdlXInputBackend::create()
{
    if (!SdlContext::acquire())
        return nullptr;
    std::unique_ptr<SdlXInputBackend> backend(new SdlXInputBackend);
    backend->m_slots = std::make_unique<Slot[]>(kSlots);
    return backend;
}

SdlXInputBackend::~SdlXInputBackend()
{
    // Closing goes through the shared lock like every other SDL call.
    std::lock_guard lock(SdlContext::mutex());
    for (int i = 0; i < kSlots; ++i)
        if (m_slots[i].controller)
            SdlContext::sdl().SDL_GameControllerClose(m_slots[i].controller);
}

void SdlXInputBackend::refreshLocked()
{
    const SdlFunctions &sdl = SdlContext::sdl();
    sdl.SDL_GameControllerUpdate();
    for (int i = 0; i < kSlots; ++i) {
        Slot &s = m_slots[i];
        if (s.controller && !sdl.SDL_GameControllerGetAttached(s.controller)) {
            sdl.SDL_GameControllerClose(s.controller);
            // Resetting the slot frees its index for the next pad and restarts its packet count.
            s = Slot{};
        }
    }
    const int count = sdl.SDL_NumJoysticks();
    for (int d = 0; d < count; ++d) {
        if (!sdl.SDL_IsGameController(d))
            continue;
        const SDL_JoystickID id = sdl.SDL_JoystickGetDeviceInstanceID(d);
        bool known = false;
        for (int i = 0; i < kSlots; ++i)
            known = known || (m_slots[i].controller && m_slots[i].id == id);
        if (known)
            continue;
        int free = -1;
        for (int i = 0; i < kSlots && free < 0; ++i)
            if (!m_slots[i].controller)
                free = i;
        // When all four slots are taken, further devices wait until a slot frees up.
        if (free < 0)
            break;
        // If opening fails, the slot stays free and the device is tried again on the next refresh.
        if (SDL_GameController *c = sdl.SDL_GameControllerOpen(d)) {
            m_slots[free].controller = c;
            m_slots[free].id = id;
        }
    }
}

uint32_t SdlXInputBackend::getState(uint32_t userIndex, XINPUT_STATE *state)
{
    // An index of 4 or above, or a null record, answers as an absent pad.
    if (userIndex >= kSlots || !state)
        return XINPUT_NOT_CONNECTED;
    std::lock_guard lock(SdlContext::mutex());
    refreshLocked();
    Slot &s = m_slots[userIndex];
    if (!s.controller)
        return XINPUT_NOT_CONNECTED;
    const XINPUT_GAMEPAD now = readPad(s.controller);
    if (!samePad(now, s.last)) {
        s.last = now;
        ++s.packet;
    }
    state->dwPacketNumber = s.packet;
    state->Gamepad = now;
    return XINPUT_SUCCESS;
}

uint32_t SdlXInputBackend::setState(uint32_t userIndex, XINPUT_VIBRATION *vibration)
{
    if (userIndex >= kSlots || !vibration)
        return XINPUT_NOT_CONNECTED;
    std::lock_guard lock(SdlContext::mutex());
    refreshLocked();
    Slot &s = m_slots[userIndex];
    if (!s.controller)
        return XINPUT_NOT_CONNECTED;
    // XInput keeps a vibration until it is changed; SDL's longest rumble is about a minute.
    SdlContext::sdl().SDL_GameControllerRumble(s.controller, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed,
                             0xFFFF);
    return XINPUT_SUCCESS;
}

} // namespace platform
