/*
 * Accepts every configuration copy without touching any file, so the launch goes on.
 */
#include "emulator/PcEmulator.h"

bool PcEmulator::onCopyConfig(const std::wstring &, bool, int)
{
    return true;
}
