#pragma once
// Platform codes of games and emulator packages, with the table of their names. Pure, any thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum class EmulatorType : int32_t {
    ALLEMULATOR = 0,  // all platforms
    PS = 119,
    GBA = 120,
    SFC = 121,
    MD = 122,
    MAME = 123,
    GBC = 124,
    FC = 125,
    ARCADE = 126,
    NDS = 127,
    PSP = 129,
    N64 = 130,
    WSC = 131,
    DC = 133,
    PC = 138,
    WII = 140,
    PS2 = 142,
    MAMEPlus = 146,
    PCE = 148,
};

struct EmulatorTypeName
{
    EmulatorType type;
    std::string_view name;
};

// The 19 codes with their names, in table order (the order screens list platforms in).
const std::array<EmulatorTypeName, 19> &emulatorTypeNames();

// The name of a code; empty for a code that is not in the table.
std::string emulatorTypeName(int64_t code);
