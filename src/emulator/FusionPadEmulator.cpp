/*
 * Sets Fusion's joystick keys from how many pads DirectInputPads finds. A failed write is only
 * logged, and the launch goes on.
 */
#include "emulator/FusionPadEmulator.h"

#include <spdlog/spdlog.h>

#include "emulator/DirectInputPads.h"
#include "platform/PrivateProfile.h"

bool FusionPadEmulator::onLaunchBefore(const db::Game &, const std::wstring &)
{
    const std::wstring path = padConfigPath();
    if (path.empty())
        return true;
    const DirectInputPads pads(isWindowsProgram(0));
    const size_t count = pads.devices.size();
    bool written = true;
    if (count == 1 || count == 2)
        written = WritePrivateProfileStringW(L"", L"Joystick1Using", L"2", path.c_str());
    if (count == 2)
        written = WritePrivateProfileStringW(L"", L"Joystick2Using", L"3", path.c_str()) && written;
    if (!written)
        SPDLOG_WARN("fusion pad config not written. emu {}", m_row.name);
    return true;
}
