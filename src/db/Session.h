#pragma once
// One opened connection to the library file for the length of one storage call: the typed
// REPLACE, SELECT and DELETE of a table descriptor. Used by the one thread that holds the
// storage's lock; errors raise (SQLite::Exception, std::invalid_argument, the JSON library's).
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
    // Opens the file, creating it when missing (never its folder). Without `mayWrite` every
    // change fails with SQLite's read-only error and the file stays as it is.
    Session(const std::string &path, bool mayWrite);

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
