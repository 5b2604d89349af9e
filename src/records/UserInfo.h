#pragma once
// Reply of the guest registration: the new user's id and ticket.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace apifox {

struct UserInfo
{
    std::optional<double> _run_time;
    std::string msg;
    bool prohibited = false;
    std::int64_t status = 0;
    std::string ticket;
    std::string uid;
    std::string username;
};

void from_json(const nlohmann::json &j, UserInfo &info);

} // namespace apifox
