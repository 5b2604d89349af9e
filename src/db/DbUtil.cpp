#include "db/DbUtil.h"

#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/SchemaSync.h"
#include "db/SqlStatement.h"

#include <QCoreApplication>
#include <sqlite3.h>

#include <chrono>
#include <optional>

using db::orm::Op;
using db::orm::Query;

namespace {

// The file in the application folder, as known at the time of the call.
std::string defaultPath()
{
    if (TkUtil::appDir.empty())
        return {};
    std::wstring dir = TkUtil::appDir;
    if (dir.back() != L'/')
        dir += L'/';
    return StrUtil::wideToUtf8(dir + L"tenrik.db");
}

// An installed game's folder with "/" for every "\".
constexpr const char *kInstalledFolder = R"(replace("save_menu", '\', '/'))";

} // namespace

void DbUtil::initStorage(const std::wstring &path)
{
    storage().setPath(StrUtil::wideToUtf8(path));
}

namespace {

using FileState = DbUtil::FileState;

// Whether any of the program's tables gives a row, or answers that it has none: something of
// the file can still be shown.
bool anyTableReads(db::orm::Session &s)
{
    for (const std::string &table : {db::gameTable().spec().name(), db::emulatorTable().spec().name(),
                                     db::downloadTaskTable().spec().name()}) {
        try {
            db::orm::SqlStatement probe(s.handle(), "SELECT 1 FROM \"" + table + "\" LIMIT 1");
            probe.step();
            return true;
        } catch (const std::exception &) {
            // This one cannot be read (or is not there); the next may.
        }
    }
    return false;
}

// What SQLite's error, met while judging the file, says of it.
FileState stateOfError(const std::exception &e, const std::string &path, bool reading)
{
    switch (db::faultOf(e, !reading)) {
    case db::Fault::Busy:
        SPDLOG_WARN("db file held by another program. path: {}, what: {}", path, e.what());
        return FileState::Busy;
    case db::Fault::Damaged:
        SPDLOG_ERROR("db file damaged. path: {}, what: {}", path, e.what());
        return FileState::Ruined;
    case db::Fault::None:
    case db::Fault::Unreadable:
    case db::Fault::Unwritable:
        break;
    }
    // Opening failed: a file that is there is closed to this program; one that is not could not
    // be made.
    const bool exists = FileUtil::exists(StrUtil::utf8ToWide(path));
    SPDLOG_ERROR("db file check error. path: {}, what: {}", path, e.what());
    return reading && exists ? FileState::Unreadable : FileState::Unwritable;
}

// Reads every page of the file and tries a write that is rolled back; the file's content is
// never changed. A damaged file is not opened for the write. The finding is logged.
FileState judgeFile(const std::string &path, std::chrono::milliseconds busyTimeout)
{
    std::optional<db::orm::Session> opened;
    try {
        opened.emplace(path, db::orm::Session::Access::Write, busyTimeout);
        db::orm::Session &s = *opened;
        // A page cut away or overwritten shows here, and not before the first read of it.
        db::orm::SqlStatement check(s.handle(), "PRAGMA quick_check");
        const std::string finding = check.step() ? std::string(check.columnText(0)) : std::string();
        if (finding != "ok") {
            SPDLOG_ERROR("db file damaged. path: {}, check: {}", path, finding);
            return anyTableReads(s) ? FileState::Damaged : FileState::Ruined;
        }
    } catch (const std::exception &e) {
        // A schema or page SQLite calls corrupt may still leave tables that read.
        const FileState state = stateOfError(e, path, true);
        if (state == FileState::Ruined && opened) {
            try {
                if (anyTableReads(*opened))
                    return FileState::Damaged;
            } catch (const std::exception &) {
                // Nothing reads.
            }
        }
        return state;
    }
    db::orm::Session &s = *opened;
    // SQLite opens a file it may not write read-only without a word.
    if (sqlite3_db_readonly(s.handle(), "main") == 1) {
        SPDLOG_ERROR("db file read-only. path: {}", path);
        return FileState::Unwritable;
    }
    // A change held in the journal and rolled back: the journal must be creatable and the file
    // lockable for writing, yet nothing reaches the file.
    try {
        s.exec("BEGIN IMMEDIATE");
        s.exec("CREATE TABLE tenrik_write_check(x)");
        s.exec("ROLLBACK");
    } catch (const std::exception &e) {
        try {
            s.exec("ROLLBACK");
        } catch (const std::exception &) {
            // No transaction was open.
        }
        if (const FileState held = stateOfError(e, path, false); held != FileState::Unwritable)
            return held;
        SPDLOG_ERROR("db file not writable. path: {}, what: {}", path, e.what());
        return FileState::Unwritable;
    }
    return FileState::Usable;
}

// The thread of the window: what it waits for, the window waits for. A process without an
// application (a tool, a test of the library alone) has no window to keep answering.
bool onWindowThread()
{
    return QCoreApplication::instance() && threadcheck::onGuiThread();
}

// How long the window's calls may wait in all for another program's hold on the file.
constexpr std::chrono::milliseconds kWindowWait{250};

} // namespace

