#pragma once
// One emulator package as the web service describes it, with its install state (table
// "Emulator"). Plain value type.
#include <cstdint>
#include <string>
#include <vector>

namespace db {

struct Emulator
{
    int64_t id = 0;
    std::string name;
    std::string version;
    std::string download_url;
    std::string update_time;    // the service's text
    std::string desc;
    bool installed = false;
    int64_t emu_type = 0;       // EmulatorType code
    int32_t bit = 0;
    std::vector<std::string> executes;
    std::string execute_param;
    int64_t config_type = 0;
    std::string key_configs;    // JSON text of a list of apifox::KeyConfig
    std::string set_configs;    // JSON text of a list of apifox::KeyConfig
    // Each entry names one required runtime module as alternative module ids joined by "|".
    std::vector<std::string> dependencies;

    bool operator==(const Emulator &) const = default;
};

} // namespace db
