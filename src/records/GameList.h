#pragma once
// One page of the catalogue's game list with the filter groups of the browse page.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/Game.h"

namespace apifox {

// One entry of a filter group (a category, a platform or a language).
struct GroupItem
{
    std::string count;
    std::string id;
    std::string name;
};

struct GameList
{
    std::vector<GroupItem> categorygroup;
    std::optional<std::string> count;
    std::vector<GroupItem> emulatorgroup;
    std::vector<Game> gamelist;
    std::vector<GroupItem> languagegroup;
    std::string msg;
    std::int64_t status = 0;
};

void from_json(const nlohmann::json &j, GroupItem &item);
void from_json(const nlohmann::json &j, GameList &list);

} // namespace apifox
