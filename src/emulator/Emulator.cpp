/*
 * Builds the launcher for a library emulator row and starts the base emulator. create checks the
 * row's platform code, then picks a subclass by platform or by the row's id. onLaunch builds the
 * command line from the row and the ROM path, which is turned into its Windows form when the
 * executable is a Windows program. It then hands that command line to launchWithParam, which fills
 * the SHELLEXECUTEINFOW with the emulator folder, executable and parameters and starts the
 * program. The remaining hooks succeed without acting, so a subclass overrides only the steps it
 * changes.
 */
#include "emulator/Emulator.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <stdexcept>

#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "emulator/EmulatorUtil.h"
#include "emulator/FBAlphaEmulator.h"
#include "emulator/FceuxPadEmulator.h"
#include "emulator/FusionPadEmulator.h"
#include "emulator/MameEmulator.h"
#include "emulator/NdsEmulator.h"
#include "emulator/PackagePath.h"
#include "emulator/PcEmulator.h"
#include "emulator/Project64PadEmulator.h"

namespace {

constexpr int64_t kPc = 138;
constexpr int64_t kNds = 127;

} // namespace

std::shared_ptr<Emulator> Emulator::create(const db::Emulator &row)
{
    try {
        // A code too wide for int would be cut by the cast and could land on a known code, so it
        // is refused like an unknown one.
        if (row.emu_type != static_cast<int>(row.emu_type))
            throw std::out_of_range("type");
        // Called only for its std::out_of_range: the constructor's getEmulatorDir would raise it
        // for this code instead.
        EmulatorUtil::getTypeName(static_cast<int>(row.emu_type));
    } catch (const std::out_of_range &) {
        SPDLOG_ERROR("no launcher for emu {}, unknown type {}", row.id, row.emu_type);
        return nullptr;
    }
    // PC rows take PcEmulator whatever their id.
    if (row.emu_type == kPc)
        return std::make_shared<PcEmulator>(row);
    // Ids are matched before the NDS check, so an NDS row with a listed id gets that id's class.
    switch (row.id) {
    case 1220001:
        return std::make_shared<FusionPadEmulator>(row);
    case 1230001:
    case 1460001:
        return std::make_shared<MameEmulator>(row);
    case 1250001:
        return std::make_shared<FceuxPadEmulator>(row);
    case 1260001:
        return std::make_shared<FBAlphaEmulator>(row);
    case 1300001:
        return std::make_shared<Project64PadEmulator>(row);
    default:
        break;
    }
    if (row.emu_type == kNds)
        return std::make_shared<NdsEmulator>(row);
    return std::make_shared<Emulator>(row);
}

Emulator::Emulator(db::Emulator row)
    : m_row(std::move(row)), m_dir(EmulatorUtil::getEmulatorDir(static_cast<int>(m_row.emu_type), m_row.name))
{
}

std::wstring Emulator::executable(int index) const
{
    // A negative index is refused here, before the cast to size_t would turn it into a huge one.
    if (index < 0 || static_cast<size_t>(index) >= m_row.executes.size()) {
        SPDLOG_ERROR("emu {} has no executable {}", m_row.name, index);
        return {};
    }
    const std::string &name = m_row.executes[static_cast<size_t>(index)];
    // A name that PackagePath::isInside rejects is not started.
    if (!PackagePath::isInside(name)) {
        SPDLOG_ERROR("executable refused, emu {}: {}", m_row.name, name);
        return {};
    }
    return StrUtil::utf8ToWide(name);
}

bool Emulator::isWindowsProgram(int index) const
{
    // No executable gives false without probing the file.
    const std::wstring file = executable(index);
    return !file.empty()
           && platform::Process::isWindowsExecutable(
               StrUtil::wideToUtf8(FileUtil::normalizeSeparators(m_dir + L"/" + file)));
}

std::wstring Emulator::romForProgram(const std::wstring &romPath, int index) const
{
    // An empty ROM path (the emulator opened without a game) stays empty.
    if (romPath.empty() || !isWindowsProgram(index))
        return romPath;
    return EmulatorUtil::programPath(romPath);
}

bool Emulator::onLaunch(const std::wstring &romPath, platform::SHELLEXECUTEINFOW *info, int index)
{
    const std::wstring param = EmulatorUtil::quoteArg(m_row, romForProgram(romPath, index));
    return launchWithParam(romPath, info, index, param);
}

bool Emulator::launchWithParam(const std::wstring &, platform::SHELLEXECUTEINFOW *info, int index,
                               const std::wstring &param)
{
    const std::wstring file = executable(index);
    // A null info gives false before anything is started.
    if (file.empty() || !info)
        return false;
    try {
        // Converting the folder can throw; that is logged and the launch is refused.
        info->lpDirectory = FileUtil::getAbsolutePath(m_dir);
    } catch (const std::exception &e) {
        SPDLOG_ERROR("emu folder unusable: {}", e.what());
        return false;
    }
    info->lpFile = file;
    info->lpParameters = param;
    info->nShow = platform::SW_SHOW;
    SPDLOG_DEBUG("shellExe param {}", StrUtil::wideToUtf8(param));
    return platform::ShellExecuteExW(info);
}

bool Emulator::onLaunchBefore(const db::Game &, const std::wstring &)
{
    return true;
}

bool Emulator::onLaunchLater(const platform::Process &, const db::Game &, const std::wstring &)
{
    return true;
}

bool Emulator::onGameExit(const db::Game &, const std::wstring &, uint32_t)
{
    return true;
}
