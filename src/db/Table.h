#pragma once
// The descriptor of one table bound to a row type: its TableSpec plus, per column, how the
// member is bound and read. Built once and then only read, so it may be shared by all threads.
#include <functional>
#include <string>
#include <vector>

#include "db/ColumnCodec.h"
#include "db/TableSpec.h"

namespace db::orm {

template <class Row>
struct Column
{
    ColumnSpec spec;
    std::function<void(SqlStatement &, int, const Row &)> bind;
    std::function<void(const SqlStatement &, int, Row &)> read;

    Column &primaryKey()
    {
        spec.primaryKey = true;
        return *this;
    }
    // SQL literal; also what fills the column when it is added to a table holding rows.
    Column &defaultValue(std::string literal)
    {
        spec.defaultValue = std::move(literal);
        return *this;
    }
};

// A NOT NULL column bound to a member; its SQL type comes from the member's type.
template <class Row, class T>
Column<Row> column(std::string name, T Row::*member)
{
    using Codec = ColumnCodec<T>;
    Column<Row> c;
    c.spec.name = name;
    c.spec.sqlType = Codec::sqlType;
    c.spec.neutral = Codec::neutral;
    c.bind = [member](SqlStatement &s, int index, const Row &row) { Codec::bind(s, index, row.*member); };
    c.read = [member, name](const SqlStatement &s, int col, Row &row) {
        Codec::read(s, col, row.*member, name);
    };
    return c;
}

template <class Row>
class Table
{
public:
    Table(std::string name, std::vector<Column<Row>> columns)
        : m_columns(std::move(columns)), m_spec(std::move(name), specsOf(m_columns)),
          m_replaceSql(m_spec.replaceSql())
    {
    }

    const TableSpec &spec() const { return m_spec; }
    const std::string &name() const { return m_spec.name(); }
    const std::string &replaceSql() const { return m_replaceSql; }

    // Every column of the row from parameter 1 on, in column order.
    void bindRow(SqlStatement &s, const Row &row) const
    {
        for (size_t i = 0; i < m_columns.size(); ++i)
            m_columns[i].bind(s, static_cast<int>(i) + 1, row);
    }
    // Fills the column members of a row from a statement that selected every column in column
    // order; members that are no column are not touched.
    void readRow(const SqlStatement &s, Row &row) const
    {
        for (size_t i = 0; i < m_columns.size(); ++i)
            m_columns[i].read(s, static_cast<int>(i), row);
    }

private:
    static std::vector<ColumnSpec> specsOf(const std::vector<Column<Row>> &columns)
    {
        std::vector<ColumnSpec> specs;
        for (const auto &c : columns)
            specs.push_back(c.spec);
        return specs;
    }

    std::vector<Column<Row>> m_columns;
    TableSpec m_spec;
    std::string m_replaceSql;
};

} // namespace db::orm
