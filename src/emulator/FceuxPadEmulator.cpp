/*
 * Before FCEUX starts, this loads its settings file into the shared store, writes each attached
 * pad's instance GUID into the pad block, and saves the file back. The order is required: load
 * fills the store that find returns, the GUIDs go straight into that entry's bytes, and save
 * encodes the store back into the map before writing.
 */
#include "emulator/FceuxPadEmulator.h"

#include <spdlog/spdlog.h>

#include <cstring>

#include "emulator/DirectInputPads.h"
#include "emulator/FceuxConfig.h"

namespace {

// The GUID's bytes in the memory order of the Windows structure, as FCEUX stores it.
void storeGuid(uint8_t *out, const platform::GUID &g)
{
    // Data1 goes out low byte first, so 0x11223344 becomes 44 33 22 11; Data2 and Data3 follow the
    // same order.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
    out[4] = static_cast<uint8_t>(g.Data2);
    out[5] = static_cast<uint8_t>(g.Data2 >> 8);
    out[6] = static_cast<uint8_t>(g.Data3);
    out[7] = static_cast<uint8_t>(g.Data3 >> 8);
    std::memcpy(out + 8, g.Data4, 8);
}

} // namespace

bool FceuxPadEmulator::onLaunchBefore(const db::Game &, const std::wstring &)
{
    const std::wstring path = padConfigPath();
    if (path.empty())
        return true;
    const DirectInputPads pads(isWindowsProgram(0));
    FceuxConfig::TextMap map;
    FceuxConfig::load(map, path);
    FceuxSetting *block = FceuxConfig::find("GamePadConfig");
    if (block) {
        for (size_t pad = 0; pad < pads.devices.size() && pad < FceuxConfig::kPads; ++pad) {
            for (size_t button = 0; button < FceuxConfig::kPadButtons; ++button) {
                // Pad 1, button 3 gives (1 * 10 + 3) * 84 + 20 = 1112, the first GUID (slot 0) of
                // that binding record.
                const size_t offset = (pad * FceuxConfig::kPadButtons + button) * FceuxConfig::kBindingSize
                                      + FceuxConfig::kBindingGuidOffset;
                storeGuid(block->bytes() + offset, pads.devices[pad].guidInstance);
            }
        }
    }
    if (!FceuxConfig::save(map, path))
        SPDLOG_WARN("fceux pad config not written. emu {}", m_row.name);
    return true;
}
