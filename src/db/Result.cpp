#include "db/Result.h"

#include "db/Storage.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace db {

const char *faultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::Damaged:
        return "damaged";
    case Fault::Busy:
        return "busy";
    case Fault::Unreadable:
        return "unreadable";
    case Fault::Unwritable:
        return "unwritable";
    }
    return "unknown";
}

std::string Result::describe() const
{
    switch (m_kind) {
    case Kind::Done:
        return "found";
    case Kind::Missing:
        return "missing";
    case Kind::Failed:
        break;
    }
    return std::string("failed (") + faultName(m_fault) + ")";
}

Fault faultOf(const std::exception &error, bool writing)
{
    if (const auto *refused = dynamic_cast<const orm::Refused *>(&error))
        return refused->fault();
    const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error);
    if (!sqlite)
        return Fault::Unreadable; // no path known, a row SQLite gave that cannot be taken
    switch (sqlite->getErrorCode() & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Fault::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Fault::Busy;
    case SQLITE_READONLY:
    case SQLITE_FULL:
        return Fault::Unwritable;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
        return writing ? Fault::Unwritable : Fault::Unreadable;
    default:
        // A statement the file's schema cannot answer (a table it lacks): what is there cannot
        // be read as the program needs, which says nothing of damage.
        return writing ? Fault::Unwritable : Fault::Unreadable;
    }
}

} // namespace db
