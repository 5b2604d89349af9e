/*
 * Fills the guest-registration reply from parsed JSON, each key going into its same-named member;
 * only _run_time goes through the optional helper, into an optional double.
 */
#include "records/UserInfo.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, UserInfo &info)
{
    field::optional(j, "_run_time", info._run_time);
    field::required(j, "msg", info.msg);
    field::required(j, "prohibited", info.prohibited);
    field::required(j, "status", info.status);
    field::required(j, "ticket", info.ticket);
    field::required(j, "uid", info.uid);
    field::required(j, "username", info.username);
}

} // namespace apifox
