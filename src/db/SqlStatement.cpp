/*
 * Owns one prepared sqlite3 statement: it is prepared in the constructor and finalized in the
 * destructor. Each bind and step turns a SQLite error code into a SQLite::Exception that carries
 * the connection's message. Parameter indexes start at 1 and result columns at 0, as SQLite counts
 * them.
 */
#include "db/SqlStatement.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace db::orm {

SqlStatement::SqlStatement(sqlite3 *db, const std::string &sql)
    : m_db(db)
{
    check(sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr));
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqlStatement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw SQLite::Exception(m_db, rc);
}

void SqlStatement::bind(int index, int64_t value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
}

void SqlStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string_view's memory may go right after
    // the call.
    check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}

void SqlStatement::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
}

bool SqlStatement::step()
{
    // A row gives true and the end gives false; any other code, such as a busy file after the wait
    // or a constraint, throws.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SQLite::Exception(m_db, rc);
}

void SqlStatement::reset()
{
    // Reset, then clear the bindings, so that in a loop such as replaceAll no value from the
    // previous row carries into the next.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int64_t SqlStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string_view SqlStatement::columnText(int column) const
{
    // A NULL column yields a null pointer and an empty view. The view points into SQLite's memory
    // and is valid only until the statement steps, resets or is finalized.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    // The length comes from column_bytes, so text with embedded zero bytes keeps its full length.
    return {text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))};
}

} // namespace db::orm
