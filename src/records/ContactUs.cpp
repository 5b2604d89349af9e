#include "records/ContactUs.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, ContactUs &contact)
{
    field::required(j, "email", contact.email);
    field::required(j, "qq", contact.qq);
    field::required(j, "qq_group", contact.qq_group);
    field::required(j, "website", contact.website);
}

} // namespace apifox
