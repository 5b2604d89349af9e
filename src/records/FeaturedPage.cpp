/*
 * Fills the featured page and its special-topic and advertisement entries; lists convert element
 * by element through these overloads and Game's, and a list is stored only once every element has
 * converted.
 */
#include "records/FeaturedPage.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, SpecialItem &item)
{
    field::optional(j, "banner", item.banner);
    // commentcount is the only required key here: a topic without it throws, and since
    // special_list converts as one list, the whole page conversion fails.
    field::required(j, "commentcount", item.commentcount);
    field::optional(j, "count", item.count);
    field::optional(j, "desc", item.desc);
    field::optional(j, "icon", item.icon);
    field::optional(j, "id", item.id);
    field::optional(j, "name", item.name);
}

// Every key is optional, so an ads-list element that is not an object, such as a bare string,
// becomes an AdItem with every member empty.
void from_json(const nlohmann::json &j, AdItem &item)
{
    field::optional(j, "action", item.action);
    field::optional(j, "ad_id", item.ad_id);
    field::optional(j, "attach_id", item.attach_id);
    field::optional(j, "desc", item.desc);
    field::optional(j, "device", item.device);
    field::optional(j, "group_id", item.group_id);
    field::optional(j, "icon", item.icon);
    field::optional(j, "id", item.id);
    field::optional(j, "needlogin", item.needlogin);
    field::optional(j, "order_num", item.order_num);
    field::optional(j, "target", item.target);
    field::optional(j, "title", item.title);
    field::optional(j, "version", item.version);
}

// Every key is optional and field::optional resets on a non-object, so a null or array reply
// yields a page with all members empty rather than an error.
void from_json(const nlohmann::json &j, FeaturedPage &page)
{
    field::optional(j, "ads_index_gamedetail", page.ads_index_gamedetail);
    field::optional(j, "ads_index_left", page.ads_index_left);
    field::optional(j, "game_list_action", page.game_list_action);
    field::optional(j, "game_list_fight", page.game_list_fight);
    field::optional(j, "game_list_hot", page.game_list_hot);
    field::optional(j, "game_list_new", page.game_list_new);
    field::optional(j, "game_list_racing", page.game_list_racing);
    field::optional(j, "game_list_recommend", page.game_list_recommend);
    field::optional(j, "game_list_shoot", page.game_list_shoot);
    field::optional(j, "game_list_totalhot", page.game_list_totalhot);
    field::optional(j, "game_top", page.game_top);
    field::optional(j, "special_list", page.special_list);
}

} // namespace apifox
