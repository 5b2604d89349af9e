#pragma once
// Our stand-in for XInput 1.4: the state and vibration of the pads with user index 0 to 3.
// Record layouts and button masks are those of the published XInput interface, so callers read
// like the original. Calls go to the process-wide backend; tests install a fake one.
// Thread affinity: any thread.
#include <cstdint>

struct XINPUT_GAMEPAD
{
    uint16_t wButtons = 0;
    uint8_t bLeftTrigger = 0;
    uint8_t bRightTrigger = 0;
    int16_t sThumbLX = 0;
    int16_t sThumbLY = 0;
    int16_t sThumbRX = 0;
    int16_t sThumbRY = 0;
};

struct XINPUT_STATE
{
    uint32_t dwPacketNumber = 0;
    XINPUT_GAMEPAD Gamepad;
};

struct XINPUT_VIBRATION
{
    uint16_t wLeftMotorSpeed = 0;
    uint16_t wRightMotorSpeed = 0;
};

constexpr uint16_t XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t XINPUT_GAMEPAD_START = 0x0010;
constexpr uint16_t XINPUT_GAMEPAD_BACK = 0x0020;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t XINPUT_GAMEPAD_A = 0x1000;
constexpr uint16_t XINPUT_GAMEPAD_B = 0x2000;
constexpr uint16_t XINPUT_GAMEPAD_X = 0x4000;
constexpr uint16_t XINPUT_GAMEPAD_Y = 0x8000;

constexpr uint32_t XINPUT_SUCCESS = 0;                // ERROR_SUCCESS
constexpr uint32_t XINPUT_NOT_CONNECTED = 1167;       // ERROR_DEVICE_NOT_CONNECTED

namespace platform {

// The source of pad state behind XInputGetState / XInputSetState.
class XInputBackend
{
public:
    virtual ~XInputBackend() = default;
    // XINPUT_SUCCESS when a pad answers at the user index, else an error value.
    virtual uint32_t getState(uint32_t userIndex, XINPUT_STATE *state) = 0;
    virtual uint32_t setState(uint32_t userIndex, XINPUT_VIBRATION *vibration) = 0;
};

// Replaces the process-wide backend (nullptr restores the default one). The caller keeps
// ownership and must keep the object alive while it is installed.
void setXInputBackend(XInputBackend *backend);
XInputBackend &xinputBackend();

} // namespace platform

uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE *state);
uint32_t XInputSetState(uint32_t userIndex, XINPUT_VIBRATION *vibration);
