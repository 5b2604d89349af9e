#pragma once
// A flat snapshot of one download task, the payload of every DownloadMgr signal. A plain value,
// registered as the meta type "DownloadInfo" at start-up so queued signals can carry it.
// Any thread.
#include <QMetaType>

#include <cstdint>
#include <string>

struct DownloadInfo
{
    int64_t taskId = 0;
    std::wstring icon;
    std::wstring title;
    std::wstring name;
    int64_t totalSize = 0;
    int64_t received = 0;
    int32_t status = 0;
    std::wstring reason;
    int64_t startSec = 0;
    int64_t cachedSize = 0;
    std::wstring currentFile;
    // Of the task's first item: the thing the user asked for (0 when there is none).
    int32_t itemType = 0;
    int32_t targetId = 0;
};

Q_DECLARE_METATYPE(DownloadInfo)
