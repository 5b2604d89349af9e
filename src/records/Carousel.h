#pragma once
// The home-page carousel: its pictures and the reply that lists them. A picture is also written
// back to JSON, because the featured page keeps it as text with the picture.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace apifox {

// One picture: opens the game "game_id" for turn_type 1, the address "turn_url" for 2.
struct CarouselItem
{
    std::optional<std::int64_t> game_id;
    std::string img_url;
    std::int64_t turn_type = 0;
    std::optional<std::string> turn_url;
};

struct CarouselResp
{
    std::int64_t code = 0;
    std::vector<CarouselItem> data;
};

// The carousel reply under the name the featured page uses.
using CarouselList = CarouselResp;

void from_json(const nlohmann::json &j, CarouselItem &item);
// The same four keys; an empty optional becomes null.
void to_json(nlohmann::json &j, const CarouselItem &item);
void from_json(const nlohmann::json &j, CarouselResp &resp);

} // namespace apifox
