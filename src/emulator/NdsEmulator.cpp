#include "emulator/NdsEmulator.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>

#include "app/ProgramStop.h"
#include "common/SysUtil.h"
#include "platform/WinHelper.h"

bool NdsEmulator::onLaunchLater(const platform::Process &, const db::Game &, const std::wstring &)
{
    if (!isWindowsProgram(0))
        return true;
    platform::WinHelper windows;
    if (!windows.open()) {
        SPDLOG_WARN("desmume dialog not closed: no window helper");
        return true;
    }
    // Counted from when the helper is ready, which under Wine may take seconds.
    const int64_t start = SysUtil::currentSeconds();
    platform::HWND dialog = 0;
    while (!(dialog = windows.findWindow(L"#32770", L"DeSmuME 0.9.11 svn0 x86-JIT"))) {
        // A quit ends the game: the dialog will not come, and the exit does not wait.
        if (SysUtil::currentSeconds() - start >= 5 || ProgramStop::requested())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The Escape goes to the active window: the dialog is brought to the front first, since
    // another window may be in front of it. Should the emulator have moved another window in
    // front in the meantime, the dialog is still there a moment later and gets another Escape.
    for (int attempt = 0; attempt < 3 && windows.isWindow(dialog); ++attempt) {
        SPDLOG_DEBUG("kill DeSmuME dialog");
        windows.setForegroundWindow(dialog);
        windows.setActiveWindow(dialog);
        windows.keyEvent(platform::VK_ESCAPE, false);
        windows.keyEvent(platform::VK_ESCAPE, true);
        for (int i = 0; i < 10 && windows.isWindow(dialog); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}
