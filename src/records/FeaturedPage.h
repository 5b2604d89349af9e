/*
 * Declares the featured-page records; each list member is a std::optional vector that is empty
 * when its key is absent or null, and is filled only through the from_json overloads below.
 */
#pragma once
// The featured home page: game lists, special topics and advertisement slots, every key optional.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/Game.h"

namespace apifox {

// A special topic of the featured page.
struct SpecialItem
{
    std::optional<std::string> banner;
    // Plain and required: a topic whose commentcount is missing, not a number, or outside int64
    // range throws; a fraction is cut towards zero.
    std::int64_t commentcount = 0;
    std::optional<std::string> count;
    std::optional<std::string> desc;
    std::optional<std::string> icon;
    std::optional<std::string> id;
    std::optional<std::string> name;
};

// An advertisement slot of the featured page.
struct AdItem
{
    std::optional<std::string> action;
    std::optional<std::string> ad_id;
    std::optional<std::string> attach_id;
    std::optional<std::string> desc;
    std::optional<std::string> device;
    std::optional<std::string> group_id;
    std::optional<std::string> icon;
    std::optional<std::string> id;
    std::optional<std::string> needlogin;
    // Strings, not numbers: a JSON number here, such as "order_num": 3, throws a type error
    // instead of converting.
    std::optional<std::string> order_num;
    std::optional<std::string> target;
    std::optional<std::string> title;
    std::optional<std::string> version;
};

struct FeaturedPage
{
    std::optional<std::vector<AdItem>> ads_index_gamedetail;
    std::optional<std::vector<AdItem>> ads_index_left;
    std::optional<std::vector<Game>> game_list_action;
    std::optional<std::vector<Game>> game_list_fight;
    std::optional<std::vector<Game>> game_list_hot;
    std::optional<std::vector<Game>> game_list_new;
    std::optional<std::vector<Game>> game_list_racing;
    std::optional<std::vector<Game>> game_list_recommend;
    std::optional<std::vector<Game>> game_list_shoot;
    std::optional<std::vector<Game>> game_list_totalhot;
    // A single Game rather than a list; if any of its required keys is missing, the whole page
    // fails.
    std::optional<Game> game_top;
    std::optional<std::vector<SpecialItem>> special_list;
};

// Found by argument-dependent lookup from field::convert, which is how the vector members reach
// these element conversions.
void from_json(const nlohmann::json &j, SpecialItem &item);
void from_json(const nlohmann::json &j, AdItem &item);
void from_json(const nlohmann::json &j, FeaturedPage &page);

} // namespace apifox
