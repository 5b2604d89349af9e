#pragma once
// Brings one table of an open database in line with its descriptor, keeping its rows: a missing
// table is created, a matching one left alone, missing columns are added where SQLite allows it,
// otherwise the table is rebuilt in one transaction copying every row of the common columns.
// Runs inside a storage call (one thread); errors raise and leave the table as it was.
#include <string>

#include "db/Session.h"
#include "db/TableSpec.h"

namespace db::orm {

enum class SyncResult { Created, InSync, ColumnsAdded, Rebuilt };

const char *syncResultName(SyncResult result);

class SchemaSync
{
public:
    SchemaSync() = delete;

    static SyncResult sync(Session &session, const TableSpec &table);
    // What sync would do, found by reading only: InSync when it would change nothing.
    static SyncResult plan(Session &session, const TableSpec &table);
};

} // namespace db::orm
