#pragma once
// A prepared SQLite statement of one open connection: binding, stepping and column access over
// the C API. Owned and used by one thread at a time; errors raise SQLite::Exception with the
// connection's message.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace db::orm {

class SqlStatement
{
public:
    SqlStatement(sqlite3 *db, const std::string &sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    // Parameter indexes start at 1, as in SQLite.
    void bind(int index, int64_t value);
    // The text is copied by SQLite and stored with storage class TEXT.
    void bind(int index, std::string_view text);
    void bindNull(int index);

    // True while a row is available; false once the statement is done.
    bool step();
    // Ready for the next set of parameters.
    void reset();

    // Column indexes start at 0. NULL reads as 0 and as empty text.
    bool isNull(int column) const;
    int64_t columnInt64(int column) const;
    std::string_view columnText(int column) const;

private:
    void check(int rc) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace db::orm
