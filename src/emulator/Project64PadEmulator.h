#pragma once
// Project64: before the start, its INI file gets the instance GUIDs of one or two attached
// XInput pads. Thread affinity as Emulator.
#include "emulator/Emulator.h"

class Project64PadEmulator : public Emulator
{
public:
    using Emulator::Emulator;

    // One pad: "GUID" in "DirectInput-Controller 0"; two pads: also in "DirectInput-Controller
    // 1"; otherwise nothing. True.
    bool onLaunchBefore(const db::Game &game, const std::wstring &romPath) override;
};
