#pragma once
// The process-wide download queue: an ordered list of tasks served by one background worker
// (a job on the program's pool that fetches, unpacks and installs), the operations with which
// the screens add, pause, resume and remove tasks, and the signals through which every change
// reaches them. Created once by TkUtil::initEnv, reached through instance(), never destroyed
// before exit. Also the factories that build tasks and items from library rows, module records
// and download-source replies.
// Thread affinity: the static operations, the factories and nextTaskId belong to the GUI
// thread; the worker runs on a pool thread; the queue (tasks and every field of queued tasks,
// items and URL records) is guarded by one re-entrant lock, `mutex`, which insertTask, pause,
// resume and remove hold while they emit, so a slot connected directly on the GUI thread runs
// inside it. The stop flag and the current task id may be read from any thread.
#include "db/Result.h"
#include "download/DownloadInfo.h"
#include "download/DownloadTask.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace apifox {
struct DownloadUrl;
struct ModuleItem;
} // namespace apifox
namespace db {
struct DownloadTask;
struct Emulator;
struct Game;
} // namespace db

class DownloadMgr : public QObject
{
    Q_OBJECT
public:
    DownloadMgr();
    ~DownloadMgr() override;

    // Creates the process-wide instance (once) and answers it.
    static DownloadMgr *create();
    // The process-wide instance; null before create.
    static DownloadMgr *instance();
    // Tests: makes another queue the process-wide one (the caller keeps it alive).
    static void setInstance(DownloadMgr *mgr);

    // --- Queue (GUI thread) ---
    // Queues a new task: its title becomes its name, an empty icon the default one, the missing
    // emulator and module items are appended; then itemAdded, taskStatusChanged and
    // itemsChanged, and the worker starts if it has not. False when a task with the id is queued.
    static bool insertTask(const DownloadTaskPtr &task);
    // Request PAUSE, IDLE (then start the worker if needed) or REMOVED for the task with the id.
    static void pause(int32_t taskId);
    // The retry of a failed task first moves its game, when the library holds it not installed
    // and its files are still to be fetched, to the download folder now set, as a new get goes
    // there: the item and the library row take the game's folder in it (what the old folder
    // holds stays there, and is not continued). The task is left failed and unmoved when the
    // library cannot be read or refuses the row's new folder: the answer is then what the file
    // met, Fault::None otherwise.
    static db::Fault resume(int32_t taskId);
    static void remove(int32_t taskId);
    // The first queued item with the id (tasks in queue order, items in order), and with the
    // target id when one is given: the emulators of one platform share their item id. Empty
    // when none.
    static DownloadTaskItemPtr findItem(int32_t itemId, std::optional<int32_t> targetId = std::nullopt);
    // The item with the id in the queued task with the id; empty when none.
    static DownloadTaskItemPtr taskItem(int64_t taskId, int32_t itemId);
    // Deletes the task's own partial downloads (the companion files of its items' URLs).
    static void delCache(const DownloadTaskPtr &task);
    // The bytes of the task's partial downloads on disk: the companion files its unfinished
    // items have under their own file names (a volume's name is known only from its reply).
    static int64_t heldBytes(const DownloadTaskPtr &task);
    // The download page's restore: appends rebuilt tasks to the queue in one step under the
    // lock; no signal, no worker start (a later resume starts it).
    static void appendTasks(const std::vector<DownloadTaskPtr> &rebuilt);
    // Increments nextTaskId and answers it: the id of a new task. Seeds from the library first
    // when no seed has been read yet.
    static int32_t takeNextTaskId();
    // Moves nextTaskId up to the largest stored id; never down, since tasks queued before the
    // seed (from the start-up settings prompt) hold the ids handed out so far.
    static void seedTaskIds(int64_t largestStoredId);
    // Seeds from the largest record id of the library; false when it could not be read (the
    // next takeNextTaskId asks again, so no new task takes a stored record's id unseen).
    static bool seedTaskIdsFromLibrary();

    // The common body of pause, resume and remove.
    void changeTaskStatus(int32_t taskId, int32_t status, const std::wstring &reason);
    // Stores a new status and reason (logged when either changes).
    void setTaskStatus(const DownloadTaskPtr &task, int32_t status, const std::wstring &reason);
    // setTaskStatus, then taskStatusChanged with a snapshot, even when nothing changed.
    void emitTaskStatusChanged(const DownloadTaskPtr &task, int32_t status, const std::wstring &reason);
    // itemsChanged with the number of active tasks.
    void emitItemsChanged();
    // Tasks whose status is none of PAUSE, FAILED, FINISHED, REMOVED.
    std::size_t activeTaskCount();