db::orm::Storage &DbUtil::storage()
{
    static db::orm::Storage storage(defaultPath, judgeFile);
    static const bool hurried = [] {
        storage.setHurriedThread(onWindowThread, kWindowWait);
        return true;
    }();
    (void)hurried;
    return storage;
}

bool DbUtil::init(db::Fault *met)
{
    SPDLOG_DEBUG("db init");
    db::Fault first = db::Fault::None;
    const auto note = [&first](const std::exception &e, bool writing) {
        if (first == db::Fault::None)
            first = db::faultOf(e, writing);
    };
    // Reverse of the declaration order Game, DownloadTask, Emulator.
    const db::orm::TableSpec *tables[] = {&db::emulatorTable().spec(), &db::downloadTaskTable().spec(),
                                          &db::gameTable().spec()};
    bool ok = false;
    try {
        // Read first: a library in step is not written, so its check can wait for the first paint.
        const bool inStep = storage().read([&tables](db::orm::Session &s) {
            for (const auto *table : tables) {
                if (db::orm::SchemaSync::plan(s, *table) != db::orm::SyncResult::InSync)
                    return false;
            }
            return true;
        });
        ok = inStep || storage().write([&tables, &note](db::orm::Session &s) {
            bool synced = true;
            // One failing table does not keep the others out of step.
            for (const auto *table : tables) {
                try {
                    db::orm::SchemaSync::sync(s, *table);
                } catch (const std::exception &e) {
                    SPDLOG_ERROR("db init error. table: {}, what: {}", table->name(), e.what());
                    note(e, true);
                    synced = false;
                }
            }
            return synced;
        });
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db init error. what: {}", e.what());
        note(e, true);
    }
    if (met)
        *met = ok ? db::Fault::None : first == db::Fault::None ? db::Fault::Unwritable : first;
    return ok;
}

DbUtil::FileState DbUtil::checkFile()
{
    try {
        return storage().check();
    } catch (const std::exception &e) {
        // No path: the program's folders are not known.
        SPDLOG_ERROR("db file check error. what: {}", e.what());
        return FileState::Unwritable;
    }
}

DbUtil::FileState DbUtil::fileState()
{
    try {
        return storage().state();
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db file check error. what: {}", e.what());
        return FileState::Unwritable;
    }
}

std::string DbUtil::filePath()
{
    try {
        return storage().path();
    } catch (const std::exception &) {
        return {};
    }
}

db::Result DbUtil::failed(const std::exception &e, bool writing)
{
    const db::Fault fault = db::faultOf(e, writing);
    if (fault == db::Fault::Damaged) {
        try {
            storage().noteDamage();
        } catch (const std::exception &) {
            // No path: nothing to mark.
        }
    }
    return db::Result::ofFailure(fault);
}

db::Result DbUtil::failure(const char *op, const std::exception &e, bool writing, std::optional<int64_t> id)
{
    if (id)
        SPDLOG_ERROR("{} error. id: {}, what: {}", op, *id, e.what());
    else
        SPDLOG_ERROR("{} error. what: {}", op, e.what());
    return failed(e, writing);
}

db::Result DbUtil::getEmulatorByType(int32_t emuType, db::Emulator &emulator)
{
    try {
        auto found = storage().read([&](db::orm::Session &s) {
            return s.selectFirst(db::emulatorTable(),
                                 Query().where("emu_type", Op::Eq, static_cast<int64_t>(emuType)));
        });
        if (found) {
            emulator = std::move(*found);
            return db::Result::ofDone();
        }
    } catch (const std::exception &e) {
        return failure("db.getEmulatorByType", e, false);
    }
    SPDLOG_WARN("not found emulator type {} info.", emuType);
    return db::Result::ofMissing();
}

