#include "download/DownloadMgr.h"

namespace {
std::atomic<DownloadMgr *> g_instance{nullptr};
}

DownloadMgr *DownloadMgr::create()
{
    DownloadMgr *existing = g_instance.load();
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
