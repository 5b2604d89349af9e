#include "emulator/MameEmulator.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>

#include "app/ProgramStop.h"
#include "common/StrUtil.h"
#include "emulator/EmulatorUtil.h"
#include "platform/WinHelper.h"

std::wstring MameEmulator::consoleTitle() const
{
    if (m_row.executes.empty())
        return {};
    return EmulatorUtil::programPath(m_dir + L"/" + StrUtil::utf8ToWide(m_row.executes.front()));
}

bool MameEmulator::onLaunchLater(const platform::Process &, const db::Game &, const std::wstring &)
{
    const std::wstring title = consoleTitle();
    if (title.empty() || !isWindowsProgram(0))
        return true;
    platform::WinHelper windows;
    if (!windows.open()) {
        SPDLOG_WARN("mame console not minimised: no window helper");
        return true;
    }
    // Counted from when the helper is ready, which under Wine may take seconds.
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(5000);
    // A quit ends the game: nothing is left to minimise, and the exit does not wait.
    while (Clock::now() < end && !ProgramStop::requested()) {
        const platform::HWND hwnd = windows.findWindow(L"", title);
        if (hwnd && windows.isWindowVisible(hwnd) && !windows.isIconic(hwnd))
            windows.closeWindow(hwnd);
        // Each look is a round trip to the helper; a short pause keeps the loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}
