#pragma once
// The end of a test program that ran the download queue or the pad loop. Both run until they are
// asked to stop and read paths, settings and the logger that the process's exit destroys, so they
// have to end first, as they do when the program quits. GUI thread, after the last test.
#include "app/PoolHandOff.h"
#include "app/TkTasks.h"
#include "app/TkUtil.h"
#include "download/DownloadMgr.h"

#include <QThreadPool>

#include <cstdio>

namespace tenrik::test {

// False (and says so) when the worker or a pool job did not end within the time.
inline bool endBackgroundWork(int timeoutMs = 60000)
{
    if (TkTasks *tasks = TkTasks::instance())
        tasks->stop();
    if (DownloadMgr *mgr = DownloadMgr::instance()) {
        mgr->requestStop();
        if (!mgr->waitForWorker(timeoutMs)) {
            std::fprintf(stderr, "the download worker did not end\n");
            return false;
        }
    }
    if (!PoolHandOff::waitForDone(TkUtil::threadPool(), timeoutMs)
        || !PoolHandOff::waitForDone(QThreadPool::globalInstance(), timeoutMs)) {
        std::fprintf(stderr, "pool jobs did not end\n");
        return false;
    }
    return true;
}

} // namespace tenrik::test
