#pragma once
// The declared shape of one table (name and columns with SQL type, key, NOT NULL and default)
// and every statement text derived from it. Pure values, any thread.
#include <string>
#include <vector>

namespace db::orm {

struct ColumnSpec
{
    std::string name;
    std::string sqlType;        // declared type: INTEGER, TEXT or BLOB
    bool primaryKey = false;
    bool notNull = true;
    std::string defaultValue;   // SQL literal of the default, empty for none
    std::string neutral;        // SQL literal that fills a NOT NULL column lacking a value
};

// Double quotes, embedded quotes doubled.
std::string quoteName(const std::string &name);

class TableSpec
{
public:
    TableSpec(std::string name, std::vector<ColumnSpec> columns);

    const std::string &name() const { return m_name; }
    const std::vector<ColumnSpec> &columns() const { return m_columns; }
    const ColumnSpec &key() const;
    // Position of a column; raises std::invalid_argument naming table and column when unknown.
    size_t indexOf(const std::string &column) const;

    // One column's definition as it appears in CREATE TABLE and ADD COLUMN.
    static std::string columnDefinition(const ColumnSpec &column);
    // CREATE TABLE under the given name (the table's own by default).
    std::string createSql(const std::string &tableName = {}) const;
    std::string addColumnSql(const ColumnSpec &column) const;
    // REPLACE INTO with every column, one parameter per column in column order.
    std::string replaceSql() const;
    // SELECT of every column in column order, or of one column, followed by the clauses.
    std::string selectSql(const std::string &clauses) const;
    std::string selectColumnSql(const std::string &column, const std::string &clauses) const;
    std::string deleteSql(const std::string &clauses) const;

private:
    std::string m_name;
    std::vector<ColumnSpec> m_columns;
    size_t m_key = 0;
};

} // namespace db::orm
