#pragma once
// What the download queue holds, read under its lock as every reader outside the worker does,
// and a runtime module the tests queue. GUI thread.
#include "UiWait.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "records/ModuleResp.h"
#include "support/TestService.h"

#include <mutex>
#include <vector>

namespace tenrik::test {

// Removes every queued task, so that none runs on into a later test.
inline void removeEveryTask()
{
    std::vector<int64_t> ids;
    {
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        for (const auto &task : DownloadMgr::instance()->tasks)
            ids.push_back(task->id);
    }
    for (int64_t id : ids)
        DownloadMgr::remove(static_cast<int32_t>(id));
}

// Removes every queued task and waits (up to 10 s) for the worker to leave the one it ran, so
// that none writes into a later test's folders.
inline void endEveryTask()
{
    removeEveryTask();
    waitUntil([] { return DownloadMgr::instance()->currentTaskId() == 0; }, 10000);
}

// Queues a paused task of no items under the id, unless one is queued: announcements a test
// makes up of that id then speak of a queued task, as the queue's own do. removeEveryTask takes
// it away.
inline void queueStandIn(int64_t taskId)
{
    {
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        for (const auto &task : DownloadMgr::instance()->tasks)
            if (task->id == taskId)
                return;
    }
    auto task = std::make_shared<DownloadTask>();
    task->id = taskId;
    task->name = L"stand-in";
    task->status = PAUSE;
    DownloadMgr::appendTasks({task});
}

// The status of the queued task with the id; -1 when the queue does not hold it.
inline int32_t queuedStatus(int32_t taskId)
{
    std::lock_guard lock(DownloadMgr::instance()->mutex);
    for (const auto &task : DownloadMgr::instance()->tasks)
        if (task->id == taskId)
            return task->status;
    return -1;
}

// The id of the first queued task whose first item has the id, removed ones skipped; 0 when none.
inline int32_t liveTaskWithItem(int32_t itemId)
{
    std::lock_guard lock(DownloadMgr::instance()->mutex);
    for (const auto &task : DownloadMgr::instance()->tasks)
        if (!task->items.empty() && task->items.front()->id == itemId && task->status != REMOVED)
            return task->id;
    return 0;
}

// The queued tasks whose first item has the id, removed ones not counted.
inline int liveTasksWithItem(int32_t itemId)
{
    int n = 0;
    std::lock_guard lock(DownloadMgr::instance()->mutex);
    for (const auto &task : DownloadMgr::instance()->tasks)
        if (!task->items.empty() && task->items.front()->id == itemId && task->status != REMOVED)
            ++n;
    return n;
}

// A runtime module that is never installed here and whose mirror is down.
inline apifox::ModuleItem missingModule()
{
    apifox::ModuleItem module;
    module.id = 3;
    module.name = "DirectX9";
    module.reg_name = "No Such Runtime";
    module.url = TestService::closedPortUrl() + "/dx.exe";
    module.exe_name = "dx.exe";
    return module;
}

} // namespace tenrik::test
