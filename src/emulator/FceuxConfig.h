#pragma once
// FCEUX's settings file: one "key value" per line, binary settings as "base64:" text. The file
// is read into an ordered text map, the keys FCEUX is known to use are decoded into one
// process-wide store, and after a change the store is encoded back into the map and the map
// written out; unknown keys pass through unchanged.
// Thread affinity: the store has no lock; only the FCEUX pad writer uses it, inside the one
// launch job that may run at a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emulator/FceuxSetting.h"

class FceuxConfig
{
public:
    FceuxConfig() = delete;

    // Key to value, both byte strings, in byte order of the keys ("!version" first).
    using TextMap = std::map<std::string, std::string>;

    // Layout of the pad block "GamePadConfig": 4 pads x 10 buttons x one binding record;
    // pad p, button b starts at (p * kPadButtons + b) * kBindingSize. In a record: slot kinds
    // (4 x 1 byte), device numbers (4 x 1), button numbers (4 x 2), slots in use (4), then
    // the device GUID of each slot (4 x 16, memory order of the Windows GUID).
    static constexpr std::size_t kPads = 4;
    static constexpr std::size_t kPadButtons = 10;
    static constexpr std::size_t kBindingSize = 84;
    static constexpr std::size_t kBindingGuidOffset = 20;
    static constexpr std::size_t kGuidSize = 16;

    // Empties the map and sets "!version" to "1"; when the file can be read, parses it into the
    // map and applies the map to the store. False when the file could not be read.
    static bool load(TextMap &map, const std::wstring &path);
    // Adds the lines of a file's bytes to the map; a later line replaces an earlier same key.
    static void parse(TextMap &map, const std::string &bytes);
    // Decodes every key of the list that the map holds into the list's values.
    static void apply(const TextMap &map, std::vector<FceuxSetting> &list);
    // Encodes every entry of the list into the map.
    static void collect(TextMap &map, const std::vector<FceuxSetting> &list);
    // Collects the store into the map and replaces the file with "key value\n" lines in map
    // order, atomically. False, and the file as it was, when it could not be written.
    static bool save(TextMap &map, const std::wstring &path);

    // Decodes one value into `length` bytes at dest ("base64:", "0x" hex, or a decimal integer
    // for lengths 1, 2 and 4). A failed base64 text leaves the groups before the fault decoded.
    static bool textToBytes(const std::string &text, uint8_t *dest, std::size_t length);
    // Unsigned decimal for lengths 1 and 2, signed for 4, "base64:" with padding otherwise.
    static std::string bytesToText(const uint8_t *bytes, std::size_t length);

    // The entry of the store with that key, or nullptr.
    static FceuxSetting *find(const std::string &name);

    // The process-wide store: FCEUX's known keys with their current values, filled with the
    // defaults at start and never reset.
    static std::vector<FceuxSetting> settings;
};
