#include "db/Session.h"

#include <sqlite3.h>

namespace db::orm {

// Another process (or a connection outside the storage's lock) may hold the file for a moment;
// wait for it instead of failing the call.
static constexpr int kBusyTimeoutMs = 10000;

Session::Session(const std::string &path)
    : m_db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs)
{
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
