#pragma once
// MAME: as FB Alpha (ROM copy, executables tried in turn, window raised), and after the start
// its console window, titled with the full Windows path of the first executable, is minimised
// during the first 5 s. Thread affinity as Emulator.
#include "emulator/FBAlphaEmulator.h"

class MameEmulator : public FBAlphaEmulator
{
public:
    using FBAlphaEmulator::FBAlphaEmulator;

    // Minimises the console window whenever it shows during 5000 ms; true.
    bool onLaunchLater(const platform::Process &process, const db::Game &game,
                       const std::wstring &romPath) override;

    // The console window's title: the first executable's path as the emulator sees it.
    std::wstring consoleTitle() const;
};
