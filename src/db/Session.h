#pragma once
// One opened connection to the library file for the length of one storage call: the typed
// REPLACE, SELECT and DELETE of a table descriptor. Used by the one thread that holds the
// storage's lock; errors raise (SQLite::Exception, std::invalid_argument, the JSON library's).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "db/Query.h"
#include "db/SqlStatement.h"
#include "db/Table.h"

namespace db::orm {

class Session
{
public:
    enum class Access
    {
        // Opened for writing, created when missing (never its folder).
        Write,
        // Every statement that would change the file fails with SQLite's read-only error; SQLite
        // may still roll a crashed writer's journal back into it when it is first read.
        QueryOnly,
        // The file opened read-only: nothing reaches it, not even that recovery (the read then
        // fails instead). A missing file is not made.
        ReadOnlyFile,
    };

    // busyTimeout: how long a statement waits for another program's hold on the file.
    Session(const std::string &path, Access access, std::chrono::milliseconds busyTimeout);

    sqlite3 *handle() const { return m_db.getHandle(); }
    SQLite::Database &database() { return m_db; }
    void exec(const std::string &sql);

    template <class Row>
    void replace(const Table<Row> &table, const Row &row)
    {
        SqlStatement s(handle(), table.replaceSql());
        table.bindRow(s, row);
        s.step();
    }

    // All rows in one transaction: every row is stored or none.
    template <class Row>
    void replaceAll(const Table<Row> &table, const std::vector<Row> &rows)
    {
        SQLite::Transaction transaction(m_db);
        SqlStatement s(handle(), table.replaceSql());
        for (const auto &row : rows) {
            table.bindRow(s, row);
            s.step();
            s.reset();
        }
        transaction.commit();
    }

    template <class Row>
    std::vector<Row> select(const Table<Row> &table, const Query &query = {})
    {
        SqlStatement s(handle(), table.spec().selectSql(query.clauses(table.spec())));
        query.bind(s, 1);
        std::vector<Row> rows;
        while (s.step())
            table.readRow(s, rows.emplace_back());  // fresh rows: no-column members stay empty
        return rows;
    }

    template <class Row>
    std::optional<Row> selectFirst(const Table<Row> &table, Query query = {})
    {
        auto rows = select(table, query.limit(1));
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    }

    template <class Row>
    std::optional<Row> selectByKey(const Table<Row> &table, int64_t key)
    {
        return selectFirst(table, Query().where(table.spec().key().name, Op::Eq, key));
    }

    // One column's values, read as the member type T would be.
    template <class T, class Row>
    std::vector<T> selectColumn(const Table<Row> &table, const std::string &column,
                                const Query &query = {})
    {
        SqlStatement s(handle(), table.spec().selectColumnSql(column, query.clauses(table.spec())));
        query.bind(s, 1);
        std::vector<T> values;
        while (s.step()) {
            T value{};
            ColumnCodec<T>::read(s, 0, value, column);
            values.push_back(std::move(value));
        }
        return values;
    }

    // Number of rows deleted.
    template <class Row>
    int64_t remove(const Table<Row> &table, const Query &query = {})
    {
        SqlStatement s(handle(), table.spec().deleteSql(query.clauses(table.spec())));
        query.bind(s, 1);
        s.step();
        return changes();
    }

    template <class Row>
    int64_t removeByKey(const Table<Row> &table, int64_t key)
    {
        return remove(table, Query().where(table.spec().key().name, Op::Eq, key));
    }

private:
    int64_t changes() const;

    SQLite::Database m_db;
};

} // namespace db::orm
