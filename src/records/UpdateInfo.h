#pragma once
// Reply of the version check: the newest version and where to get it.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace apifox {

struct UpdateInfo
{
    std::string description;
    std::string downloadurl;
    std::optional<std::string> pubdate;
    std::string version;
};

void from_json(const nlohmann::json &j, UpdateInfo &info);

} // namespace apifox
