/*
 * Fills DownloadUrl and its SourceData from a reply object through the shared field rules: a
 * missing required key or a wrong-typed value throws, and fields set before that key stay written.
 */
#include "records/DownloadUrl.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, SourceData &data)
{
    field::required(j, "address", data.address);
    field::required(j, "share_name", data.share_name);
}

void from_json(const nlohmann::json &j, DownloadUrl &url)
{
    field::optional(j, "filelist", url.filelist);
    field::required(j, "filelist2", url.filelist2);
    field::optional(j, "filemd5", url.filemd5);
    field::optional(j, "fileurl", url.fileurl);
    field::required(j, "fileurl2", url.fileurl2);
    field::required(j, "msg", url.msg);
    // Converted by the SourceData overload above, so a missing address or share_name fails the
    // whole DownloadUrl.
    field::required(j, "source_data", url.source_data);
    field::required(j, "status", url.status);
    field::required(j, "volume", url.volume);
    field::optional(j, "volumeurl", url.volumeurl);
}

} // namespace apifox
