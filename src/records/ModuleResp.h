#pragma once
// The runtime modules (such as DirectX 9) that emulators depend on, and the reply listing them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace apifox {

struct ModuleItem
{
    std::string desc;
    std::optional<std::string> exe_name;
    std::int64_t id = 0;
    std::string name;
    std::optional<std::vector<std::string>> params;
    std::optional<std::string> reg_name;
    std::optional<std::int64_t> status;
    std::string url;
};

struct ModuleResp
{
    std::int64_t code = 0;
    std::optional<std::vector<ModuleItem>> data;
};

void from_json(const nlohmann::json &j, ModuleItem &item);
void from_json(const nlohmann::json &j, ModuleResp &resp);

} // namespace apifox
