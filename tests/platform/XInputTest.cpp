/*
 * Installs a fake backend with one pad at index 1 and checks that XInputGetState and
 * XInputSetState reach it, with other indexes reporting not connected.
 */
#include <gtest/gtest.h>

#include "platform/XInput.h"

namespace {

class OnePad : public platform::XInputBackend
{
public:
    uint32_t getState(uint32_t i, XINPUT_STATE *s) override
    {
        // Only index 1 is connected, so indexes 0 and 4 both report not connected.
        if (i != 1)
            return XINPUT_NOT_CONNECTED;
        s->Gamepad.wButtons = XINPUT_GAMEPAD_A;
        return XINPUT_SUCCESS;
    }
    uint32_t setState(uint32_t i, XINPUT_VIBRATION *v) override
    {
        // Records the vibration before checking the index, so the test can read the speeds it
        // passed.
        last = *v;
        return i == 1 ? XINPUT_SUCCESS : XINPUT_NOT_CONNECTED;
    }
    XINPUT_VIBRATION last;
};

} // namespace

TEST(XInput, InstalledBackendAnswersAndOutOfRangeIndexesNever)
{
    OnePad pad;
    platform::setXInputBackend(&pad);
    XINPUT_STATE s;
    EXPECT_EQ(XInputGetState(0, &s), XINPUT_NOT_CONNECTED);
    EXPECT_EQ(XInputGetState(1, &s), XINPUT_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, XINPUT_GAMEPAD_A);
    EXPECT_EQ(XInputGetState(4, &s), XINPUT_NOT_CONNECTED);
    XINPUT_VIBRATION v{100, 200};
    EXPECT_EQ(XInputSetState(1, &v), XINPUT_SUCCESS);
    EXPECT_EQ(pad.last.wRightMotorSpeed, 200);
    // Unsets the backend so later tests don't reach this local pad after it is destroyed.
    platform::setXInputBackend(nullptr);
}
