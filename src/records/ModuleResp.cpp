/*
 * Fills the module-list reply and its items from parsed JSON, each key going into the member of
 * the same name through the field helpers.
 */
#include "records/ModuleResp.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, ModuleItem &item)
{
    field::required(j, "desc", item.desc);
    field::optional(j, "exe_name", item.exe_name);
    field::required(j, "id", item.id);
    field::required(j, "name", item.name);
    field::optional(j, "params", item.params);
    field::optional(j, "reg_name", item.reg_name);
    field::optional(j, "status", item.status);
    field::required(j, "url", item.url);
}

void from_json(const nlohmann::json &j, ModuleResp &resp)
{
    field::required(j, "code", resp.code);
    // Each element of "data" is converted by the ModuleItem overload above.
    field::optional(j, "data", resp.data);
}

} // namespace apifox
