#pragma once
// The launcher of one installed emulator package: a copy of its library row, its install folder
// and the hooks the launch sequence calls in order (configuration in, prepare, start, act on the
// started program, configuration back, clean up). Subclasses adapt single hooks to particular
// emulators; Emulator::create picks the class for a row. One object serves one launch (or one
// opening of the emulator without a game) and is used by one thread at a time; the hooks block
// that thread (a pool thread during a launch).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/Emulator.h"
#include "db/Game.h"
#include "records/KeyConfig.h"
#include "platform/ShellExecute.h"

class Emulator
{
public:
    // The launcher for the row: by platform (PC), then by the service's emulator id, then by
    // platform (NDS), else the base class. Empty, and logged, when the row's platform has no
    // emulator folder.
    static std::shared_ptr<Emulator> create(const db::Emulator &row);

    // Keeps the row and computes its folder (EmulatorUtil::getEmulatorDir); raises
    // std::out_of_range for a platform without a folder, which create refuses beforehand.
    explicit Emulator(db::Emulator row);
    virtual ~Emulator() = default;
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    // Starts executable `index` with the parameters of the row and the ROM path.
    virtual bool onLaunch(const std::wstring &romPath, platform::SHELLEXECUTEINFOW *info, int index);
    // Starts executable `index` of the row in the emulator folder with `param` as its command
    // line. False, and nothing started, when the row has no such executable or it would lie
    // outside the emulator folder.
    virtual bool launchWithParam(const std::wstring &romPath, platform::SHELLEXECUTEINFOW *info, int index,
                                 const std::wstring &param);
    // Copies the store of the control mode into the emulator (back false) or the emulator's
    // files back into that store (back true), with the registry imports and exports of the row.
    virtual bool onCopyConfig(const std::wstring &romPath, bool back, int controlMode);
    virtual bool onLaunchBefore(const db::Game &game, const std::wstring &romPath);
    virtual bool onLaunchLater(const platform::Process &process, const db::Game &game,
                               const std::wstring &romPath);
    virtual bool onGameExit(const db::Game &game, const std::wstring &romPath, uint32_t exitCode);

    // Resolves a copy entry in place for the direction and control mode: source inside the user
    // store, target inside the emulator folder or the documents folder (a "$" prefix) or a
    // registry key, "~" replaced by the game's (or the default's) base name. False when the
    // entry is to be skipped; entries whose paths would leave those folders are refused and
    // logged.
    static bool resolveConfigPaths(apifox::KeyConfig &entry, const std::wstring &romBaseName,
                                   const std::wstring &emulatorDir, bool back, int controlMode);

    // The copy entries of key_configs then set_configs, duplicates removed; a column that is
    // not a JSON list of entries is logged and skipped, as is each entry that is not one.
    std::vector<apifox::KeyConfig> configEntries() const;

    const db::Emulator &row() const { return m_row; }
    const std::wstring &emulatorDir() const { return m_dir; }

protected:
    // The configuration file the pad writers edit: the first key_configs entry's target inside
    // the emulator folder. Empty (and logged) when the list has no usable first entry.
    std::wstring padConfigPath() const;
    // Executable `index` is a Windows program (it runs under Wine, where its windows are).
    bool isWindowsProgram(int index) const;
    // The ROM path as executable `index` will see it: its Windows form for a Windows program.
    std::wstring romForProgram(const std::wstring &romPath, int index) const;
    // The executable of that index as a path relative to the emulator folder; empty (and logged)
    // when there is none or it would not stay inside the folder.
    std::wstring executable(int index) const;

    const db::Emulator m_row;
    const std::wstring m_dir;
};
