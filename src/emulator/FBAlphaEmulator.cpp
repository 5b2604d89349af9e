#include "emulator/FBAlphaEmulator.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/ProgramStop.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "emulator/EmulatorUtil.h"
#include "platform/WinHelper.h"

namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Brings the window of class "FB Alpha" to the front every 200 ms from about 2.2 s after the
// start until the whole-second clock has moved on by more than 3; a title holding "未载入" (no
// game loaded) is left where it is. The helper that reaches the window may itself take seconds
// to start under Wine: the phase then ends as long after it is ready as it would have after the
// start.
void raiseWindow()
{
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    int64_t start = SysUtil::currentSeconds();
    platform::WinHelper windows;
    if (!windows.open()) {
        SPDLOG_WARN("fb alpha window not raised: no window helper");
        return;
    }
    start = std::max(start, SysUtil::currentSeconds() - 2);
    // A quit ends the game: the exit does not wait for the window.
    while (Clock::now() < begin + std::chrono::milliseconds(2000) && !ProgramStop::requested())
        sleepMs(50);
    do {
        sleepMs(200);
        const platform::HWND hwnd = windows.findWindow(L"FB Alpha", L"");
        if (!hwnd)
            continue;
        const std::wstring title = windows.windowText(hwnd);
        if (title.find(L"未载入") == std::wstring::npos)
            windows.setForegroundWindow(hwnd);
    } while (SysUtil::currentSeconds() - start <= 3 && !ProgramStop::requested());
}

} // namespace

std::wstring FBAlphaEmulator::romCopyPath(const std::wstring &romPath) const
{
    return m_dir + L"/roms/" + FileUtil::getFileName(romPath);
}

bool FBAlphaEmulator::onLaunch(const std::wstring &romPath, platform::SHELLEXECUTEINFOW *info, int)
{
    if (!info)
        return false;
    if (m_row.executes.empty()) {
        SPDLOG_ERROR("emu {} has no executable", m_row.name);
        return false;
    }
    bool running = false;
    int started = 0;
    for (size_t i = 0; i < m_row.executes.size() && !running; ++i) {
        started = static_cast<int>(i);
        const std::wstring param = EmulatorUtil::quoteArg(m_row, romForProgram(romPath, started));
        // A start that failed is no running emulator: go on with the next executable.
        if (!launchWithParam(romPath, info, started, param))
            continue;
        running = info->hProcess.wait(400) != platform::Process::WaitResult::Ended;
    }
    if (!running)
        return false;
    SPDLOG_INFO("launch success, emu {}, game {}", m_row.name, StrUtil::wideToUtf8(romPath));
    // Its windows live under Wine; a program of this system has none there.
    if (isWindowsProgram(started))
        raiseWindow();
    return true;
}

bool FBAlphaEmulator::hasRomCopy(const std::wstring &romPath) const
{
    // Without a game there is nothing to copy, and the "copy" would be the roms folder itself;
    // a ROM that already lies there is the player's own file, not a copy.
    return !FileUtil::getFileName(romPath).empty() && !FileUtil::sameFile(romPath, romCopyPath(romPath));
}

bool FBAlphaEmulator::onLaunchBefore(const db::Game &, const std::wstring &romPath)
{
    if (!hasRomCopy(romPath))
        return true;
    const std::wstring target = romCopyPath(romPath);
    FileUtil::createDirs(FileUtil::getParentPath(target));
    SPDLOG_DEBUG("onLaunchBefore, copy {} to {}", StrUtil::wideToUtf8(romPath), StrUtil::wideToUtf8(target));
    return FileUtil::copy(romPath, target, true);
}

bool FBAlphaEmulator::onGameExit(const db::Game &, const std::wstring &romPath, uint32_t)
{
    if (hasRomCopy(romPath))
        FileUtil::remove(romCopyPath(romPath));
    return true;
}
