/*
 * Fills the version-check reply from parsed JSON, each key going into its same-named member; only
 * pubdate goes through the optional helper.
 */
#include "records/UpdateInfo.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, UpdateInfo &info)
{
    field::required(j, "description", info.description);
    field::required(j, "downloadurl", info.downloadurl);
    field::optional(j, "pubdate", info.pubdate);
    field::required(j, "version", info.version);
}

} // namespace apifox
