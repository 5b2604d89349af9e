#include "records/Carousel.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, CarouselItem &item)
{
    field::optional(j, "game_id", item.game_id);
    field::required(j, "img_url", item.img_url);
    field::required(j, "turn_type", item.turn_type);
    field::optional(j, "turn_url", item.turn_url);
}

void to_json(nlohmann::json &j, const CarouselItem &item)
{
    j = nlohmann::json::object();
    j["game_id"] = item.game_id ? nlohmann::json(*item.game_id) : nlohmann::json(nullptr);
    j["img_url"] = item.img_url;
    j["turn_type"] = item.turn_type;
    j["turn_url"] = item.turn_url ? nlohmann::json(*item.turn_url) : nlohmann::json(nullptr);
}

void from_json(const nlohmann::json &j, CarouselResp &resp)
{
    field::required(j, "code", resp.code);
    field::required(j, "data", resp.data);
}

} // namespace apifox
