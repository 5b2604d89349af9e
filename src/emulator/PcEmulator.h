#pragma once
// A PC game's package: started like any emulator, with no configuration to copy. PC games are
// normally started by EmulatorUtil::launchPcGame instead. Thread affinity as Emulator.
#include "emulator/Emulator.h"

class PcEmulator : public Emulator
{
public:
    using Emulator::Emulator;

    // Copies nothing; true.
    bool onCopyConfig(const std::wstring &romPath, bool back, int controlMode) override;
};
