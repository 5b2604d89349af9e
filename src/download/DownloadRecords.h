#pragma once
// The stored download records (table DownloadTask) as the download page and its rows see them:
// every write and deletion of a record goes through here. A write of a record that fails (a
// full disk) is kept in memory, listed as kept, and tried again with the next write or retry,
// so the page never shows an older state than the queue's; the player is told once while
// records are kept, and the quit tries them a last time. A deletion that fails is answered as
// failed and leaves the record where it is, so the page shows what the file still holds.
// One process-wide instance (instance()). GUI thread.
#include "download/DownloadInfo.h"
#include "db/DownloadTask.h"
#include "db/Result.h"

#include <cstdint>
#include <map>
#include <vector>

class DownloadRecords
{
public:
    static DownloadRecords &instance();

    static db::DownloadTask toRecord(const DownloadInfo &info);
    static DownloadInfo toInfo(const db::DownloadTask &record);

    // Inserts or overwrites the record with its id.
    void store(const db::DownloadTask &record);
    // Deletes the record with the id (done also when there was none); on failure the record and
    // a kept write of it stay.
    db::Result drop(int64_t taskId);
    // Overwrites the record with its id when there is one, kept or stored: a record deleted or
    // cleared is not brought back. Kept records are tried again either way.
    void update(const db::DownloadTask &record);
    // The record of the id, as kept or stored, marked REMOVED; nothing when there is none.
    void markRemoved(int64_t taskId);
    // Every record, kept or stored, of the item type and target, marked REMOVED.
    void markTargetRemoved(int32_t itemType, int64_t targetId);
    // Whether a record with the id is kept (found) or stored; failed when the table could not
    // be read.
    db::Result contains(int64_t taskId);
    // Deletes every record and forgets the kept ones; when the table cannot be emptied, nothing
    // is forgotten and the failure is answered.
    db::Result clear();
    // Writes the kept records again; those that fail again stay kept. The first refusal after
    // none was kept is reported (Reporter), the later ones only logged until all are written.
    void retry();
    bool hasKept() const { return !m_kept.empty(); }
    // The quit's last try: the kept records are written; those refused again are lost with the
    // process, each logged as lost (the player was told at the first refusal).
    void retryAtQuit();

    struct Page
    {
        std::vector<db::DownloadTask> records;
        int total = 0; // records in all pages
        int index = 0; // the page given: the last one when the one asked for is past it
        // Failed when the table could not be read: the page then holds only the kept records.
        db::Result read = db::Result::ofDone();
    };
    // Ten records a page (DbUtil::kPageSize), largest id first; page 0 is the first.
    Page page(int index);
    // Every record, in table order with the kept ones after; `read` says whether the table was
    // read (only the kept records are listed when it was not).
    std::vector<db::DownloadTask> all(db::Result *read = nullptr);

private:
    // Replaces the rows read from the table by their kept state.
    void overlay(std::vector<db::DownloadTask> &rows) const;

    // Records (by id) whose last write failed.
    std::map<int64_t, db::DownloadTask> m_kept;
    // Whether the player was told of the records kept now.
    bool m_told = false;
};