db::Result DbUtil::getEmulatorByEmuType(int64_t emuType, db::Emulator &emulator)
{
    try {
        auto rows = storage().read([&](db::orm::Session &s) {
            return s.select(db::emulatorTable(), Query().where("emu_type", Op::Eq, emuType));
        });
        if (rows.empty())
            return db::Result::ofMissing();
        emulator = std::move(rows.front());
        return db::Result::ofDone();
    } catch (const std::exception &e) {
        return failure("db.getEmulatorByEmuType", e, false);
    }
}

db::Result DbUtil::queryPage(int32_t page, std::vector<db::DownloadTask> &tasks)
{
    try {
        const int64_t offset = static_cast<int64_t>(page) * kPageSize;
        tasks = storage().read([&](db::orm::Session &s) {
            return s.select(db::downloadTaskTable(),
                            Query().orderBy("id", true).limit(kPageSize, offset));
        });
        return tasks.empty() ? db::Result::ofMissing() : db::Result::ofDone();
    } catch (const std::exception &e) {
        return failure("db.queryPage", e, false);
    }
}

db::Result DbUtil::downloadTaskCount(int64_t &count)
{
    try {
        count = storage().read([](db::orm::Session &s) {
            return s.database().execAndGet("SELECT COUNT(*) FROM " + db::downloadTaskTable().spec().name()).getInt64();
        });
        return db::Result::ofDone();
    } catch (const std::exception &e) {
        return failure("db.downloadTaskCount", e, false);
    }
}

db::Result DbUtil::getDownloadTaskLastId(int64_t &id)
{
    try {
        const auto ids = storage().read([](db::orm::Session &s) {
            return s.selectColumn<int64_t>(db::downloadTaskTable(), "id",
                                           Query().orderBy("id", true).limit(1));
        });
        id = ids.empty() ? 0 : ids.front();
        return db::Result::ofDone();
    } catch (const std::exception &e) {
        return failure("db.getDownloadTaskLastId", e, false);
    }
}

db::Result DbUtil::getLocalGameLastId(int64_t &id)
{
    try {
        const auto ids = storage().read([](db::orm::Session &s) {
            return s.selectColumn<int64_t>(db::gameTable(), "id",
                                           Query()
                                               .where("id", Op::Lt, kLocalGameIdLimit)
                                               .orderBy("id", true)
                                               .limit(1));
        });
        id = ids.empty() ? 0 : ids.front();
        return db::Result::ofDone();
    } catch (const std::exception &e) {
        return failure("db.getLocalGameLastId", e, false);
    }
}

db::Result DbUtil::getInstalledGames(std::vector<db::Game> &games)
{
    try {
        games = storage().read([](db::orm::Session &s) {
            return s.select(db::gameTable(), Query().where("installed", Op::Eq, int64_t{1}));
        });
        return games.empty() ? db::Result::ofMissing() : db::Result::ofDone();
    } catch (const std::exception &e) {
        return failure("db.getInstalledGames", e, false);
    }
}

db::Result DbUtil::getInstalledGameFoldersIn(const std::string &folder, int64_t limit, std::vector<std::string> &folders)
{
    folders.clear();
    if (folder.empty() || limit <= 0)
        return db::Result::ofMissing();
    try {
        folders = storage().read([&](db::orm::Session &s) {
            // Every text starting with "<folder>/" sorts after "<folder>/" and before "<folder>0"
            // ('0' follows '/'), and no other text does: a range of byte-wise comparisons, with no
            // pattern whose wildcards or case rules a folder name could upset. The file holds no
            // index (the original program's file is kept as it is), so SQLite reads the rows in
            // turn; the limit ends the reading at the first ones found.
            // The stored text is compared as it is first; only a folder holding a "\" is read again
            // with "/" in its place (a copy per row would double the cost).
            const std::string sql = std::string(R"(SELECT "save_menu" FROM "Game" WHERE "installed" = 1 AND )")
                                    + R"((("save_menu" > ?1 AND "save_menu" < ?2) OR (instr("save_menu", '\') > 0 AND )"
                                    + kInstalledFolder + " > ?1 AND " + kInstalledFolder + " < ?2)) LIMIT ?3";
            db::orm::SqlStatement query(s.handle(), sql);
            query.bind(1, folder + "/");
            query.bind(2, folder + "0");
            query.bind(3, limit);
            std::vector<std::string> found;
            while (query.step())
                found.emplace_back(query.columnText(0));
            return found;
        });
        return folders.empty() ? db::Result::ofMissing() : db::Result::ofDone();
    } catch (const std::exception &e) {
        folders.clear();
        return failure("db.getInstalledGameFoldersIn", e, false);
    }
}
