// The queue: insertion, the user's pause, resume and removal, status changes and their signals.
#include "download/DownloadMgr.h"

#include "app/Config.h"
#include "app/PoolHandOff.h"
#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/TaskStatus.h"
#include "emulator/GameUtil.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

namespace {

// Every static operation loads this pointer; it is atomic so the worker and the GUI thread can
// read it without the queue lock. create stores it, and setInstance may replace it.
std::atomic<DownloadMgr *> g_instance{nullptr};

std::string utf8(const std::wstring &text)
{
    return StrUtil::wideToUtf8(text);
}

// Any status other than these four, such as IDLE or DOWNLOADING, counts as active. activeTaskCount
// counts tasks by this test and emitItemsChanged reports that count through itemsChanged.
bool isActive(int32_t status)
{
    return status != PAUSE && status != FAILED && status != FINISHED && status != REMOVED;
}

} // namespace

DownloadMgr::DownloadMgr() = default;

// Stops the worker, then blocks without limit until its pool job has ended, so the job never runs
// on a destroyed object. When the worker never started, m_workerRunning is false and waitForWorker
// answers at once.
DownloadMgr::~DownloadMgr()
{
    requestStop();
    waitForWorker(-1);
}

DownloadMgr *DownloadMgr::create()
{
    DownloadMgr *existing = g_instance.load();
    // A second call answers the stored instance instead of building another queue.
    if (existing)
        return existing;
    // Never deleted: the worker may run until the process ends.
    auto *mgr = new DownloadMgr;
    g_instance.store(mgr);
    return mgr;
}

DownloadMgr *DownloadMgr::instance()
{
    return g_instance.load();
}

void DownloadMgr::setInstance(DownloadMgr *mgr)
{
    g_instance.store(mgr);
}

void DownloadMgr::requestStop()
{
    // The flag is set before the lock is taken. Notifying while m_workerMutex is held means a
    // waiter that tested its condition under that lock cannot miss this wake.
    m_stop.store(true);
    // Wakes the worker from its pause between two looks at the queue.
    std::lock_guard lock(m_workerMutex);
    m_workerWake.notify_all();
}

std::function<bool()> DownloadMgr::stopCheck() const
{
    // The lambda captures this, so it is valid only while this manager lives.
    return [this] { return stopRequested(); };
}

bool DownloadMgr::insertTask(const DownloadTaskPtr &task)
{
    TK_ASSERT_GUI_THREAD();
    DownloadMgr *mgr = instance();
    if (!mgr || !task)
        return false;
    std::lock_guard lock(mgr->mutex);
    // A duplicate id is refused before any field is touched, so inserting the same task twice
    // leaves the queued one unchanged and emits nothing.
    for (const DownloadTaskPtr &queued : mgr->tasks) {
        if (queued->id == task->id) {
            SPDLOG_DEBUG("task id {} existed", task->id);
            return false;
        }
    }
    // The title is overwritten with the name on each insert, whatever the caller set.
    task->title = task->name;
    if (task->icon.empty())
        task->icon = L":/icon/ic_download.svg";
    // The get read the game itself a moment ago; an emulator row that could not be read leaves
    // the emulator to the launch, which asks for it again.
    (void)addMissingDependencies(task);
    mgr->tasks.push_back(task);
    SPDLOG_INFO("insert new task. id:{}, name:{}", task->id, utf8(task->name));
    // The snapshot is taken after the dependencies were appended, so its totals include the
    // emulator and module URLs. Its itemType still comes from the task's first item, which append
    // never replaces.
    const DownloadInfo info = makeDownloadInfo(task);
    emit mgr->itemAdded(info);
    emit mgr->taskStatusChanged(info);
    mgr->emitItemsChanged();
    // startThreadIfNeed also wakes a worker that already runs, so a task added during its pause is
    // looked at at once.
    mgr->startThreadIfNeed();
    return true;
}

void DownloadMgr::pause(int32_t taskId)
{
    TK_ASSERT_GUI_THREAD();
    if (DownloadMgr *mgr = instance())
        mgr->changeTaskStatus(taskId, PAUSE, std::wstring());
}

db::Fault DownloadMgr::resume(int32_t taskId)
{
    TK_ASSERT_GUI_THREAD();
    DownloadMgr *mgr = instance();
    if (!mgr)
        return db::Fault::None;
    // A fault returns before the status change, so the task stays FAILED and the worker is not
    // woken.
    if (const db::Fault fault = mgr->followDownloadFolder(taskId); fault != db::Fault::None)
        return fault;
    // IDLE is not one of the four resting states, so the task counts as active again;
    // startThreadIfNeed then wakes or starts the worker.
    mgr->changeTaskStatus(taskId, IDLE, std::wstring());
    mgr->startThreadIfNeed();
    return db::Fault::None;
}

