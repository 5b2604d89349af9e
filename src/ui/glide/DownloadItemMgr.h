#pragma once
// The image cache: one DownloadItem per URL while its request is open, the cache folder in the
// system temporary folder, wiped at start-up when the last wipe is more than 12 hours old.
// GUI thread.
#include <QObject>
#include <map>
#include <mutex>
#include <string>

class DownloadItem;

class DownloadItemMgr : public QObject
{
    Q_OBJECT
public:
    // Sets up the cache folder and wipes it when due. Once at start-up, before any load.
    static void init();
    // The item for the URL, created when there is none. Throws std::runtime_error
    // "Please call init()" before init.
    static DownloadItem *load(const std::string &url);

    // The lock held around init and the cache files' existence tests.
    static std::mutex &cacheLock();
    // At the end of the program: waits up to timeoutMs in all for the open requests' jobs, so
    // that none runs (and logs) while the program's statics go away. False when one still runs.
    static bool waitForRequests(int timeoutMs);
    // Items currently registered (for tests and diagnostics).
    static std::size_t itemCount();

private:
    DownloadItemMgr() = default;
    static DownloadItemMgr &instance();
    void onItemFinished(DownloadItem *item);

    std::map<std::string, DownloadItem *> m_items;
    std::mutex m_mutex;
};
