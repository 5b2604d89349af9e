/*
 * Before a start, writes the GUID text of each of one or two pads found by DirectInputPads under
 * "GUID" in the "DirectInput-Controller N" sections of the file padConfigPath names. With no path,
 * or any other pad count, nothing is written, and every path returns true so the launch goes on.
 */
#include "emulator/Project64PadEmulator.h"

#include <spdlog/spdlog.h>

#include "common/StrUtil.h"
#include "emulator/DirectInputPads.h"
#include "platform/PrivateProfile.h"

bool Project64PadEmulator::onLaunchBefore(const db::Game &, const std::wstring &)
{
    const std::wstring path = padConfigPath();
    if (path.empty())
        return true;
    const DirectInputPads pads(isWindowsProgram(0));
    const size_t count = pads.devices.size();
    if (count != 1 && count != 2)
        return true;
    bool written = true;
    for (size_t i = 0; i < count; ++i) {
        const std::wstring section = L"DirectInput-Controller " + std::to_wstring(i);
        const std::wstring guid = StrUtil::utf8ToWide(pads.guidText(i));
        // The write comes before "&& written", so every section is still tried after one fails; a
        // failure only logs a warning.
        written = WritePrivateProfileStringW(section.c_str(), L"GUID", guid.c_str(), path.c_str()) && written;
    }
    if (!written)
        SPDLOG_WARN("project64 pad config not written. emu {}", m_row.name);
    return true;
}
