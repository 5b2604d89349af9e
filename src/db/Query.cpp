/*
 * Chained setters collect conditions, one order and a limit; clauses() renders them as SQL with
 * "?" placeholders and bind() fills those placeholders. Both walk conditions, then limit, then
 * offset in the same order, so each value lands on its own "?".
 */
#include "db/Query.h"

#include "db/SqlStatement.h"

namespace db::orm {

Query &Query::where(std::string column, Op op, SqlValue value)
{
    m_where.push_back({std::move(column), op, std::move(value)});
    return *this;
}

Query &Query::orderBy(std::string column, bool descending)
{
    m_orderBy = std::move(column);
    m_descending = descending;
    return *this;
}

Query &Query::limit(int64_t count, std::optional<int64_t> offset)
{
    m_limit = count;
    m_offset = offset;
    return *this;
}

static const char *opText(Op op)
{
    switch (op) {
    case Op::Eq: return " = ?";
    case Op::Ne: return " <> ?";
    case Op::Lt: return " < ?";
    case Op::Le: return " <= ?";
    case Op::Gt: return " > ?";
    case Op::Ge: return " >= ?";
    }
    return " = ?";
}

std::string Query::clauses(const TableSpec &table) const
{
    std::string sql;
    for (size_t i = 0; i < m_where.size(); ++i) {
        sql += i ? " AND " : " WHERE ";
        // The quoted name comes from the table's own column spec found through indexOf, not from
        // the caller's string.
        sql += quoteName(table.columns()[table.indexOf(m_where[i].column)].name);
        sql += opText(m_where[i].op);
    }
    if (m_orderBy) {
        sql += " ORDER BY " + quoteName(table.columns()[table.indexOf(*m_orderBy)].name);
        sql += m_descending ? " DESC" : " ASC";
    }
    if (m_limit) {
        sql += " LIMIT ?";
        // OFFSET is written only together with a LIMIT; bind skips it in the same case, so the
        // placeholder count stays equal.
        if (m_offset)
            sql += " OFFSET ?";
    }
    return sql;
}

int Query::bind(SqlStatement &statement, int firstIndex) const
{
    int index = firstIndex;
    for (const auto &condition : m_where) {
        // std::visit picks the int64_t or text overload for the variant's value. Example:
        // where("id", Eq, 5).limit(1) renders " WHERE "id" = ? LIMIT ?", binds 5 at 1 and 1 at 2,
        // and returns 3.
        std::visit([&](const auto &v) { statement.bind(index, v); }, condition.value);
        ++index;
    }
    if (m_limit) {
        statement.bind(index++, *m_limit);
        if (m_offset)
            statement.bind(index++, *m_offset);
    }
    return index;
}

} // namespace db::orm
