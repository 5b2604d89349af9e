#include "db/Session.h"

#include <sqlite3.h>

namespace db::orm {

namespace {

int openFlags(Session::Access access)
{
    // The connection lives for one storage call and is only used by the thread holding the
    // storage's lock, so SQLite's own per-call mutex is not needed (multi-thread mode).
    if (access == Session::Access::ReadOnlyFile)
        return SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX;
    return SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX;
}

} // namespace

// Another process may hold the file for a moment: the call waits for it (up to busyTimeout)
// instead of failing at once.
Session::Session(const std::string &path, Access access, std::chrono::milliseconds busyTimeout)
    : m_db(path, openFlags(access), static_cast<int>(busyTimeout.count()))
{
    // SQLite's own refusal, for every statement of this connection, whoever wrote it.
    if (access == Access::QueryOnly)
        m_db.exec("PRAGMA query_only = ON");
}

void Session::exec(const std::string &sql)
{
    m_db.exec(sql);
}

int64_t Session::changes() const
{
    return sqlite3_changes64(handle());
}

} // namespace db::orm
