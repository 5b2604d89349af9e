/*
 * Maps platform codes to their names through one fixed table, built once on first use and returned
 * by reference; the name lookup scans it in table order.
 */
#include "app/EmulatorType.h"

const std::array<EmulatorTypeName, 19> &emulatorTypeNames()
{
    static const std::array<EmulatorTypeName, 19> table{{
        {EmulatorType::ALLEMULATOR, "ALLEMULATOR"},
        {EmulatorType::PS, "PS"},
        {EmulatorType::GBA, "GBA"},
        {EmulatorType::SFC, "SFC"},
        {EmulatorType::MD, "MD"},
        {EmulatorType::MAME, "MAME"},
        {EmulatorType::GBC, "GBC"},
        {EmulatorType::FC, "FC"},
        {EmulatorType::ARCADE, "ARCADE"},
        {EmulatorType::NDS, "NDS"},
        {EmulatorType::PSP, "PSP"},
        {EmulatorType::N64, "N64"},
        {EmulatorType::WSC, "WSC"},
        {EmulatorType::DC, "DC"},
        {EmulatorType::PC, "PC"},
        {EmulatorType::WII, "WII"},
        {EmulatorType::PS2, "PS2"},
        {EmulatorType::MAMEPlus, "MAMEPlus"},
        {EmulatorType::PCE, "PCE"},
    }};
    return table;
}

// A linear search over the 19 entries, comparing the code with each enum value widened to int64_t,
// so a code outside the table matches nothing; for example 125 gives "FC" and 128 gives an empty
// string.
std::string emulatorTypeName(int64_t code)
{
    for (const auto &entry : emulatorTypeNames()) {
        if (static_cast<int64_t>(entry.type) == code)
            return std::string(entry.name);
    }
    return {};
}
