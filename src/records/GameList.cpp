/*
 * Fills one game-list page and its filter groups; only count is optional, so a reply missing any
 * other key, or a game missing a required key, throws.
 */
#include "records/GameList.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, GroupItem &item)
{
    // A group's count is a string, so a numeric count throws.
    field::required(j, "count", item.count);
    field::required(j, "id", item.id);
    field::required(j, "name", item.name);
}

void from_json(const nlohmann::json &j, GameList &list)
{
    field::required(j, "categorygroup", list.categorygroup);
    field::optional(j, "count", list.count);
    field::required(j, "emulatorgroup", list.emulatorgroup);
    field::required(j, "gamelist", list.gamelist);
    field::required(j, "languagegroup", list.languagegroup);
    field::required(j, "msg", list.msg);
    field::required(j, "status", list.status);
}

} // namespace apifox
