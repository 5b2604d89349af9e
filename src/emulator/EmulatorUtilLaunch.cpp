// EmulatorUtil: the launch of a library game.
#include "emulator/EmulatorUtil.h"

#include <QCoreApplication>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/Config.h"
#include "app/Reporter.h"
#include "app/RunningGame.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "emulator/Emulator.h"
#include "emulator/GameUtil.h"
#include "emulator/PackagePath.h"
#include "platform/Process.h"
#include "platform/ShellExecute.h"
#include "platform/Wine.h"

namespace {

// Emu type that launchGame routes to runPcGame, which runs the path directly; every other type is
// run through an emulator.
constexpr int kPc = 138;

// Set from the first copy of a launch to its last clean-up: two launches at once would copy the
// same user configuration both ways at the same time and lose settings.
std::atomic<bool> g_launching{false};

// Guards g_observer between setLaunchObserver and notify.
std::mutex g_observerMutex;
// Callback told of the launch phases; while it is empty, notify does nothing.
std::function<void(EmulatorUtil::LaunchPhase)> g_observer;

// Scoped claim on g_launching: only the object that set the flag clears it in its destructor, so a
// refused launch cannot clear the flag of one still running.
class LaunchSlot
{
public:
    // exchange returns the earlier value: false means this object set the flag and now holds it,
    // true means another launch already held it.
    LaunchSlot() : m_held(!g_launching.exchange(true)) {}
    ~LaunchSlot()
    {
        if (m_held)
            g_launching.store(false);
    }
    // Not copyable: a copy would carry m_held and clear the flag a second time when destroyed.
    LaunchSlot(const LaunchSlot &) = delete;
    LaunchSlot &operator=(const LaunchSlot &) = delete;

    // Free to launch: no other launch in its sequence, no game of an earlier one still running.
    bool free() const { return m_held && !RunningGame::isRunning(); }

private:
    // Whether this object set g_launching; fixed at construction.
    const bool m_held;
};

// Copies the observer under the lock and calls the copy after releasing it, so the callback can
// call setLaunchObserver without blocking on the non-recursive g_observerMutex.
void notify(EmulatorUtil::LaunchPhase phase)
{
    std::function<void(EmulatorUtil::LaunchPhase)> observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer)
        observer(phase);
}

void refuseBusy()
{
    Reporter::warning(QCoreApplication::translate("EmulatorUtil", "请先关闭上个游戏"));
}

void reportStartFailure()
{
    Reporter::error(QCoreApplication::translate("EmulatorUtil", "游戏启动失败"));
}

// A Windows program needs Wine; without it the launch ends here, before anything is copied.
bool canRun(const std::wstring &program)
{
    // The normalized UTF-8 form serves the log and the Windows-executable test; the existence test
    // uses the wide path as given.
    const std::string path = StrUtil::wideToUtf8(FileUtil::normalizeSeparators(program));
    if (!FileUtil::exists(program)) {
        SPDLOG_ERROR("launch failed, program missing: {}", path);
        reportStartFailure();
        return false;
    }
    // A program that is not a Windows executable runs natively and skips both Wine checks.
    if (!platform::Process::isWindowsExecutable(path))
        return true;
    if (!platform::Wine::installed()) {
        SPDLOG_ERROR("launch failed, wine is not installed: {}", path);
        Reporter::error(QCoreApplication::translate("EmulatorUtil", "未安装Wine，无法运行Windows程序"));
        return false;
    }
    // Before the copy: the prefix decides where the documents folder is, and a prefix that
    // cannot be made would fail the start anyway. A preparation that failed before is tried
    // once more here.
    if (!platform::Wine::ensurePrefix()) {
        SPDLOG_ERROR("launch failed, {}", platform::Process::lastError());
        Reporter::error(QCoreApplication::translate("EmulatorUtil", "Wine 运行环境准备失败，无法启动游戏"));
        return false;
    }
    return true;
}

// The first part of the path whose name Windows cannot hold; empty when there is none. A
// Windows program under Wine could open no such file: the launch says so instead of handing
// it a path it cannot use.
std::wstring unholdablePart(const std::wstring &path)
{
    // Parts are tested from the root down, so the part reported is the one nearest the root; empty
    // parts from leading, doubled or trailing slashes are skipped.
    for (const std::wstring &part : StrUtil::splitW(FileUtil::normalizeSeparators(path), L"/")) {
        if (!part.empty() && !GameUtil::isHoldableName(part))
            return part;
    }
    return {};
}