    // --- Task model (GUI thread, on objects not yet queued) ---
    // The snapshot of a task, read under the lock.
    static DownloadInfo makeDownloadInfo(const DownloadTaskPtr &task);
    static DownloadTaskItemPtr createGameItem(const db::Game &game);
    // The queued item of the emulator (of this row, not another of its platform) when there is
    // one, else a new item that keeps a copy of the row.
    static DownloadTaskItemPtr createEmulatorItem(const db::Emulator &emulator);
    // The queued item of the module when there is one, else a new item.
    static DownloadTaskItemPtr createModuleItem(const apifox::ModuleItem &module);
    static DownloadTaskPtr createEmulatorTask(const db::Emulator &emulator);
    // Replaces the item's URLs, volumes and MD5 from a download-source reply (shuffled); true
    // when at least one URL results.
    static bool setItemUrls(const DownloadTaskItemPtr &item, const apifox::DownloadUrl &reply);
    // Appends the emulator and module items the task's subject still needs. Failed when a game
    // or emulator row could not be read: what it would have added is then not known.
    static db::Result addMissingDependencies(const DownloadTaskPtr &task);
    // Rebuilds a task from its stored record (status copied; the caller decides it first). One
    // that can run again (neither finished nor removed) gets the emulator and module items still
    // missing, as insertTask gives them; items already queued are shared, so tasks rebuilt
    // together are appended one by one. `read` fails when a row the task is built from could not
    // be read (the task then lacks what that row holds and is not to be queued); else done.
    static DownloadTaskPtr createTaskFromDb(const db::DownloadTask &record, db::Result &read);

    // --- Worker helpers (any thread) ---
    // "scheme://host:port" (port 443 for https, else 80 when the URL names none) and "/" + path,
    // query and fragment dropped. False when the text is no URL with a host.
    static bool splitUrl(const std::string &url, std::string &hostPart, std::string &path);
    // saveDir + "/" + fileName, or the URL's last "/"-separated piece for a volume (reduced to a
    // plain file name: a name from the service never leaves saveDir).
    static std::wstring getTargetPath(const tagDownloadTaskItem &item, const tagDownloadTaskItemUrl &url);

    // Asks the worker and a running transfer to end (the program quits). A task cut off by it is
    // left as it was: the next start restores it as paused, with the bytes it holds.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }
    // stopRequested as a check for the long steps the worker runs (hash, unpack, install).
    std::function<bool()> stopCheck() const;
    // Waits up to timeoutMs for the worker job to end (it ends after requestStop); true when it
    // ended or never started.
    bool waitForWorker(int timeoutMs);

    // The task the worker is running, 0 when none.
    int64_t currentTaskId() const { return m_currentTaskId.load(); }

    // Read timeout of a transfer in seconds; tests shorten it.
    std::atomic<int> readTimeoutSec{30};

    // The queue, in insertion order; read and written only under `mutex`.
    std::vector<DownloadTaskPtr> tasks;
    // Last task id handed out; seeded at start-up (seedTaskIds). GUI thread.
    int32_t nextTaskId = 0;
    // Whether a seed was read (or given); GUI thread.
    bool taskIdsSeeded = false;
    // The queue lock.
    std::recursive_mutex mutex;

signals:
    void taskStatusChanged(DownloadInfo info);
    void itemAdded(DownloadInfo info);
    void itemRemoved(DownloadInfo info);
    void dbGameFinished(uint64_t dbGameId);
    void itemsChanged(size_t num);

private:
    void startThreadIfNeed();
    // resume's move of a failed task's game to the download folder now set (GUI thread).
    db::Fault followDownloadFolder(int32_t taskId);
    // Wakes the worker from its pause between two looks at the queue.
    void wakeWorker();
    void workThread();
    bool doDownloadTask(const DownloadTaskPtr &task);
    bool resolveItem(const DownloadTaskPtr &task, const DownloadTaskItemPtr &item);
    bool finishItem(const DownloadTaskPtr &task, const DownloadTaskItemPtr &item,
                    const std::vector<std::wstring> &fetched);
    // Hands the game's completion (library row installed, dbGameFinished) to the GUI thread.
    void completeGame(int32_t gameId);
    // Fetches the file of the item's URL record `index` into place; true when it is there.
    bool download(const DownloadTaskPtr &task, const DownloadTaskItemPtr &item, std::size_t index,
                  const std::wstring &target);
    // The transfer's progress callback; false cancels it.
    bool onProgress(const DownloadTaskPtr &task, const DownloadTaskItemPtr &item, std::size_t index, uint64_t current,
                    uint64_t total);
    // Moves a complete companion file into place after checking its size and MD5; fails the
    // task with a reason (and drops the bad bytes) otherwise.
    bool placeCompanion(const DownloadTaskPtr &task, const tagDownloadTaskItem &item, int64_t expectedSize,
                        const std::wstring &target);
    // FAILED with the reason, unless the user paused or removed the task or the program quits;
    // the status it has then is announced (taskStatusChanged), unless the program quits. False.
    bool fail(const DownloadTaskPtr &task, const std::wstring &reason);
    // fail's decision alone, announced by the caller: FAILED with the reason, unless the user
    // paused or removed the task or the program quits. False.
    bool markFailed(const DownloadTaskPtr &task, const std::wstring &reason);
    // The program quits: the task stays as it is, for the next start. False.
    bool leaveForNextStart(const DownloadTaskPtr &task);
    // The worker's next step (READY, UNZIPING, INSTALLING) as one change under the lock: a
    // pause or removal the user asked meanwhile is kept and announced again; false then.
    bool advance(const DownloadTaskPtr &task, int32_t status);
    void eraseTask(int64_t taskId);

    std::atomic<bool> m_workerStarted{false};
    std::atomic<int64_t> m_currentTaskId{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_workerMutex;
    std::condition_variable m_workerWake; // the worker's pause, and its end
    bool m_workerRunning = false;
    bool m_wake = false; // new work: the worker looks at once instead of after its pause
};
