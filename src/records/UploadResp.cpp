/*
 * Fills the upload reply and the stored file's addresses from parsed JSON, each key going into its
 * same-named member; "data" is converted by the UploadData overload.
 */
#include "records/UploadResp.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, UploadData &data)
{
    field::required(j, "fullurl", data.fullurl);
    field::required(j, "url", data.url);
}

void from_json(const nlohmann::json &j, UploadResp &resp)
{
    field::required(j, "code", resp.code);
    field::optional(j, "data", resp.data);
    field::required(j, "msg", resp.msg);
    field::optional(j, "time", resp.time);
}

} // namespace apifox
