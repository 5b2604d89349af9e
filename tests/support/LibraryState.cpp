/*
 * Damages an SQLite library file at page level, or holds it locked. Page numbers and page size
 * come from a read-only connection that is closed before any byte is written. Page n starts at
 * byte (n - 1) * page_size. HeldLibrary keeps an exclusive transaction open from construction to
 * destruction.
 */
#include "support/LibraryState.h"

#include "support/DamagedFile.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <fstream>
#include <set>
#include <vector>

namespace tenrik::test {

namespace {

// The pages of the b-tree at `root`, as sqlite's dbstat table lists them; without dbstat, the
// root page alone.
std::vector<int64_t> pagesOf(SQLite::Database &db, const std::string &table, int64_t root)
{
    std::vector<int64_t> pages;
    try {
        // dbstat is optional; without it the prepare throws, and the fallback keeps at least the
        // root page.
        SQLite::Statement query(db, "SELECT pageno FROM dbstat WHERE name = ?");
        query.bind(1, table);
        while (query.executeStep())
            pages.push_back(query.getColumn(0).getInt64());
    } catch (const std::exception &) {
        pages.clear();
    }
    if (pages.empty())
        pages.push_back(root);
    return pages;
}

} // namespace

std::string damageTable(const std::filesystem::path &library, const std::string &table)
{
    int64_t pageSize = 0;
    std::vector<int64_t> pages;
    try {
        SQLite::Database db(library.string(), SQLite::OPEN_READONLY);
        pageSize = db.execAndGet("PRAGMA page_size").getInt64();
        SQLite::Statement root(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?");
        root.bind(1, table);
        if (!root.executeStep())
            return "no table " + table;
        pages = pagesOf(db, table, root.getColumn(0).getInt64());
    } catch (const std::exception &e) {
        return e.what();
    }
    // The set removes duplicate pages. Page 1 holds the file header and the schema, so it is
    // refused. With 4096-byte pages, page 3 is overwritten from byte 8192 for 4096 bytes.
    for (const int64_t page : std::set<int64_t>(pages.begin(), pages.end())) {
        if (page <= 1)
            return "the table's page is the schema's";
        if (!damageInside(library, static_cast<std::size_t>((page - 1) * pageSize), static_cast<std::size_t>(pageSize)))
            return "page " + std::to_string(page) + " could not be overwritten";
    }
    return {};
}

std::string damageLongValues(const std::filesystem::path &library, const std::string &table)
{
    int64_t pageSize = 0;
    std::vector<int64_t> pages;
    try {
        SQLite::Database db(library.string(), SQLite::OPEN_READONLY);
        pageSize = db.execAndGet("PRAGMA page_size").getInt64();
        // There is no fallback here: without dbstat this throws and its message is returned, while
        // an empty result means the table has no overflow pages.
        SQLite::Statement query(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'overflow'");
        query.bind(1, table);
        while (query.executeStep())
            pages.push_back(query.getColumn(0).getInt64());
    } catch (const std::exception &e) {
        return e.what();
    }
    if (pages.empty())
        return "no long value in " + table;
    std::fstream file(library, std::ios::in | std::ios::out | std::ios::binary);
    // Each overflow page starts with the number of the next one: one far past the file's end.
    const char pastTheEnd[4] = {0x7f, '\xff', '\xff', '\xff'};
    for (const int64_t page : pages) {
        file.seekp((page - 1) * pageSize);
        file.write(pastTheEnd, sizeof pastTheEnd);
    }
    file.flush();
    // The stream's state reflects the open, every seek and every write.
    return file ? std::string() : "the overflow pages of " + table + " could not be written";
}

HeldLibrary::HeldLibrary(const std::filesystem::path &library)
{
    try {
        m_db = std::make_unique<SQLite::Database>(library.string(), SQLite::OPEN_READWRITE);
        // EXCLUSIVE takes the lock at once rather than at the first write. On failure the
        // connection is dropped, so the destructor does nothing.
        m_db->exec("BEGIN EXCLUSIVE");
    } catch (const std::exception &e) {
        m_refused = e.what();
        m_db.reset();
    }
}

HeldLibrary::~HeldLibrary()
{
    if (!m_db)
        return;
    try {
        // Rolling back ends the transaction and releases the lock; nothing was written.
        m_db->exec("ROLLBACK");
    } catch (const std::exception &) {
        // Closing the connection lets the lock go all the same.
    }
}

} // namespace tenrik::test
