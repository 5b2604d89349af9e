#pragma once
// One game of the local library, as stored in the table "Game". Plain value type.
#include <cstdint>
#include <string>
#include <vector>

namespace db {

struct Game
{
    int64_t id = 0;             // catalogue id; imported local games stay below 1000000
    std::string icon;
    std::string size;           // display text
    std::string name;
    std::string save_menu;      // folder holding the game's files
    std::vector<std::string> filenames;
    int32_t emu_type = 0;       // EmulatorType code
    int32_t type = 0;           // 1 catalogue game, 2 imported local game
    int64_t update_time = 0;    // Unix seconds
    bool installed = false;
    int32_t lang = 0;
    // Not a column: the catalogue's file name while the record travels to the download engine.
    std::string filename;

    bool operator==(const Game &) const = default;
};

} // namespace db
