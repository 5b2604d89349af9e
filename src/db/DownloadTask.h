#pragma once
// The persisted record of one download task (table "DownloadTask"). Plain value type.
#include <cstdint>
#include <string>

namespace db {

struct DownloadTask
{
    int64_t id = 0;
    std::wstring name;
    int64_t downloaded_size = 0;
    int64_t total_size = 0;
    int32_t status = 0;         // TaskStatus code
    std::wstring ico;
    int32_t item_type = 0;      // TaskItemType of the task's first item
    int32_t tid = 0;            // target id of the task's first item

    bool operator==(const DownloadTask &) const = default;
};

} // namespace db
