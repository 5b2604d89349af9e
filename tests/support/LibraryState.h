#pragma once
// The library file put into the states a player's machine can leave it in, for the tests of
// what the program then says and does: one table's pages overwritten (the rest sound), or the
// file held by another program's connection. Test thread.
#include <filesystem>
#include <memory>
#include <string>

namespace SQLite {
class Database;
}

namespace tenrik::test {

// Overwrites the pages of the table (its root page and every page below it) with pseudo-random
// bytes, leaving the header, the schema and the other tables as they were. Empty when done,
// else why not (no such table, the file could not be read or written).
std::string damageTable(const std::filesystem::path &library, const std::string &table);

// Breaks the chain of every overflow page of the table (where a value too long for its row's
// page goes on): a read that reaches such a value fails as damaged, while the rows before it,
// and every value kept on the row's own page, still read. Empty when done, else why not (no
// long value in the table, the file could not be read or written).
std::string damageLongValues(const std::filesystem::path &library, const std::string &table);

// Another program's connection holding the file with an exclusive lock (no one else reads or
// writes it) for the length of a scope.
class HeldLibrary
{
public:
    explicit HeldLibrary(const std::filesystem::path &library);
    ~HeldLibrary();
    HeldLibrary(const HeldLibrary &) = delete;
    HeldLibrary &operator=(const HeldLibrary &) = delete;

    // Empty when the lock is held, else SQLite's words.
    const std::string &refused() const { return m_refused; }

private:
    std::unique_ptr<SQLite::Database> m_db;
    std::string m_refused;
};

} // namespace tenrik::test