db::Fault DownloadMgr::followDownloadFolder(int32_t taskId)
{
    // A paused task goes on where its bytes are; a failed one may have failed for its folder
    // (a file in its place, a drive away), which the player mends by choosing another.
    DownloadTaskItemPtr item;
    int32_t gameId = 0;
    std::wstring saveDir;
    {
        // Only a FAILED task with an unfinished game item is considered. targetId and saveDir are
        // copied under the lock so the library reads below run without holding it.
        std::lock_guard lock(mutex);
        const auto it = std::find_if(tasks.begin(), tasks.end(), [taskId](const DownloadTaskPtr &t) { return t->id == taskId; });
        if (it == tasks.end() || (*it)->status != FAILED)
            return db::Fault::None;
        // A game item fetched already keeps its folder: its files are there.
        for (const DownloadTaskItemPtr &held : (*it)->items) {
            if (held->itemType == ITEM_GAME && !held->finished) {
                item = held;
                break;
            }
        }
        if (!item)
            return db::Fault::None;
        gameId = item->targetId;
        saveDir = item->saveDir;
    }
    // The rom path is read once, so the row and the item are compared against the same folder.
    const std::wstring romPath = Config::snapshot().RomPath;
    db::Game game;
    // Unread, the game may be installed meanwhile: nothing is moved or queued on a guess.
    const db::Result read = DbUtil::getById(gameId, game);
    if (read.failed()) {
        SPDLOG_WARN("retry refused, game {} not read: {}", gameId, read.describe());
        return read.fault();
    }
    // One the library does not hold is recorded by nothing (the completion says so); one that
    // keeps its stored folder (installed meanwhile, a local import) leaves the item where it is.
    if (read.missing() || !GameUtil::followsDownloadFolder(game, romPath))
        return db::Fault::None;
    const std::wstring now = GameUtil::getFolder(game, romPath);
    const std::wstring folder = FileUtil::normalizedFolder(now);
    // Both sides pass through normalizedFolder, so spellings it maps to one folder count as
    // unchanged and nothing is written.
    const bool rowMoves = FileUtil::normalizedFolder(StrUtil::utf8ToWide(game.save_menu)) != folder;
    const bool itemMoves = FileUtil::normalizedFolder(saveDir) != folder;
    // The row is written before the item is touched; if the write fails, the method returns with
    // the item still in its old folder.
    if (rowMoves) {
        game.save_menu = StrUtil::wideToUtf8(now);
        // The item follows only a row that says so: the game would be recorded where it is not.
        if (const db::Result written = DbUtil::replace(game); !written.ok()) {
            SPDLOG_WARN("retry refused, game {} not moved to {}: {}", gameId, utf8(now), written.describe());
            return written.fault();
        }
    }
    if (!itemMoves)
        return db::Fault::None;
    SPDLOG_INFO("retry of game {} moves from {} to {}; what the old folder holds stays there", gameId,
                utf8(saveDir), utf8(now));
    // The lock is taken again for the item's fields, which other threads read under it.
    std::lock_guard lock(mutex);
    item->saveDir = now;
    // The bytes held so far are in the old folder: the new one starts from none.
    for (tagDownloadTaskItemUrl &url : item->urls)
        url.cachedSize = url.received = 0;
    return db::Fault::None;
}

void DownloadMgr::remove(int32_t taskId)
{
    TK_ASSERT_GUI_THREAD();
    if (DownloadMgr *mgr = instance())
        mgr->changeTaskStatus(taskId, REMOVED, std::wstring());
}

void DownloadMgr::changeTaskStatus(int32_t taskId, int32_t status, const std::wstring &reason)
{
    // takeNextTaskId increments before answering, so a queued task's id is never 0; 0 is ignored
    // here.
    if (taskId == 0)
        return;
    {
        std::lock_guard lock(mutex);
        const auto it = std::find_if(tasks.begin(), tasks.end(), [taskId](const DownloadTaskPtr &t) { return t->id == taskId; });
        if (it != tasks.end()) {
            const DownloadTaskPtr task = *it;
            // Asking for the status a task already has emits nothing, except REMOVED, which is
            // announced again each time it is asked for.
            if (task->status != status || task->status == REMOVED)
                emitTaskStatusChanged(task, status, reason);
            // The running task stays queued: the worker erases it when it lets go.
            if (status == REMOVED && m_currentTaskId.load() != task->id) {
                delCache(task);
                eraseTask(task->id);
            }
        }
    }
    // The count is emitted after the lock is released, recomputed with the removal applied.
    emitItemsChanged();
}

