#pragma once
// The download sources of one game: mirror file lists, volume addresses, MD5 and the share origin.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace apifox {

// Where a download comes from, named to the user.
struct SourceData
{
    std::string address;
    std::string share_name;
};

struct DownloadUrl
{
    std::optional<std::vector<std::string>> filelist;
    std::vector<std::string> filelist2;
    std::optional<std::string> filemd5;
    std::optional<std::string> fileurl;
    std::string fileurl2;
    std::string msg;
    SourceData source_data;
    std::int64_t status = 0;
    std::string volume;
    std::optional<std::string> volumeurl;
};

void from_json(const nlohmann::json &j, SourceData &data);
void from_json(const nlohmann::json &j, DownloadUrl &url);

} // namespace apifox
