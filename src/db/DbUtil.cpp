#include "db/DbUtil.h"

#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/SchemaSync.h"
#include "db/SqlStatement.h"

#include <sqlite3.h>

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

// Reads every page of the file and tries a write that is rolled back; the file's content is
// never changed. A damaged file is not opened for the write. The finding is logged.
DbUtil::FileState judgeFile(const std::string &path)
{
    try {
        db::orm::Session s(path, true);
        // A page cut away or overwritten shows here, and not before the first read of it.
        db::orm::SqlStatement check(s.handle(), "PRAGMA quick_check");
        const std::string finding = check.step() ? std::string(check.columnText(0)) : std::string();
        if (finding != "ok") {
            SPDLOG_ERROR("db file damaged. path: {}, check: {}", path, finding);
            return DbUtil::FileState::Unreadable;
        }
        // SQLite opens a file it may not write read-only without a word.
        if (sqlite3_db_readonly(s.handle(), "main") == 1) {
            SPDLOG_ERROR("db file read-only. path: {}", path);
            return DbUtil::FileState::Unwritable;
        }
        // A change held in the journal and rolled back: the journal must be creatable and the
        // file lockable for writing, yet nothing reaches the file.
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
            SPDLOG_ERROR("db file not writable. path: {}, what: {}", path, e.what());
            return DbUtil::FileState::Unwritable;
        }
        return DbUtil::FileState::Usable;
    } catch (const std::exception &e) {
        // Opening or reading the file failed: garbage reads as "not a database"; a file that
        // does not exist could not be made.
        const bool exists = FileUtil::exists(StrUtil::utf8ToWide(path));
        SPDLOG_ERROR("db file check error. path: {}, what: {}", path, e.what());
        return exists ? DbUtil::FileState::Unreadable : DbUtil::FileState::Unwritable;
    }
}

} // namespace

db::orm::Storage &DbUtil::storage()
{
    static db::orm::Storage storage(defaultPath, judgeFile);
    return storage;
}

bool DbUtil::init()
{
    SPDLOG_DEBUG("db init");
    // Reverse of the declaration order Game, DownloadTask, Emulator.
    const db::orm::TableSpec *tables[] = {&db::emulatorTable().spec(), &db::downloadTaskTable().spec(),
                                          &db::gameTable().spec()};
    try {
        // Read first: a library in step is not written, so its check can wait for the first paint.
        const bool inStep = storage().run([&tables](db::orm::Session &s) {
            for (const auto *table : tables) {
                if (db::orm::SchemaSync::plan(s, *table) != db::orm::SyncResult::InSync)
                    return false;
            }
            return true;
        });
        if (inStep)
            return true;
        return storage().write([&tables](db::orm::Session &s) {
            bool ok = true;
            // One failing table does not keep the others out of step.
            for (const auto *table : tables) {
                try {
                    db::orm::SchemaSync::sync(s, *table);
                } catch (const std::exception &e) {
                    SPDLOG_ERROR("db init error. table: {}, what: {}", table->name(), e.what());
                    ok = false;
                }
            }
            return ok;
        });
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db init error. what: {}", e.what());
        return false;
    }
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

bool DbUtil::getEmulatorByType(int32_t emuType, db::Emulator &emulator)
{
    try {
        auto found = storage().run([&](db::orm::Session &s) {
            return s.selectFirst(db::emulatorTable(),
                                 Query().where("emu_type", Op::Eq, static_cast<int64_t>(emuType)));
        });
        if (found) {
            emulator = std::move(*found);
            return true;
        }
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db.getEmulatorByType error. what: {}", e.what());
    }
    SPDLOG_WARN("not found emulator type {} info.", emuType);
    return false;
}

bool DbUtil::getEmulatorByEmuType(int64_t emuType, db::Emulator &emulator)
{
    try {
        auto rows = storage().run([&](db::orm::Session &s) {
            return s.select(db::emulatorTable(), Query().where("emu_type", Op::Eq, emuType));
        });
        if (rows.empty())
            return false;
        emulator = std::move(rows.front());
        return true;
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db.getEmulatorByEmuType error. what: {}", e.what());
        return false;
    }
}

bool DbUtil::queryPage(int32_t page, std::vector<db::DownloadTask> &tasks)
{
    try {
        const int64_t offset = static_cast<int64_t>(page) * kPageSize;
        tasks = storage().run([&](db::orm::Session &s) {
            return s.select(db::downloadTaskTable(),
                            Query().orderBy("id", true).limit(kPageSize, offset));
        });
        return !tasks.empty();
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db.queryPage error. what: {}", e.what());
        return false;
    }
}

int64_t DbUtil::downloadTaskCount()
{
    try {
        return storage().run([](db::orm::Session &s) {
            return s.database().execAndGet("SELECT COUNT(*) FROM " + db::downloadTaskTable().spec().name()).getInt64();
        });
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db.downloadTaskCount error. what: {}", e.what());
        return 0;
    }
}

int64_t DbUtil::getDownloadTaskLastId()
{
    try {
        const auto ids = storage().run([](db::orm::Session &s) {
            return s.selectColumn<int64_t>(db::downloadTaskTable(), "id",
                                           Query().orderBy("id", true).limit(1));
        });
        return ids.empty() ? 0 : ids.front();
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db.getDownloadTaskLastId error. what: {}", e.what());
        return 0;
    }
}

int64_t DbUtil::getLocalGameLastId()
{
    try {
        const auto ids = storage().run([](db::orm::Session &s) {
            return s.selectColumn<int64_t>(db::gameTable(), "id",
                                           Query()
                                               .where("id", Op::Lt, kLocalGameIdLimit)
                                               .orderBy("id", true)
                                               .limit(1));
        });
        return ids.empty() ? 0 : ids.front();
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db.getLocalGameLastId error. what: {}", e.what());
        return 0;
    }
}

bool DbUtil::getInstalledGames(std::vector<db::Game> &games)
{
    try {
        games = storage().run([](db::orm::Session &s) {
            return s.select(db::gameTable(), Query().where("installed", Op::Eq, int64_t{1}));
        });
        return !games.empty();
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db.getInstalledGames error. what: {}", e.what());
        return false;
    }
}

bool DbUtil::getInstalledGameFoldersIn(const std::string &folder, int64_t limit, std::vector<std::string> &folders)
{
    folders.clear();
    if (folder.empty() || limit <= 0)
        return false;
    try {
        folders = storage().run([&](db::orm::Session &s) {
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
        return !folders.empty();
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db.getInstalledGameFoldersIn error. what: {}", e.what());
        folders.clear();
        return false;
    }
}
