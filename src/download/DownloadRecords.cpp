/*
 * Keeps the download table in step with the queue on the GUI thread, holding in m_kept every
 * record whose last write failed. Each write path (store, update, markRemoved, markTargetRemoved)
 * puts the record in m_kept and calls retry, which writes all of them through DbUtil::replace and
 * erases those that succeed, so an id stays kept only while its latest state is unwritten. Readers
 * (contains, all, page) lay m_kept over what the table returns through overlay, so a kept state
 * wins over a stored one. drop and clear forget kept records only after the table deletion
 * succeeds.
 */
#include "download/DownloadRecords.h"

#include "app/ThreadCheck.h"
#include "app/Reporter.h"
#include "db/DbUtil.h"
#include "db/LibraryFault.h"
#include "download/TaskStatus.h"

#include <QCoreApplication>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace {
constexpr int kPageSize = DbUtil::kPageSize;
} // namespace

DownloadRecords &DownloadRecords::instance()
{
    // Built on the first call; the language makes that first construction happen once.
    static DownloadRecords records;
    return records;
}

db::DownloadTask DownloadRecords::toRecord(const DownloadInfo &info)
{
    db::DownloadTask record;
    record.id = info.taskId;
    record.name = info.name;
    // The stored size is the bytes cached before this response plus those of it, e.g. 4 MiB cached
    // and 1 MiB received store 5 MiB; toInfo gives that sum back as cachedSize alone.
    record.downloaded_size = info.cachedSize + info.received;
    record.total_size = info.totalSize;
    record.status = info.status;
    record.ico = info.icon;
    record.item_type = info.itemType;
    record.tid = info.targetId;
    return record;
}

DownloadInfo DownloadRecords::toInfo(const db::DownloadTask &record)
{
    DownloadInfo info;
    info.taskId = record.id;
    // The table keeps one name, so title and name both come from it.
    info.title = record.name;
    info.name = record.name;
    info.cachedSize = record.downloaded_size;
    info.totalSize = record.total_size;
    info.status = record.status;
    info.icon = record.ico;
    info.itemType = record.item_type;
    info.targetId = record.tid;
    return info;
}

void DownloadRecords::store(const db::DownloadTask &record)
{
    TK_ASSERT_GUI_THREAD();
    // Replaces any earlier kept state of the same id, so only the latest one is ever written.
    m_kept[record.id] = record;
    retry();
}

db::Result DownloadRecords::drop(int64_t taskId)
{
    TK_ASSERT_GUI_THREAD();
    const db::Result removed = DbUtil::remove<db::DownloadTask>(taskId);
    // On failure the kept state stays, so the retry below may still write it and the record
    // remains, as the table does.
    if (removed.ok())
        m_kept.erase(taskId);
    else
        SPDLOG_WARN("download record not deleted. id {}", taskId);
    retry();
    return removed;
}

db::Result DownloadRecords::contains(int64_t taskId)
{
    TK_ASSERT_GUI_THREAD();
    // A kept record answers done without reading the table, so it is present even while the table
    // cannot be read.
    if (m_kept.count(taskId))
        return db::Result::ofDone();
    db::DownloadTask stored;
    return DbUtil::getById(taskId, stored);
}

void DownloadRecords::update(const db::DownloadTask &record)
{
    TK_ASSERT_GUI_THREAD();
    // A record that could not be read is taken as there: the queue's state is newer than any
    // the table holds, and a write refused is kept until it can be made.
    if (!contains(record.id).missing())
        store(record);
    else if (hasKept())
        retry();
}

void DownloadRecords::markTargetRemoved(int32_t itemType, int64_t targetId)
{
    TK_ASSERT_GUI_THREAD();
    // all() lists kept records too; when the table cannot be read it lists only those, and only
    // they are marked.
    for (db::DownloadTask &record : all()) {
        // Records already REMOVED are skipped, sparing a write for each.
        if (record.item_type != itemType || record.tid != targetId || record.status == REMOVED)
            continue;
        record.status = REMOVED;
        store(record);
    }
}

void DownloadRecords::markRemoved(int64_t taskId)
{
    TK_ASSERT_GUI_THREAD();
    db::DownloadTask record;
    // The kept state is newer than the stored one, so it is the one marked.
    if (const auto kept = m_kept.find(taskId); kept != m_kept.end())
        record = kept->second;
    else if (!DbUtil::getById(taskId, record).found())
        return;
    record.status = REMOVED;
    store(record);
}

db::Result DownloadRecords::clear()
{
    TK_ASSERT_GUI_THREAD();
    const db::Result removed = DbUtil::removeAll<db::DownloadTask>();
    if (removed.ok()) {
        m_kept.clear();
        // With nothing kept, the next refusal is reported again.
        m_told = false;
    }
    return removed;
}

