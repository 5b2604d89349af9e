#pragma once
// Contact data of the service, shown in the contact dialog.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace apifox {

struct ContactUs
{
    std::string email;
    std::string qq;
    std::string qq_group;
    std::string website;
};

void from_json(const nlohmann::json &j, ContactUs &contact);

} // namespace apifox
