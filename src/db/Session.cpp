#include "db/Session.h"

#include <sqlite3.h>

namespace db::orm {

// Another process (or a connection outside the storage's lock) may hold the file for a moment;
// wait for it instead of failing the call.
static constexpr int kBusyTimeoutMs = 10000;

// The connection lives for one storage call and is only used by the thread holding the storage's
// lock, so SQLite's own per-call mutex is not needed (multi-thread mode for this connection).
Session::Session(const std::string &path, bool mayWrite)
    : m_db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs)
{
    // SQLite's own refusal, for every statement of this connection, whoever wrote it.
    if (!mayWrite)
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