DownloadTaskItemPtr DownloadMgr::findItem(int32_t itemId, std::optional<int32_t> targetId)
{
    DownloadMgr *mgr = instance();
    if (!mgr)
        return nullptr;
    std::lock_guard lock(mgr->mutex);
    for (const DownloadTaskPtr &task : mgr->tasks)
        for (const DownloadTaskItemPtr &item : task->items)
            if (item->id == itemId && (!targetId || item->targetId == *targetId))
                return item;
    return nullptr;
}

DownloadTaskItemPtr DownloadMgr::taskItem(int64_t taskId, int32_t itemId)
{
    DownloadMgr *mgr = instance();
    if (!mgr)
        return nullptr;
    std::lock_guard lock(mgr->mutex);
    for (const DownloadTaskPtr &task : mgr->tasks) {
        // taskId is 64-bit here and is compared against each task's id; within the matching task
        // the first item with the id wins.
        if (task->id != taskId)
            continue;
        for (const DownloadTaskItemPtr &item : task->items)
            if (item->id == itemId)
                return item;
    }
    return nullptr;
}

void DownloadMgr::setTaskStatus(const DownloadTaskPtr &task, int32_t status, const std::wstring &reason)
{
    std::lock_guard lock(mutex);
    // Equality of both status and reason means nothing is written and nothing is logged.
    if (task->status == status && task->reason == reason)
        return;
    SPDLOG_DEBUG("status changed. name {},status {}->{}, reason: {}->{}", utf8(task->name), taskStatusName(task->status),
                 taskStatusName(status), utf8(task->reason), utf8(reason));
    task->status = status;
    task->reason = reason;
}

void DownloadMgr::emitTaskStatusChanged(const DownloadTaskPtr &task, int32_t status, const std::wstring &reason)
{
    setTaskStatus(task, status, reason);
    const DownloadInfo info = makeDownloadInfo(task);
    if (status == DOWNLOADING) {
        const int64_t done = info.received + info.cachedSize;
        // Progress counts received plus cached bytes: with 30 received, 20 cached and 200 total it
        // logs 25; a total of 0 logs 0 rather than dividing.
        SPDLOG_DEBUG("name {}, progress {}", utf8(task->name), info.totalSize > 0 ? done * 100 / info.totalSize : 0);
    }
    emit taskStatusChanged(info);
}

std::size_t DownloadMgr::activeTaskCount()
{
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(tasks.begin(), tasks.end(), [](const DownloadTaskPtr &t) { return isActive(t->status); }));
}

void DownloadMgr::emitItemsChanged()
{
    emit itemsChanged(activeTaskCount());
}

void DownloadMgr::delCache(const DownloadTaskPtr &task)
{
    DownloadMgr *mgr = instance();
    // Without an instance there is no lock and no sharing check, and every item's companions are
    // collected.
    if (!task)
        return;
    std::set<std::wstring> companions;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (mgr)
            lock = std::unique_lock(mgr->mutex);
        for (const DownloadTaskItemPtr &item : task->items) {
            // An item another queued task holds too (a shared emulator or module) is that task's
            // as well: its partial download stays.
            bool shared = false;
            if (mgr) {
                for (const DownloadTaskPtr &other : mgr->tasks)
                    if (other != task && other->id != task->id &&
                        std::find(other->items.begin(), other->items.end(), item) != other->items.end())
                        shared = true;
            }
            if (shared)
                continue;
            // A single-file item's companion name comes from an empty URL record, that is from its
            // own fileName.
            if (!item->multiFile)
                companions.insert(getTargetPath(*item, tagDownloadTaskItemUrl()) + L".cache");
            for (const tagDownloadTaskItemUrl &url : item->urls) {
                const std::wstring target = getTargetPath(*item, url);
                if (!target.empty())
                    companions.insert(target + L".cache");
            }
        }
    }
    // The files are deleted after the lock is released, from the set collected under it.
    for (const std::wstring &path : companions) {
        if (!FileUtil::exists(path))
            continue;
        SPDLOG_DEBUG("del cache {}", utf8(path));
        FileUtil::remove(path);
    }
}

