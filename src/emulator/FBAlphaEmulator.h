#pragma once
// FB Alpha: the ROM is copied into the emulator's own "roms" folder for the game and removed
// after it; the executables are tried in turn until one keeps running, and the emulator's
// window (class "FB Alpha") is brought to the front during its first seconds unless its title
// says no game is loaded. Thread affinity as Emulator.
#include "emulator/Emulator.h"

class FBAlphaEmulator : public Emulator
{
public:
    using Emulator::Emulator;

    // Tries each executable in order until one still runs after 400 ms; false when none did
    // (or the row has none). Then raises the window from about 2.2 s to 3-4 s after the start.
    bool onLaunch(const std::wstring &romPath, platform::SHELLEXECUTEINFOW *info, int index) override;
    // Copies the ROM to "<emulator folder>/roms/<ROM file name>"; false when it cannot. Nothing
    // to do without a game or for a ROM that already is that file.
    bool onLaunchBefore(const db::Game &game, const std::wstring &romPath) override;
    // Removes that copy (never the player's own file); true whatever the removal did.
    bool onGameExit(const db::Game &game, const std::wstring &romPath, uint32_t exitCode) override;

protected:
    // "<emulator folder>/roms/<ROM file name>".
    std::wstring romCopyPath(const std::wstring &romPath) const;
    // There is a game and its file is not the one in the roms folder already.
    bool hasRomCopy(const std::wstring &romPath) const;
};
