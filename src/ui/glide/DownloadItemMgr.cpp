/*
 * Keeps one DownloadItem per URL and the on-disk cache folder they share. init must run first: it
 * places the folder under the system temp path and wipes it when the stamp file inside is missing,
 * unreadable or older than kWipeAfterSeconds. load returns the existing item for a URL, or creates
 * one and arranges for onItemFinished to drop and delete it after its final delivery.
 * waitForRequests waits for the running jobs against one shared deadline, and cacheLock keeps the
 * wipe apart from the items' cache checks.
 */
#include "ui/glide/DownloadItemMgr.h"

#include "common/StrUtil.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/GlideConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <vector>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>

namespace {

// 43200 seconds, that is 12 hours, between wipes of the cache folder.
constexpr std::uint64_t kWipeAfterSeconds = 43200;

// The stamp: an unsigned decimal after leading blanks; 0 when there is none or it is too large.
std::uint64_t parseStamp(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'
                               || text[i] == '\v' || text[i] == '\f'))
        ++i;
    std::uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Checked before multiplying: once v exceeds (UINT64_MAX - digit) / 10, v * 10 + digit
        // would wrap, so 0 is returned instead, which makes init wipe.
        if (v > (UINT64_MAX - digit) / 10)
            return 0;
        v = v * 10 + digit;
    }
    return v;
}

// Deletes the entries inside the folder, keeping the folder; stops at the first failure.
bool clearDir(const QString &dir)
{
    // Hidden and system entries are included so the folder really ends up empty.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        // A symbolic link to a folder is removed as a link, not followed into its target.
        const bool ok = e.isDir() && !e.isSymLink() ? QDir(e.absoluteFilePath()).removeRecursively()
                                                    : QFile::remove(e.absoluteFilePath());
        if (!ok) {
            std::cerr << "Failed to delete file: " << e.absoluteFilePath().toStdString() << std::endl;
            return false;
        }
    }
    return true;
}

} // namespace

std::mutex &DownloadItemMgr::cacheLock()
{
    // A function-local static, built on first use, so items may lock it from any thread.
    static std::mutex m;
    return m;
}

DownloadItemMgr &DownloadItemMgr::instance()
{
    // Lives until the process ends: items whose downloads still run at exit are left alone
    // rather than torn down under their threads.
    static DownloadItemMgr *mgr = new DownloadItemMgr;
    return *mgr;
}

std::size_t DownloadItemMgr::itemCount()
{
    DownloadItemMgr &mgr = instance();
    std::lock_guard lock(mgr.m_mutex);
    return mgr.m_items.size();
}

void DownloadItemMgr::init()
{
    // Held for the whole wipe, so no item's cache existence check sees a half-cleared folder.
    std::lock_guard lock(cacheLock());
    const QString dir = QDir::tempPath() + "/QtGlideCaches";
    GlideConfig::global().cacheDir = dir.toStdWString();
    if (!QDir().mkpath(dir))
        std::cerr << "Error creating directories: " << dir.toStdString() << std::endl;

    const QString stampPath = dir + "/QtGlide.json";
    QByteArray text;
    {
        QFile f(stampPath);
        if (f.open(QIODevice::ReadOnly))
            text = f.readAll();
    }
    const std::uint64_t stamp = parseStamp(text);
    const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
    // A missing or unreadable stamp parses to 0, so the first run wipes and writes one; a stamp
    // later than now also wipes, since the unsigned difference wraps to a huge value.
    if (now - stamp > kWipeAfterSeconds) {
        std::cout << "clearCaches" << std::endl;
        // This also deletes the stamp file, which is rewritten just below.
        clearDir(dir);
        QSaveFile f(stampPath);
        if (f.open(QIODevice::WriteOnly)) {
            // QSaveFile replaces the stamp only when the new one is completely written.
            f.write(QByteArray::number(static_cast<qulonglong>(now)));
            f.commit();
        }
    }
}

DownloadItem *DownloadItemMgr::load(const std::string &url)
{
    // Items copy the global config when created, so init must have set the cache folder first.
    if (GlideConfig::global().cacheDir.empty())
        throw std::runtime_error("Please call init()");
    DownloadItemMgr &mgr = instance();
    {
        std::lock_guard lock(mgr.m_mutex);
        auto it = mgr.m_items.find(url);
        if (it != mgr.m_items.end())
            return it->second;
    }
    auto *item = new DownloadItem(url, GlideConfig::global());
    {
        std::lock_guard lock(mgr.m_mutex);
        // emplace keeps an entry already present, so a second item created for the same URL in the
        // meantime is returned but not mapped; onItemFinished erases only an entry that points to
        // its own item.
        mgr.m_items.emplace(url, item);
    }
    // The manager is the context object, so the handler runs in the manager's thread and deletes
    // the item once it emits finished.
    connect(item, &DownloadItem::finished, &mgr, [item] { instance().onItemFinished(item); });
    return item;
}

bool DownloadItemMgr::waitForRequests(int timeoutMs)
{
    std::vector<DownloadItem *> items;
    {
        DownloadItemMgr &mgr = instance();
        std::lock_guard lock(mgr.m_mutex);
        for (const auto &entry : mgr.m_items)
            items.push_back(entry.second);
    }
    // Items are deleted on this (the GUI) thread only, and no event runs during the waits.
    QElapsedTimer timer;
    timer.start();
    bool all = true;
    for (DownloadItem *item : items)
        all = item->waitForJob(static_cast<int>(std::max<qint64>(0, timeoutMs - timer.elapsed()))) && all;
    return all;
}

void DownloadItemMgr::onItemFinished(DownloadItem *item)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_items.find(item->url());
        if (it != m_items.end() && it->second == item)
            m_items.erase(it);
    }
    // The item's destructor waits for its job to return from the delivery before the item goes.
    delete item;
}
