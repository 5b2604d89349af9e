/*
 * Plugs virtual pads into SDL and reads them back through the XInput-style functions, an
 * SdlXInputBackend made directly, DirectInput enumeration and a WMI-style query. Each test
 * acquires the SDL context or is skipped, and resets the XInput backend to the default before it
 * runs. Pads are created and detached in each test to check state mapping, rumble, slot numbering,
 * GUIDs and device IDs.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <map>

#include "platform/DirectInput.h"
#include "platform/SdlContext.h"
#include "platform/SdlXInputBackend.h"
#include "platform/WmiProvider.h"
#include "platform/XInput.h"
#include "support/VirtualPad.h"

namespace {

using tenrik::test::VirtualPad;

class Gamepads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!platform::SdlContext::acquire())
            GTEST_SKIP() << "SDL cannot start here";
        // Resets whatever backend an earlier test installed, so the global XInput calls start from
        // the same backend each time.
        platform::setXInputBackend(nullptr); // the default one: SDL
    }
};

// Formats a GUID as 8-4-4-4-12 upper-case hex groups, with Data4 split into 2 bytes and 6 bytes;
// 36 characters and the terminator fit in 40.
std::string guidText(const platform::GUID &g)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

// Collects the attached game controllers in the order DirectInput reports them; returning
// DIENUM_CONTINUE keeps the enumeration going. EXPECT is used here because ASSERT macros need a
// void function.
std::vector<platform::DIDEVICEINSTANCEW> enumerate()
{
    std::vector<platform::DIDEVICEINSTANCEW> devices;
    auto di = platform::DirectInput8::create();
    EXPECT_NE(di, nullptr);
    di->enumDevices(platform::DI8DEVCLASS_GAMECTRL,
                    [&](const platform::DIDEVICEINSTANCEW &d) {
                        devices.push_back(d);
                        return platform::DIENUM_CONTINUE;
                    },
                    platform::DIEDFL_ATTACHEDONLY);
    return devices;
}

} // namespace

TEST_F(Gamepads, VirtualPadReadsBackThroughXInput)
{
    XINPUT_STATE s;
    EXPECT_EQ(XInputGetState(0, &s), XINPUT_NOT_CONNECTED);

    // The true argument gives the pad a controller layout, which is what makes it an XInput pad; a
    // pad made with false is not one.
    VirtualPad pad(true);
    // Seen once at rest first, as a real pad is when plugged in (SDL takes an axis's first value
    // as its resting point).
    ASSERT_EQ(XInputGetState(0, &s), XINPUT_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, 0);
    EXPECT_EQ(s.Gamepad.bLeftTrigger, 0);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // The raw trigger range of -32768..32767 maps onto 0..255, so 32767 gives 255 and the midpoint
    // 0 gives 127.
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0); // half way: the raw axis spans both signs
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    // Y axes are flipped: SDL's -32768 becomes 32767 because +32768 does not fit, and 32767
    // becomes -32767.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768); // SDL's up
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 1000);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // SDL's down

    ASSERT_EQ(XInputGetState(0, &s), XINPUT_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_START
                                      | XINPUT_GAMEPAD_RIGHT_SHOULDER);
    EXPECT_EQ(s.Gamepad.bLeftTrigger, 255);
    EXPECT_EQ(s.Gamepad.bRightTrigger, 127);
    EXPECT_EQ(s.Gamepad.sThumbLX, -32768);
    EXPECT_EQ(s.Gamepad.sThumbLY, 32767);
    EXPECT_EQ(s.Gamepad.sThumbRX, 1000);
    EXPECT_EQ(s.Gamepad.sThumbRY, -32767);
    EXPECT_EQ(XInputGetState(1, &s), XINPUT_NOT_CONNECTED);

    // The packet number must change once the state changes, here from releasing A between two
    // reads.
    const uint32_t packet = s.dwPacketNumber;
    XInputGetState(0, &s);
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    XINPUT_STATE later;
    ASSERT_EQ(XInputGetState(0, &later), XINPUT_SUCCESS);
    EXPECT_EQ(later.Gamepad.wButtons & XINPUT_GAMEPAD_A, 0);
    EXPECT_NE(later.dwPacketNumber, packet);

    // The low and high motor speeds must reach the pad unchanged, and slot 2 has no pad to receive
    // them.
    XINPUT_VIBRATION v{1000, 60000};
    EXPECT_EQ(XInputSetState(0, &v), XINPUT_SUCCESS);
    EXPECT_GE(pad.rumble.calls.load(), 1);
    EXPECT_EQ(pad.rumble.low.load(), 1000);
    EXPECT_EQ(pad.rumble.high.load(), 60000);
    EXPECT_EQ(XInputSetState(2, &v), XINPUT_NOT_CONNECTED);

    pad.detach();
    EXPECT_EQ(XInputGetState(0, &s), XINPUT_NOT_CONNECTED);
}

TEST_F(Gamepads, PadsKeepTheirIndexUntilUnplugged)
{
    auto backend = platform::SdlXInputBackend::create();
    ASSERT_NE(backend, nullptr);
    XINPUT_STATE s;
    auto first = std::make_unique<VirtualPad>(true);
    auto second = std::make_unique<VirtualPad>(true);
    // The stick exists in SDL but takes no XInput slot, so slot 2 stays empty with three devices
    // present.
    VirtualPad stick(false); // no controller layout: not an XInput pad
    second->button(SDL_CONTROLLER_BUTTON_B, true);
    // Slots follow creation order: first is 0, and second, with B held, is 1.
    ASSERT_EQ(backend->getState(0, &s), XINPUT_SUCCESS);
    ASSERT_EQ(backend->getState(1, &s), XINPUT_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, XINPUT_GAMEPAD_B);
    EXPECT_EQ(backend->getState(2, &s), XINPUT_NOT_CONNECTED);

    // Unplugging the first pad frees slot 0 without moving the second pad down.
    first->detach();
    EXPECT_EQ(backend->getState(0, &s), XINPUT_NOT_CONNECTED);
    ASSERT_EQ(backend->getState(1, &s), XINPUT_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, XINPUT_GAMEPAD_B);

    // A new pad takes the lowest free slot, 0, while the second pad stays at 1.
    VirtualPad third(true);
    third.button(SDL_CONTROLLER_BUTTON_Y, true);
    ASSERT_EQ(backend->getState(0, &s), XINPUT_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, XINPUT_GAMEPAD_Y);
    ASSERT_EQ(backend->getState(1, &s), XINPUT_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, XINPUT_GAMEPAD_B);
}

TEST_F(Gamepads, DirectInputAndPlugAndPlayTellXInputPadsApart)
{
    // The last two arguments are the vendor and product IDs.
    VirtualPad a(true, 0x045E, 0x028E);
    VirtualPad b(true, 0x045E, 0x028E);
    VirtualPad stick(false, 0x044F, 0xB10A);

    const auto devices = enumerate();
    // DirectInput counts all three devices, the stick included.
    ASSERT_EQ(devices.size(), 3u);
    // Data1 holds the product ID in its high 16 bits and the vendor ID in its low 16 bits: 0x028E
    // and 0x045E give 0x028E045E.
    EXPECT_EQ(devices[0].guidProduct.Data1, 0x028E045Eu);
    EXPECT_EQ(guidText(devices[0].guidProduct), "028E045E-0000-0000-0000-504944564944");
    EXPECT_EQ(devices[2].guidProduct.Data1, 0xB10A044Fu);
    // Two pads with the same IDs still get different instance GUIDs.
    EXPECT_NE(devices[0].guidInstance, devices[1].guidInstance);
    EXPECT_EQ(std::wstring(devices[0].tszProductName), L"Virtual Pad");
    // The same devices give the same instance GUIDs every time.
    const auto again = enumerate();
    for (size_t i = 0; i < devices.size(); ++i)
        EXPECT_EQ(guidText(again[i].guidInstance), guidText(devices[i].guidInstance));

    std::vector<platform::WmiRow> rows;
    // execQuery returns 0 on success and fills one map per device, from column name to value.
    ASSERT_EQ(platform::WmiProvider::execQuery(L"SELECT DeviceID FROM Win32_PNPEntity", rows), 0);
    std::vector<std::wstring> ids;
    for (const auto &row : rows)
        ids.push_back(std::get<std::wstring>(row.at(L"DeviceID")));
    ASSERT_EQ(ids.size(), 3u);
    // Only device IDs of XInput pads carry "IG_": both pads have it and the stick does not.
    EXPECT_NE(ids[0].find(L"VID_045E&PID_028E&IG_"), std::wstring::npos);
    EXPECT_NE(ids[1].find(L"IG_"), std::wstring::npos);
    EXPECT_NE(ids[2].find(L"VID_044F&PID_B10A"), std::wstring::npos);
    EXPECT_EQ(ids[2].find(L"IG_"), std::wstring::npos);

    rows.clear();
    // In LIKE, "_" matches any one character, so it is written as [_] to match a literal
    // underscore; the result is the two XInput pads.
    ASSERT_EQ(platform::WmiProvider::execQuery(
                  L"SELECT DeviceID FROM Win32_PNPEntity WHERE DeviceID LIKE '%IG[_]%'", rows), 0);
    EXPECT_EQ(rows.size(), 2u);
}