void DownloadRecords::retry()
{
    TK_ASSERT_GUI_THREAD();
    // Holds the last refusal of this pass, for the report below.
    db::Result refused = db::Result::ofDone();
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        // Each success is erased, and erase returns the next entry; a refused record stays and the
        // loop steps past it.
        if (const db::Result written = DbUtil::replace(it->second); written.ok()) {
            it = m_kept.erase(it);
        } else {
            SPDLOG_WARN("download record kept unsaved. id {}", it->first);
            refused = written;
            ++it;
        }
    }
    // Once while records stay kept: every status change of a download tries them again.
    if (m_kept.empty()) {
        m_told = false;
    } else if (!m_told && !refused.ok()) {
        // Reported only when this pass was refused and nobody was told yet; m_told stays set until
        // m_kept empties or clear succeeds, so later refusals are only logged.
        m_told = true;
        Reporter::error(LibraryFault::text(QCoreApplication::translate("DownloadRecords", "下载记录保存失败"), refused.fault()));
    }
}

void DownloadRecords::retryAtQuit()
{
    TK_ASSERT_GUI_THREAD();
    retry();
    for (const auto &[id, record] : m_kept)
        SPDLOG_ERROR("download record lost at quit. id {}, status {}", id, record.status);
}

void DownloadRecords::overlay(std::vector<db::DownloadTask> &rows) const
{
    if (m_kept.empty())
        return;
    // Rows with a kept id are removed, then every kept record is appended in ascending id order
    // (map order), so each id appears once.
    std::erase_if(rows, [this](const db::DownloadTask &r) { return m_kept.count(r.id) > 0; });
    for (const auto &[id, record] : m_kept)
        rows.push_back(record);
}

std::vector<db::DownloadTask> DownloadRecords::all(db::Result *read)
{
    TK_ASSERT_GUI_THREAD();
    std::vector<db::DownloadTask> rows;
    const db::Result table = DbUtil::getAll(rows);
    // A failed read may leave part of the rows; they are dropped so only kept records are listed.
    if (table.failed())
        rows.clear();
    if (read)
        *read = table;
    overlay(rows);
    return rows;
}

DownloadRecords::Page DownloadRecords::page(int index)
{
    TK_ASSERT_GUI_THREAD();
    Page page;
    // The kept records stand in for, or add to, the table's.
    int64_t total = 0;
    page.read = DbUtil::downloadTaskCount(total);
    for (const auto &[id, record] : m_kept) {
        db::DownloadTask stored;
        // A kept record also in the table is counted once. E.g. 25 stored rows, kept ids 3
        // (stored) and 99 (not): 25 − 1 + 1 + 1 = 26. When the count failed, total counts only the
        // kept.
        if (page.read.ok() && DbUtil::getById(id, stored).found())
            --total;
        ++total;
    }
    page.total = static_cast<int>(std::max<int64_t>(total, 0));
    // Pages rounded up and never fewer than one: total 26 with 10 a page gives 3, total 0 gives 1.
    const int pages = std::max(1, (page.total + kPageSize - 1) / kPageSize);
    // An index past the end gives the last page: asked 7 of 3 pages, index 2.
    page.index = std::clamp(index, 0, pages - 1);

    // The table's pages up to this one's end, and as many rows more as are kept (each may hide
    // one): among them are all records of this page that the table holds. Without kept records
    // that is the one page.
    const int first = m_kept.empty() ? page.index : 0;
    // E.g. index 2, 10 a page, 2 kept: 32 rows wanted.
    const auto wanted = static_cast<std::size_t>(page.index + 1) * kPageSize + m_kept.size();
    std::vector<db::DownloadTask> rows;
    // Wanting 32 reads pages 0 to 3, since 30 < 32 but 40 is not.
    for (int p = first; page.read.ok() && static_cast<std::size_t>(p) * kPageSize < wanted; ++p) {
        std::vector<db::DownloadTask> read;
        const db::Result got = DbUtil::queryPage(p, read);
        if (got.failed()) {
            page.read = got;
            rows.clear();
            break;
        }
        // A page not found lies past the table's end.
        if (!got.found())
            break;
        rows.insert(rows.end(), read.begin(), read.end());
        // A short page is the table's last.
        if (read.size() < static_cast<std::size_t>(kPageSize))
            break;
    }
    overlay(rows);
    // Descending id puts the appended kept records among the table's rows.
    std::stable_sort(rows.begin(), rows.end(), [](const db::DownloadTask &a, const db::DownloadTask &b) { return a.id > b.id; });
    // Without kept records first equals index and offset is 0; with them, index 2 gives offset 20.
    const auto offset = static_cast<std::size_t>(page.index - first) * kPageSize;
    for (std::size_t i = offset; i < rows.size() && i < offset + kPageSize; ++i)
        page.records.push_back(rows[i]);
    return page;
}
