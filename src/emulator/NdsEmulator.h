#pragma once
// DeSmuME for NDS: the dialog the emulator opens at start is dismissed with Escape. Thread
// affinity as Emulator.
#include "emulator/Emulator.h"

class NdsEmulator : public Emulator
{
public:
    using Emulator::Emulator;

    // Looks every 200 ms, for up to 5 s on the whole-second clock, for the dialog of class
    // "#32770" titled "DeSmuME 0.9.11 svn0 x86-JIT"; when found, activates it and presses and
    // releases Escape (again, up to three times, while it stays open for a second). True.
    bool onLaunchLater(const platform::Process &process, const db::Game &game,
                       const std::wstring &romPath) override;
};
