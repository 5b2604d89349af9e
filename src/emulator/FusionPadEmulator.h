#pragma once
// Fusion: before the start, its INI file is told which joysticks to use for one or two attached
// XInput pads. Thread affinity as Emulator.
#include "emulator/Emulator.h"

class FusionPadEmulator : public Emulator
{
public:
    using Emulator::Emulator;

    // One pad: "Joystick1Using" = "2"; two pads: also "Joystick2Using" = "3" (in the keys before
    // the first section); otherwise nothing. True.
    bool onLaunchBefore(const db::Game &game, const std::wstring &romPath) override;
};
