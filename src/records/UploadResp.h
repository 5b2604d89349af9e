#pragma once
// The service's record of one uploaded file.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace apifox {

// The stored file's addresses; "fullurl" is the public one that feedback refers to.
struct UploadData
{
    std::string fullurl;
    std::string url;
};

struct UploadResp
{
    std::int64_t code = 0;
    std::optional<UploadData> data;
    std::string msg;
    std::optional<std::string> time;
};

void from_json(const nlohmann::json &j, UploadData &data);
void from_json(const nlohmann::json &j, UploadResp &resp);

} // namespace apifox
