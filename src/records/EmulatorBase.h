#pragma once
// One emulator package of the service's emulator list: a plain value, filled from JSON only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/KeyConfig.h"

namespace apifox {

struct EmulatorBase
{
    std::int64_t configtype = 0;
    std::optional<std::vector<std::string>> dependencies; // ids of the runtime modules it needs
    std::string description;
    std::string downloadurl;
    std::int64_t emulatorid = 0;
    std::int64_t emulatortype = 0;
    std::vector<std::string> execute;
    std::string executeparam;
    std::vector<KeyConfig> keyconfig;
    std::string name;
    std::vector<KeyConfig> setconfig;
    std::string system;
    std::string updatetime;
    std::string version;
};

void from_json(const nlohmann::json &j, EmulatorBase &emulator);

} // namespace apifox
