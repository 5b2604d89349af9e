#pragma once
// The only door to the library database "tenrik.db": store, delete and read rows of the three
// tables, the named queries of the screens, download engine and launcher, and the converters
// from the web service's records. Static members only; callable from any thread at once (each
// call takes the storage's lock). No call raises: errors are logged and answered as failed,
// with what the file met, never as "no such row" or as done.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "db/DownloadTask.h"
#include "db/Emulator.h"
#include "db/Game.h"
#include "db/Result.h"
#include "db/Storage.h"
#include "db/Tables.h"

namespace apifox {
struct Game;
struct EmulatorBase;
}

class DbUtil
{
public:
    DbUtil() = delete;

    // Names the database file. Without it (or with an empty path) the file is "tenrik.db" in the
    // application folder (TkUtil::appDir) as known at the time of each call. The file is checked
    // again before the next write.
    static void initStorage(const std::wstring &path = {});
    static db::orm::Storage &storage();

    // Schema synchronisation of Emulator, DownloadTask and Game, in that order. Failures are
    // logged; the result says whether every table is in step, and `met` what kept one out
    // of step (busy: another program held the file, so the sync may be tried again).
    static bool init(db::Fault *met = nullptr);

    // What the library file is fit for (never Unchecked as an answer of the two below; Busy
    // when another program held it past the wait, which is not kept as a finding).
    using FileState = db::orm::FileState;
    // Reads every page of the file and tries a write that is rolled back; the file's content
    // is never changed. A damaged file is not opened for the write. The finding is logged, and
    // governs the writes after it: none reaches a file found damaged. Every write waits for
    // the first check of the file, and makes it when none has run yet.
    static FileState checkFile();
    // The finding of the last check, checking first when there was none.
    static FileState fileState();
    // The library file's path (UTF-8); empty while the program's folders are not known.
    static std::string filePath();

    // Inserts the row, or overwrites every column of the stored row with the same id.
    template <class Row>
    static db::Result replace(const Row &row)
    {
        try {
            storage().write([&](db::orm::Session &s) { s.replace(db::tableOf<Row>(), row); });
            return db::Result::ofDone();
        } catch (const std::exception &e) {
            return failure("db.replace", e, true);
        }
    }

    // Every row in one transaction: all stored, or none (the error logged).
    template <class Row>
    static db::Result replaceAll(const std::vector<Row> &rows)
    {
        if (rows.empty())
            return db::Result::ofDone();
        try {
            storage().write([&](db::orm::Session &s) { s.replaceAll(db::tableOf<Row>(), rows); });
            return db::Result::ofDone();
        } catch (const std::exception &e) {
            return failure("db.replaceAll", e, true);
        }
    }

    // Done also when no row had that id.
    template <class Row>
    static db::Result remove(int64_t id)
    {
        try {
            storage().write([&](db::orm::Session &s) { s.removeByKey(db::tableOf<Row>(), id); });
            return db::Result::ofDone();
        } catch (const std::exception &e) {
            return failure("db.remove", e, true, id);
        }
    }

    template <class Row>
    static db::Result removeAll()
    {
        try {
            storage().write([&](db::orm::Session &s) { s.remove(db::tableOf<Row>()); });
            return db::Result::ofDone();
        } catch (const std::exception &e) {
            return failure("db.removeAll", e, true);
        }
    }

    // Every row in table order: found with at least one, missing with none. On error the list
    // is kept.
    template <class Row>
    static db::Result getAll(std::vector<Row> &rows)
    {
        try {
            rows = storage().read([&](db::orm::Session &s) { return s.select(db::tableOf<Row>()); });
            return rows.empty() ? db::Result::ofMissing() : db::Result::ofDone();
        } catch (const std::exception &e) {
            return failure("db.getAll", e, false);
        }
    }

