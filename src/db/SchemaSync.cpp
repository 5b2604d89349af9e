#include "db/SchemaSync.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include <spdlog/spdlog.h>

#include "db/SqlStatement.h"

namespace db::orm {

const char *syncResultName(SyncResult result)
{
    switch (result) {
    case SyncResult::Created: return "created";
    case SyncResult::InSync: return "in sync";
    case SyncResult::ColumnsAdded: return "columns added";
    case SyncResult::Rebuilt: return "rebuilt";
    }
    return "";
}

namespace {

struct StoredColumn
{
    std::string name;
    std::string type;
    bool notNull = false;
    std::string defaultValue;
    bool primaryKey = false;
};

std::string lower(std::string text)
{
    // Names and declared types are compared without case, so "Name" and "name" count as the same
    // column.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // Example: "  INTEGER \n" becomes "INTEGER"; all-blank text becomes empty.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// SQLite reports a default as written; "(1)" and "1" are the same default.
std::string normalDefault(std::string text)
{
    text = trim(text);
    // Example: "((0))" becomes "0", so it compares equal to a descriptor default of "0".
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = trim(text.substr(1, text.size() - 2));
    return text;
}

bool tableExists(Session &session, const std::string &name)
{
    // NOCASE makes a stored "game" count as the table "Game".
    SqlStatement s(session.handle(),
                   "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    s.bind(1, name);
    return s.step();
}

std::vector<StoredColumn> storedColumns(Session &session, const std::string &table)
{
    // table_info gives one row per column: 1 name, 2 declared type, 3 notnull flag, 4 default as
    // written or NULL, 5 nonzero for a key column.
    SqlStatement s(session.handle(), "PRAGMA table_info(" + quoteName(table) + ")");
    std::vector<StoredColumn> columns;
    while (s.step()) {
        StoredColumn c;
        c.name = s.columnText(1);
        c.type = s.columnText(2);
        c.notNull = s.columnInt64(3) != 0;
        // A missing default is read as empty text, matching a descriptor's empty default.
        c.defaultValue = s.isNull(4) ? std::string() : std::string(s.columnText(4));
        c.primaryKey = s.columnInt64(5) != 0;
        columns.push_back(std::move(c));
    }
    return columns;
}

const StoredColumn *findStored(const std::vector<StoredColumn> &stored, const std::string &name)
{
    for (const auto &c : stored) {
        if (lower(c.name) == lower(name))
            return &c;
    }
    return nullptr;
}

bool matches(const StoredColumn &stored, const ColumnSpec &wanted)
{
    // Any difference in declared type, NOT NULL, key or normalized default makes planFor choose a
    // rebuild. Example: "integer " matches "INTEGER".
    return lower(trim(stored.type)) == lower(wanted.sqlType) && stored.notNull == wanted.notNull
           && stored.primaryKey == wanted.primaryKey
           && normalDefault(stored.defaultValue) == normalDefault(wanted.defaultValue);
}

// ADD COLUMN cannot add a key, nor a NOT NULL column without a default.
bool addable(const ColumnSpec &c)
{
    // Example: NOT NULL with default "0" can be added; NOT NULL with no default cannot, so it
    // forces a rebuild.
    return !c.primaryKey && (!c.notNull || !c.defaultValue.empty());
}

// What fills a column that has no value: its default, else the type's neutral value.
std::string fillValue(const ColumnSpec &c)
{
    // The default is wrapped in parentheses so an expression stays one term in the SELECT list. A
    // NOT NULL column without a default takes the spec's neutral value.
    if (!c.defaultValue.empty())
        return "(" + c.defaultValue + ")";
    return c.notNull ? c.neutral : "NULL";
}

int64_t countRows(Session &session, const std::string &table)
{
    SqlStatement s(session.handle(), "SELECT count(*) FROM " + quoteName(table));
    s.step();
    return s.columnInt64(0);
}

void rebuild(Session &session, const TableSpec &table, const std::vector<StoredColumn> &stored)
{
    // The temp table is dropped first, so a copy of that name already in the file does not make
    // the CREATE fail.
    const std::string temp = "tenrik_rebuild_" + table.name();
    std::string targets, sources;
    for (const auto &c : table.columns()) {
        if (!targets.empty()) {
            targets += ", ";
            sources += ", ";
        }
        targets += quoteName(c.name);
        // Stored columns are matched by name without case and read under their stored spelling.
        // Stored columns that the descriptor lacks are not copied, so they and their data are gone
        // after the rename.
        const StoredColumn *old = findStored(stored, c.name);
        if (!old)
            sources += fillValue(c);
        else if (c.notNull && !c.primaryKey)  // a NULL that the new column refuses is filled
            sources += "COALESCE(" + quoteName(old->name) + ", " + fillValue(c) + ")";
        else
            sources += quoteName(old->name);
    }

    // Every step up to commit runs in one transaction; a throw before commit leaves the
    // transaction uncommitted, and the old table stays as it was.
    SQLite::Transaction transaction(session.database());
    const int64_t before = countRows(session, table.name());
    session.exec("DROP TABLE IF EXISTS " + quoteName(temp));
    session.exec(table.createSql(temp));
    session.exec("INSERT INTO " + quoteName(temp) + " (" + targets + ") SELECT " + sources
                 + " FROM " + quoteName(table.name()));
    const int64_t after = countRows(session, temp);
    // Guards the copy: a row count that differs from the source aborts before the old table is
    // dropped.
    if (after != before)
        throw std::runtime_error("rebuild of " + table.name() + " would keep " + std::to_string(after)
                                 + " of " + std::to_string(before) + " rows");
    // The old table is dropped only after the copy is counted; the temp table then takes its name.
    session.exec("DROP TABLE " + quoteName(table.name()));
    session.exec("ALTER TABLE " + quoteName(temp) + " RENAME TO " + quoteName(table.name()));
    transaction.commit();
    SPDLOG_INFO("db table {} rebuilt, {} rows kept", table.name(), after);
}

// What sync has to do to the table, found by reading only.
struct Plan
{
    SyncResult result = SyncResult::InSync;
    std::vector<StoredColumn> stored;
    std::vector<const ColumnSpec *> missing;
};

Plan planFor(Session &session, const TableSpec &table)
{
    Plan plan;
    // No columns are read for a missing table: sync only has to create it.
    if (!tableExists(session, table.name())) {
        plan.result = SyncResult::Created;
        return plan;
    }
    plan.stored = storedColumns(session, table.name());
    bool needRebuild = false;
    for (const auto &c : table.columns()) {
        const StoredColumn *old = findStored(plan.stored, c.name);
        if (!old)
            plan.missing.push_back(&c);
        else if (!matches(*old, c))
            needRebuild = true;
    }
    // A stored column the descriptor lacks cannot be removed by ADD COLUMN, so it forces a
    // rebuild.
    for (const auto &old : plan.stored) {
        bool known = false;
        for (const auto &c : table.columns())
            known = known || lower(c.name) == lower(old.name);
        if (!known)
            needRebuild = true;
    }
    // One missing column that ADD COLUMN cannot take makes the whole change a rebuild, and the
    // rebuild fills the other missing columns as well.
    for (const auto *c : plan.missing)
        needRebuild = needRebuild || !addable(*c);
    // Rebuild wins over adding. Example: stored (id, name) against a descriptor with an extra lang
    // NOT NULL DEFAULT 0 gives ColumnsAdded; if lang has no default, the result is Rebuilt.
    if (needRebuild)
        plan.result = SyncResult::Rebuilt;
    else if (!plan.missing.empty())
        plan.result = SyncResult::ColumnsAdded;
    return plan;
}

} // namespace

SyncResult SchemaSync::plan(Session &session, const TableSpec &table)
{
    return planFor(session, table).result;
}

SyncResult SchemaSync::sync(Session &session, const TableSpec &table)
{
    // The schema is read again here, so a plan() call made earlier decides nothing for this call.
    const Plan plan = planFor(session, table);
    switch (plan.result) {
    case SyncResult::InSync:
        return SyncResult::InSync;
    case SyncResult::Created:
        session.exec(table.createSql());
        return SyncResult::Created;
    case SyncResult::Rebuilt:
        rebuild(session, table, plan.stored);
        return SyncResult::Rebuilt;
    case SyncResult::ColumnsAdded:
        break;
    }
    // All ADD COLUMN statements share one transaction: either every missing column is added or
    // none is.
    SQLite::Transaction transaction(session.database());
    for (const auto *c : plan.missing)
        session.exec(table.addColumnSql(*c));
    transaction.commit();
    SPDLOG_INFO("db table {} got {} new columns", table.name(), plan.missing.size());
    return SyncResult::ColumnsAdded;
}

} // namespace db::orm