// True means the launch must stop: the error is logged and the whole path, not just the bad part,
// is shown to the user.
bool refuseUnholdable(const std::wstring &path)
{
    const std::wstring part = unholdablePart(path);
    if (part.empty())
        return false;
    SPDLOG_ERROR("launch refused, a name windows cannot hold: {}", StrUtil::wideToUtf8(path));
    Reporter::error(QCoreApplication::translate("EmulatorUtil", "文件名中有 Windows 无法使用的字符，无法启动：%1")
                        .arg(QString::fromStdWString(path)));
    return true;
}

// Runs a game through the emulator of its type in this order: checks, end of a leftover instance,
// copy-in, onLaunchBefore, onLaunch, onLaunchLater, wait for the exit, copy-back, onGameExit.
// Returns false when a step before the wait fails, otherwise what onGameExit returns.
bool runEmuGame(const db::Game &game, const std::wstring &romPath)
{
    const std::shared_ptr<Emulator> emulator = EmulatorUtil::findEmulator(game.emu_type);
    if (!emulator) {
        SPDLOG_WARN("not exist emu by type {}", game.emu_type);
        return false;
    }
    const db::Emulator &row = emulator->row();
    // Only the first entry of executes is checked, and only it builds the program path tested by
    // canRun.
    if (row.executes.empty() || !PackagePath::isInside(row.executes.front())) {
        SPDLOG_ERROR("launch failed, emu {} has no usable executable", row.name);
        reportStartFailure();
        return false;
    }
    const std::wstring executable = StrUtil::utf8ToWide(row.executes.front());
    const std::wstring program = emulator->emulatorDir() + L"/" + executable;
    if (!canRun(program))
        return false;
    // The name check runs only for a Windows emulator and only when a ROM path is given.
    if (!romPath.empty()
        && platform::Process::isWindowsExecutable(StrUtil::wideToUtf8(FileUtil::normalizeSeparators(program)))
        && refuseUnholdable(romPath))
        return false;

    const int mode = Config::getControlMode();
    SPDLOG_INFO("control mode: {}", controlModeName(mode));
    // The 500 ms pause runs only when something was killed, giving the old instance time to go
    // before its configuration is copied in.
    if (SysUtil::killProcessByName(FileUtil::getFileName(executable)))
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

    notify(EmulatorUtil::LaunchPhase::CopyIn);
    // false selects the copy in; the same call with true after the exit copies back, with the same
    // control mode.
    emulator->onCopyConfig(romPath, false, mode);
    if (!emulator->onLaunchBefore(game, romPath)) {
        SPDLOG_ERROR("launch failed, emu {} not prepared", row.name);
        reportStartFailure();
        return false;
    }
    platform::SHELLEXECUTEINFOW info;
    // A false return and an invalid process handle both count as a failed start.
    if (!emulator->onLaunch(romPath, &info, 0) || !info.hProcess.valid()) {
        // Nothing ran, so nothing is copied back: the user's store stays as it was.
        SPDLOG_ERROR("launch failed, emu {} did not start", row.name);
        reportStartFailure();
        return false;
    }
    // Held from the start on, so the shutdown ends the emulator also during the window hooks.
    RunningGame::set(info.hProcess);
    if (!emulator->onLaunchLater(info.hProcess, game, romPath))
        return false;
    notify(EmulatorUtil::LaunchPhase::Running);
    // Blocks this thread until the process ends; the launch slot stays held through the whole
    // wait.
    info.hProcess.wait();
    // An exit code that cannot be read is logged and passed on as 0.
    const uint32_t exitCode = info.hProcess.exitCode().value_or(0);
    RunningGame::clear();
    SPDLOG_INFO("game exit. emu {}, code {}", row.name, exitCode);

    notify(EmulatorUtil::LaunchPhase::CopyBack);
    emulator->onCopyConfig(romPath, true, mode);
    const bool result = emulator->onGameExit(game, romPath, exitCode);
    info.hProcess.terminate(0);
    return result;
}

