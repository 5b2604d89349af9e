/*
 * Builds the SQL text of one table from its column list. Every name goes through quoteName, while
 * types, defaults and clauses are inserted as given. Statements list columns in declaration order,
 * which is the parameter and result order Table relies on.
 */
#include "db/TableSpec.h"

#include <stdexcept>

namespace db::orm {

// For example, a"b becomes "a""b".
std::string quoteName(const std::string &name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

TableSpec::TableSpec(std::string name, std::vector<ColumnSpec> columns)
    : m_name(std::move(name)), m_columns(std::move(columns))
{
    size_t keys = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // The last flagged column becomes the key; zero or two key columns raise below.
        if (m_columns[i].primaryKey) {
            m_key = i;
            ++keys;
        }
    }
    if (keys != 1)
        throw std::invalid_argument("table " + m_name + " needs exactly one key column");
}

const ColumnSpec &TableSpec::key() const
{
    return m_columns[m_key];
}

size_t TableSpec::indexOf(const std::string &column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name == column)
            return i;
    }
    throw std::invalid_argument("no column " + column + " in table " + m_name);
}

std::string TableSpec::columnDefinition(const ColumnSpec &column)
{
    // Same text as the files written by earlier versions of the program.
    std::string def = quoteName(column.name) + ' ' + column.sqlType;
    if (column.primaryKey)
        def += " PRIMARY KEY";
    if (!column.defaultValue.empty())
        def += " DEFAULT (" + column.defaultValue + ')';
    if (column.notNull)
        def += " NOT NULL";
    return def;
}

std::string TableSpec::createSql(const std::string &tableName) const
{
    // An empty name means the table's own, so the same columns can be created under another name.
    std::string sql = "CREATE TABLE " + quoteName(tableName.empty() ? m_name : tableName) + " (";
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i)
            sql += ", ";
        sql += columnDefinition(m_columns[i]);
    }
    return sql + ')';
}

std::string TableSpec::addColumnSql(const ColumnSpec &column) const
{
    return "ALTER TABLE " + quoteName(m_name) + " ADD COLUMN " + columnDefinition(column);
}

static std::string columnList(const std::vector<ColumnSpec> &columns)
{
    std::string list;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            list += ", ";
        list += quoteName(columns[i].name);
    }
    return list;
}

std::string TableSpec::replaceSql() const
{
    std::string params;
    for (size_t i = 0; i < m_columns.size(); ++i)
        params += i ? ", ?" : "?";
    return "REPLACE INTO " + quoteName(m_name) + " (" + columnList(m_columns) + ") VALUES ("
           + params + ')';
}

std::string TableSpec::selectSql(const std::string &clauses) const
{
    // The clauses are appended with no separator, so they must start with a space, e.g. " WHERE id
    // = ?".
    return "SELECT " + columnList(m_columns) + " FROM " + quoteName(m_name) + clauses;
}

std::string TableSpec::selectColumnSql(const std::string &column, const std::string &clauses) const
{
    return "SELECT " + quoteName(m_columns[indexOf(column)].name) + " FROM " + quoteName(m_name)
           + clauses;
}

std::string TableSpec::deleteSql(const std::string &clauses) const
{
    // Empty clauses delete every row.
    return "DELETE FROM " + quoteName(m_name) + clauses;
}

} // namespace db::orm
