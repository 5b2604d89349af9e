#include "db/StringListBinder.h"

#include <nlohmann/json.hpp>

namespace db {

std::string StringListBinder::toText(const std::vector<std::string> &list)
{
    return nlohmann::json(list).dump();
}

std::vector<std::string> StringListBinder::fromText(std::string_view text)
{
    // No comments, no trailing content: anything but one array of strings is a damaged value.
    const auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, false);
    return value.get<std::vector<std::string>>();
}

} // namespace db
