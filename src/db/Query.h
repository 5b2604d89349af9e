#pragma once
// The selection part of a SELECT or DELETE: conditions joined by AND, an order and a limit.
// Column names are checked against the table when the clauses are rendered; values are always
// bound as parameters. Pure value, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/TableSpec.h"

namespace db::orm {

class SqlStatement;

using SqlValue = std::variant<int64_t, std::string>;

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

class Query
{
public:
    Query &where(std::string column, Op op, SqlValue value);
    Query &orderBy(std::string column, bool descending = false);
    Query &limit(int64_t count, std::optional<int64_t> offset = std::nullopt);

    // " WHERE ... ORDER BY ... LIMIT ? OFFSET ?", or empty for the whole table in table order.
    std::string clauses(const TableSpec &table) const;
    // Binds the query's values from the given parameter position on; returns the next one.
    int bind(SqlStatement &statement, int firstIndex) const;

private:
    struct Condition
    {
        std::string column;
        Op op;
        SqlValue value;
    };
    std::vector<Condition> m_where;
    std::optional<std::string> m_orderBy;
    bool m_descending = false;
    std::optional<int64_t> m_limit;
    std::optional<int64_t> m_offset;
};

} // namespace db::orm