int64_t DownloadMgr::heldBytes(const DownloadTaskPtr &task)
{
    if (!task)
        return 0;
    std::set<std::wstring> companions;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (DownloadMgr *mgr = instance())
            lock = std::unique_lock(mgr->mutex);
        for (const DownloadTaskItemPtr &item : task->items) {
            // A finished item holds no partial download, so its companions are neither named nor
            // counted.
            if (item->finished)
                continue;
            if (!item->multiFile)
                companions.insert(getTargetPath(*item, tagDownloadTaskItemUrl()) + L".cache");
            else
                for (const tagDownloadTaskItemUrl &url : item->urls)
                    companions.insert(getTargetPath(*item, url) + L".cache");
        }
    }
    int64_t held = 0;
    for (const std::wstring &path : companions)
        if (path != L".cache")
            held += static_cast<int64_t>(FileUtil::getFileSize(path));
    return held;
}

void DownloadMgr::appendTasks(const std::vector<DownloadTaskPtr> &rebuilt)
{
    TK_ASSERT_GUI_THREAD();
    DownloadMgr *mgr = instance();
    if (!mgr)
        return;
    std::lock_guard lock(mgr->mutex);
    // Tasks are appended as given, without the duplicate-id check insertTask makes.
    mgr->tasks.insert(mgr->tasks.end(), rebuilt.begin(), rebuilt.end());
}

int32_t DownloadMgr::takeNextTaskId()
{
    TK_ASSERT_GUI_THREAD();
    DownloadMgr *mgr = instance();
    if (!mgr)
        return 0;
    // A failed seed leaves taskIdsSeeded false, so the next call asks the library again; this call
    // still answers the next id.
    if (!mgr->taskIdsSeeded)
        seedTaskIdsFromLibrary();
    return ++mgr->nextTaskId;
}

bool DownloadMgr::seedTaskIdsFromLibrary()
{
    TK_ASSERT_GUI_THREAD();
    int64_t last = 0;
    if (!DbUtil::getDownloadTaskLastId(last).found())
        return false;
    seedTaskIds(last);
    return true;
}

void DownloadMgr::seedTaskIds(int64_t largestStoredId)
{
    TK_ASSERT_GUI_THREAD();
    DownloadMgr *mgr = instance();
    if (!mgr)
        return;
    // Example: a stored id above the int32 range is clamped to its maximum, and a negative one to
    // 0. The max below never lowers an id already handed out.
    const int64_t seed = std::clamp<int64_t>(largestStoredId, 0, std::numeric_limits<int32_t>::max());
    mgr->nextTaskId = std::max(mgr->nextTaskId, static_cast<int32_t>(seed));
    mgr->taskIdsSeeded = true;
}

void DownloadMgr::eraseTask(int64_t taskId)
{
    std::lock_guard lock(mutex);
    // The recursive mutex lets changeTaskStatus call this while it already holds the lock.
    tasks.erase(std::remove_if(tasks.begin(), tasks.end(), [taskId](const DownloadTaskPtr &t) { return t->id == taskId; }),
                tasks.end());
}

void DownloadMgr::wakeWorker()
{
    std::lock_guard lock(m_workerMutex);
    // m_wake is set under m_workerMutex so a worker testing it under that lock sees it before its
    // wait.
    m_wake = true;
    m_workerWake.notify_all();
}

void DownloadMgr::startThreadIfNeed()
{
    wakeWorker();
    // exchange makes only the first caller start the job; every caller has already woken the
    // worker above.
    if (m_workerStarted.exchange(true))
        return;
    SPDLOG_DEBUG("startThreadIfNeed");
    {
        std::lock_guard lock(m_workerMutex);
        // m_workerRunning is set before the hand-off, so a waitForWorker right after it waits for
        // the job.
        m_workerRunning = true;
    }
    PoolHandOff::start(TkUtil::threadPool(), [this] {
        workThread();
        // Clearing the flag and notifying after workThread returns is what releases waitForWorker.
        std::lock_guard lock(m_workerMutex);
        m_workerRunning = false;
        m_workerWake.notify_all();
    });
}

bool DownloadMgr::waitForWorker(int timeoutMs)
{
    std::unique_lock lock(m_workerMutex);
    auto ended = [this] { return !m_workerRunning; };
    // A negative timeout waits without limit. wait_for with a predicate answers whether the
    // predicate held, so a timeout while the worker still runs gives false.
    if (timeoutMs < 0) {
        m_workerWake.wait(lock, ended);
        return true;
    }
    return m_workerWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}
