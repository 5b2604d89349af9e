#pragma once
// The process-wide download queue: created once by TkUtil::initEnv, reached through instance(),
// never destroyed before exit. Its signals reach the screens (queued when the worker emits);
// the stop flag, set by the shutdown on the GUI thread, ends the worker's job on the program's
// pool. Signals and the id counter: GUI thread; stop flag and current task id: any thread.
#include "download/DownloadInfo.h"

#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>

class DownloadMgr : public QObject
{
    Q_OBJECT
public:
    DownloadMgr() = default;

    // Creates the process-wide instance (once) and answers it.
    static DownloadMgr *create();
    // The process-wide instance; null before create.
    static DownloadMgr *instance();

    // Asks the worker and a running transfer to end.
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

    // The task the worker is running, 0 when none.
    int64_t currentTaskId() const { return m_currentTaskId.load(); }

    // Last task id handed out; seeded at start-up with the largest stored one.
    int32_t nextTaskId = 0;

signals:
    void taskStatusChanged(DownloadInfo info);
    void itemAdded(DownloadInfo info);
    void itemRemoved(DownloadInfo info);
    void dbGameFinished(uint64_t dbGameId);
    void itemsChanged(size_t num);

protected:
    std::atomic<int64_t> m_currentTaskId{0};

private:
    std::atomic<bool> m_stop{false};
};
