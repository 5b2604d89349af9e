#pragma once
// FCEUX: before the start, the attached XInput pads are written into FCEUX's settings file, so
// the bindings of its pads 1 to 4 name the pads attached now. Thread affinity as Emulator.
#include "emulator/Emulator.h"

class FceuxPadEmulator : public Emulator
{
public:
    using Emulator::Emulator;

    // Pad i (up to four) gets the instance GUID of the i-th device in slot 0 of each of its ten
    // button bindings; the file is loaded and saved also without pads. True.
    bool onLaunchBefore(const db::Game &game, const std::wstring &romPath) override;
};