// Opens an emulator with no game: the same checks and copies as runEmuGame, without the kill,
// onLaunchBefore or onGameExit. The emulator is created from the row instead of looked up by type.
bool runEmulatorAlone(const db::Emulator &row)
{
    const std::shared_ptr<Emulator> emulator = Emulator::create(row);
    if (!emulator)
        return false;
    if (row.executes.empty() || !PackagePath::isInside(row.executes.front())) {
        SPDLOG_ERROR("open emu failed, {} has no usable executable", row.name);
        reportStartFailure();
        return false;
    }
    if (!canRun(emulator->emulatorDir() + L"/" + StrUtil::utf8ToWide(row.executes.front())))
        return false;
    const int mode = Config::getControlMode();
    SPDLOG_INFO("control mode: {}", controlModeName(mode));
    const std::wstring noRom;
    // Here a failed copy-in stops the open before any process starts.
    if (!emulator->onCopyConfig(noRom, false, mode))
        return false;
    platform::SHELLEXECUTEINFOW info;
    if (!emulator->launchWithParam(noRom, &info, 0, std::wstring()) || !info.hProcess.valid()) {
        SPDLOG_ERROR("open emu failed, {} did not start", row.name);
        reportStartFailure();
        return false;
    }
    RunningGame::set(info.hProcess);
    // If the hook fails, the new process is ended and the running game cleared, so no copy-back
    // happens.
    if (!emulator->onLaunchLater(info.hProcess, db::Game(), noRom)) {
        info.hProcess.terminate(0);
        RunningGame::clear();
        return false;
    }
    notify(EmulatorUtil::LaunchPhase::Running);
    info.hProcess.wait();
    RunningGame::clear();
    SPDLOG_INFO("emu exit. {}, code {}", row.name, info.hProcess.exitCode().value_or(0));
    notify(EmulatorUtil::LaunchPhase::CopyBack);
    emulator->onCopyConfig(noRom, true, mode);
    return true;
}

// Runs a PC program directly, with no configuration copy; false when a check fails or the program
// does not start.
bool runPcGame(const std::wstring &path)
{
    if (!canRun(path))
        return false;
    if (platform::Process::isWindowsExecutable(StrUtil::wideToUtf8(FileUtil::normalizeSeparators(path)))
        && refuseUnholdable(path))
        return false;
    // Unlike runEmuGame, no pause follows the kill.
    SysUtil::killProcessByName(FileUtil::getFileName(path));
    platform::SHELLEXECUTEINFOW info;
    // The program's folder is the working directory, and the file is given by name relative to it.
    info.lpDirectory = FileUtil::getParentPath(path);
    info.lpFile = FileUtil::getFileName(path);
    info.nShow = platform::SW_SHOW;
    if (!platform::ShellExecuteExW(&info)) {
        SPDLOG_ERROR("launch failed, pc game did not start: {}", StrUtil::wideToUtf8(path));
        reportStartFailure();
        return false;
    }
    RunningGame::set(info.hProcess);
    notify(EmulatorUtil::LaunchPhase::Running);
    info.hProcess.wait();
    RunningGame::clear();
    SPDLOG_INFO("game exit. code {}", info.hProcess.exitCode().value_or(0));
    return true;
}

} // namespace

// Chooses the path by emu type and drops its result; the slot lives until the branch returns, so
// it covers the whole wait.
void EmulatorUtil::launchGame(const db::Game &game, const std::wstring &romPath)
{
    // Taken before the check: a slot that did not get the flag leaves it as the other launch set
    // it.
    const LaunchSlot slot;
    if (!slot.free()) {
        refuseBusy();
        return;
    }
    SPDLOG_INFO("launch game. id: {}, name: {}, emu type: {}", game.id, game.name, game.emu_type);
    if (game.emu_type == kPc)
        runPcGame(romPath);
    else
        runEmuGame(game, romPath);
}

// Same busy check as launchGame, but returns the run's result; also false when busy.
bool EmulatorUtil::launchEmuGame(const db::Game &game, const std::wstring &romPath)
{
    const LaunchSlot slot;
    if (!slot.free()) {
        refuseBusy();
        return false;
    }
    return runEmuGame(game, romPath);
}

bool EmulatorUtil::launchPcGame(const std::wstring &path)
{
    const LaunchSlot slot;
    if (!slot.free()) {
        refuseBusy();
        return false;
    }
    return runPcGame(path);
}

bool EmulatorUtil::runEmulator(const db::Emulator &row)
{
    const LaunchSlot slot;
    if (!slot.free()) {
        refuseBusy();
        return false;
    }
    return runEmulatorAlone(row);
}

// An empty function clears the observer; a notify already running keeps using its own copy.
void EmulatorUtil::setLaunchObserver(std::function<void(LaunchPhase)> observer)
{
    std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}
