#pragma once
// The library's single-value reads as plain numbers for test expectations: -1 when the read
// failed, so that a failure never passes for an empty table.
#include <cstdint>
#include <string>

#include "db/DbUtil.h"

namespace tenrik::test {

inline int64_t lastDownloadTaskId()
{
    int64_t id = 0;
    return DbUtil::getDownloadTaskLastId(id).found() ? id : -1;
}

inline int64_t lastLocalGameId()
{
    int64_t id = 0;
    return DbUtil::getLocalGameLastId(id).found() ? id : -1;
}

inline int64_t downloadTaskCount()
{
    int64_t count = 0;
    return DbUtil::downloadTaskCount(count).found() ? count : -1;
}

} // namespace tenrik::test