    // Overwrites the row when the id is stored (members that are no column become empty);
    // otherwise leaves it as it was.
    template <class Row>
    static db::Result getById(int64_t id, Row &row)
    {
        try {
            auto found = storage().read([&](db::orm::Session &s) { return s.selectByKey(db::tableOf<Row>(), id); });
            if (!found)
                return db::Result::ofMissing();
            row = std::move(*found);
            return db::Result::ofDone();
        } catch (const std::exception &e) {
            return failure("db.getById", e, false, id);
        }
    }

    // The first emulator of a platform; a miss is logged at warning level.
    static db::Result getEmulatorByType(int32_t emuType, db::Emulator &emulator);
    // The same lookup without the warning.
    static db::Result getEmulatorByEmuType(int64_t emuType, db::Emulator &emulator);
    // Ten download records per page, largest id first; page 0 is the first. Missing: the page
    // holds none.
    static db::Result queryPage(int32_t page, std::vector<db::DownloadTask> &tasks);
    // The number of download records.
    static db::Result downloadTaskCount(int64_t &count);
    // The largest download record id, 0 when there is none (found either way).
    static db::Result getDownloadTaskLastId(int64_t &id);
    // The largest imported-game id (below 1000000), 0 when there is none (found either way).
    static db::Result getLocalGameLastId(int64_t &id);
    // The games whose files are in place, in table order; missing with none.
    static db::Result getInstalledGames(std::vector<db::Game> &games);
    // At most `limit` stored folders (save_menu) of installed games inside `folder` (UTF-8, "/"
    // separators, no trailing one): those whose folder, with each "\" read as "/", starts with
    // `folder` + "/". The rows are read only until `limit` are found; for a folder the library
    // holds no game in, every row is read (the file keeps no index). Missing with none found;
    // the list is empty on error (logged).
    static db::Result getInstalledGameFoldersIn(const std::string &folder, int64_t limit,
                                                std::vector<std::string> &folders);

    // A catalogue game as a library row: id, icon, size, name, platform, type 1, the current
    // language, the PC game's play address as its one file, and the catalogue's file name;
    // installed, update_time and the folder (save_menu) are the caller's: a game new to the
    // library goes where the player keeps games at the moment of the get (GameFlows), a scanned
    // one is where the scan found it.
    // A record whose game id or platform is no 32-bit decimal number is refused (logged, the
    // row untouched, false).
    static bool toDbGame(const apifox::Game &game, db::Game &row);
    // An emulator package of the service as a row; installed is left to the caller, and so are
    // the dependencies when the record has none. A "system" that is no 32-bit decimal number,
    // or text that cannot be written as JSON, refuses the record (logged, row untouched, false).
    static bool toDbEmulator(const apifox::EmulatorBase &emulator, db::Emulator &row);

    // Imported local games take ids below this one; catalogue games have larger ids.
    static constexpr int64_t kLocalGameIdLimit = 1000000;
    static constexpr int kPageSize = 10;

    // Whether the file would take replace(row): the REPLACE runs in a transaction that is rolled
    // back, so the file's content is never changed. Done when it would be taken; failed with
    // what the file met otherwise.
    template <class Row>
    static db::Result checkReplace(const Row &row)
    {
        try {
            storage().write([&](db::orm::Session &s) {
                SQLite::Transaction undone(s.database()); // rolled back when it goes
                s.replace(db::tableOf<Row>(), row);
            });
            return db::Result::ofDone();
        } catch (const std::exception &e) {
            return failure("db.checkReplace", e, true);
        }
    }

private:
    // The answer of a call that raised: what the file met. SQLite's "corrupt" or "not a
    // database" marks the file damaged for the writes after it.
    static db::Result failed(const std::exception &e, bool writing);
    // As failed, after logging "<op> error. what: <e>" (with the row's id, "<op> error. id: <id>,
    // what: <e>").
    static db::Result failure(const char *op, const std::exception &e, bool writing,
                              std::optional<int64_t> id = std::nullopt);
};
