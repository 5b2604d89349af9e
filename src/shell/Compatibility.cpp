#include "shell/Compatibility.h"

#include <spdlog/spdlog.h>

#include <SQLiteCpp/Database.h>

#include <ctime>
#include <iostream>
#include <utility>
#include <vector>

#include "app/Config.h"
#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/RegUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/Result.h"
#include "db/Storage.h"
#include "db/SqlStatement.h"
#include "db/Table.h"
#include "emulator/GameUtil.h"

const std::string kPreviousUninstallKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "{5C3A8E71-2B94-4F0D-9E6A-7D1B3C8F4A26}_is1";

namespace {

// FirstRun: the previous settings are taken over (their file written), its library not yet.
constexpr int32_t kSettingsTaken = 2;
// FirstRun: the whole import has reached its files.
constexpr int32_t kImported = 3;
// Windows error codes of the registry reads, for the log line.
constexpr unsigned long kErrorFileNotFound = 2;
constexpr unsigned long kErrorInvalidData = 13;
constexpr unsigned long kErrorMoreData = 234;
// The location is read into a buffer of 255 wide characters, the last one its terminator.
constexpr size_t kLocationMaxChars = 254;

// The previous schema: numbers are decimal text.
struct OldGameInfo
{
    int32_t Id = 0;
    std::string Icon, Size, GameId, GameName, EmulatorShortName, CategoryShortName, IsPlay, IsPK,
        FilePath, FileName, EmulatorId, CategoryId, PlayUrl;
};

struct OldLocalGame
{
    int32_t Id = 0;
    std::string GameName, Icon, Size, EmulatorShortName, IsPlay, FilePath, FileName, EmulatorId,
        PlayUrl;
};

const db::orm::Table<OldGameInfo> &gameInfoTable()
{
    using db::orm::column;
    static const db::orm::Table<OldGameInfo> table("Gameinfo", {
        column("Id", &OldGameInfo::Id).primaryKey(),
        column("Icon", &OldGameInfo::Icon),
        column("Size", &OldGameInfo::Size),
        column("GameId", &OldGameInfo::GameId),
        column("GameName", &OldGameInfo::GameName),
        column("EmulatorShortName", &OldGameInfo::EmulatorShortName),
        column("CategoryShortName", &OldGameInfo::CategoryShortName),
        column("IsPlay", &OldGameInfo::IsPlay),
        column("IsPK", &OldGameInfo::IsPK),
        column("FilePath", &OldGameInfo::FilePath),
        column("FileName", &OldGameInfo::FileName),
        column("EmulatorId", &OldGameInfo::EmulatorId),
        column("CategoryId", &OldGameInfo::CategoryId),
        column("PlayUrl", &OldGameInfo::PlayUrl),
    });
    return table;
}

const db::orm::Table<OldLocalGame> &localGameTable()
{
    using db::orm::column;
    static const db::orm::Table<OldLocalGame> table("LocalGame", {
        column("Id", &OldLocalGame::Id).primaryKey(),
        column("GameName", &OldLocalGame::GameName),
        column("Icon", &OldLocalGame::Icon),
        column("Size", &OldLocalGame::Size),
        column("EmulatorShortName", &OldLocalGame::EmulatorShortName),
        column("IsPlay", &OldLocalGame::IsPlay),
        column("FilePath", &OldLocalGame::FilePath),
        column("FileName", &OldLocalGame::FileName),
        column("EmulatorId", &OldLocalGame::EmulatorId),
        column("PlayUrl", &OldLocalGame::PlayUrl),
    });
    return table;
}

// Every row of one table of the previous database. The file is opened read-only: nothing of
// the previous installation is ever changed.
template <class Row>
std::vector<Row> readAll(const std::wstring &dbPath, const db::orm::Table<Row> &table)
{
    SQLite::Database database(StrUtil::wideToUtf8(FileUtil::normalizeSeparators(dbPath)),
                              SQLite::OPEN_READONLY);
    db::orm::SqlStatement statement(database.getHandle(), table.spec().selectSql(""));
    std::vector<Row> rows;
    while (statement.step())
        table.readRow(statement, rows.emplace_back());
    return rows;
}

// The location value of the uninstall entry; the Windows error code when it cannot be read.
bool queryInstallLocation(std::wstring &location, unsigned long &error)
{
    if (!RegUtil::keyExists(kPreviousUninstallKey)) {
        std::cerr << "Failed to open registry key." << std::endl;
        error = kErrorFileNotFound;
        return false;
    }
    const auto value = RegUtil::value(kPreviousUninstallKey, "InstallLocation");
    error = 0;
    if (!value)
        error = kErrorFileNotFound;
    else if (value->type != platform::REG_SZ && value->type != platform::REG_EXPAND_SZ)
        error = kErrorInvalidData;
    else if (value->text().size() > kLocationMaxChars)
        error = kErrorMoreData;
    if (error != 0) {
        std::cerr << "Failed to RegQueryValueEx." << std::endl;
        return false;
    }
    location = value->text();
    return true;
}

bool endsWithSeparator(const std::wstring &text)
{
    return !text.empty() && (text.back() == L'\\' || text.back() == L'/');
}

// The rows of the catalogue games, those before a row that cannot be read.
std::vector<db::Game> catalogueGames(const std::wstring &dbPath)
{
    std::vector<db::Game> games;
    try {
        const auto rows = readAll(dbPath, gameInfoTable());
        SPDLOG_INFO("compatibility. Gameinfo {} items", rows.size());
        for (const auto &row : rows) {
            db::Game game;
            game.id = static_cast<int64_t>(std::stoull(row.GameId));
            game.icon = row.Icon;
            game.size = row.Size;
            game.name = row.GameName;
            game.save_menu = row.FilePath;
            if (!game.save_menu.empty() && (game.save_menu.back() == '\\' || game.save_menu.back() == '/'))
                game.save_menu.pop_back();
            game.emu_type = std::stoi(row.EmulatorId);
            game.type = 1;
            game.update_time = static_cast<int64_t>(std::time(nullptr));
            game.installed = true;
            game.lang = 0;
            GameUtil::fillGameNames(game);
            if (game.filenames.empty()) {
                SPDLOG_WARN("compatibility. game {} filenames is empty", game.id);
                continue;
            }
            SPDLOG_INFO("compatibility. insert game {}", game.id);
            games.push_back(std::move(game));
        }
    } catch (const std::exception &e) {
        SPDLOG_WARN("compatibility. database fail. {}", e.what());
    }
    return games;
}

// Copies the local games whose files are still there into the imported-games folder, under the
// ids after the library's last one, and adds their rows. False, with nothing copied, when the
// library cannot tell its last id.
bool addLocalGames(const std::wstring &dbPath, std::vector<db::Game> &games)
{
    try {
        auto rows = readAll(dbPath, localGameTable());
        std::erase_if(rows, [](const OldLocalGame &row) {
            return !FileUtil::exists(StrUtil::utf8ToWide(row.FilePath));
        });
        SPDLOG_INFO("compatibility. LocalGame {} items", rows.size());
        if (rows.empty())
            return true;
        int64_t last = 0;
        if (const db::Result read = DbUtil::getLocalGameLastId(last); read.failed()) {
            SPDLOG_WARN("compatibility. library {}, tried again at next start", db::faultName(read.fault()));
            return false;
        }
        for (const auto &row : rows) {
            db::Game game;
            if (GameUtil::prepareLocalGame({StrUtil::utf8ToWide(row.FilePath)}, std::stoi(row.EmulatorId),
                                           static_cast<uint64_t>(last + 1), game)) {
                games.push_back(std::move(game));
                ++last;
            }
        }
    } catch (const std::exception &e) {
        SPDLOG_WARN("compatibility. database fail. {}", e.what());
    }
    return true;
}

// The previous library's games, stored in one write: a refused write leaves none of them, so
// that the next start stores each once (a local game stored twice would be two games, under two
// ids). False when the library did not take them.
bool importLibrary(const std::wstring &dbPath)
{
    // Nothing is copied for a library that cannot take the rows.
    if (const DbUtil::FileState state = DbUtil::fileState(); state != DbUtil::FileState::Usable) {
        SPDLOG_WARN("compatibility. library {}, tried again at next start", db::orm::fileStateName(state));
        return false;
    }
    std::vector<db::Game> games = catalogueGames(dbPath);
    if (!addLocalGames(dbPath, games))
        return false;
    if (const db::Result written = DbUtil::replaceAll(games); !written.ok()) {
        SPDLOG_WARN("compatibility. games not stored, tried again at next start. {}", db::faultName(written.fault()));
        return false;
    }
    return true;
}

// The previous settings replace the current ones (a missing file leaves them as they are), and
// are written with the mark that they were taken over. False when the file refused them: the
// library is then left for a start that can record its import too, so that its local games are
// never taken in twice.
bool takeOverSettings(const std::wstring &location)
{
    Config &config = Config::instance();
    FileUtil::copy(location + L"tenrik.cfg", TkUtil::configPath, true);
    config.load();
    if (endsWithSeparator(config.RomPath))
        Config::setRomPath(config.RomPath.substr(0, config.RomPath.size() - 1));
    config.FirstRun = kSettingsTaken;
    if (Config::save(Config::Change::ProgramRecord))
        return true;
    SPDLOG_WARN("compatibility. settings not stored, tried again at next start");
    return false;
}

// Records the import as done. Not written, it is done for this run all the same, and the save
// at the run's end writes it when the file takes it by then.
void markImported()
{
    Config::instance().FirstRun = kImported;
    if (!Config::save(Config::Change::ProgramRecord))
        SPDLOG_WARN("compatibility. done not stored");
}

} // namespace

void compatibility()
{
    TK_ASSERT_GUI_THREAD();
    SPDLOG_INFO("compatibility...");
    Config &config = Config::instance();
    if (config.FirstRun == kImported) {
        SPDLOG_INFO("compatibility ok");
        return;
    }

    std::wstring location;
    unsigned long error = 0;
    if (!queryInstallLocation(location, error)) {
        SPDLOG_INFO("compatibility. queryValue fail. {}", error);
        return;
    }
    SPDLOG_INFO("compatibility. last version install location: {}", StrUtil::wideToUtf8(location));

    // Taken over once: the player's changes since are kept.
    if (config.FirstRun == kSettingsTaken)
        SPDLOG_INFO("compatibility. settings taken over before");
    else if (!takeOverSettings(location))
        return;

    const std::wstring dbPath = location + L"database/tenrik.db";
    if (!FileUtil::exists(dbPath)) {
        SPDLOG_WARN("compatibility. dbPath not exist");
        markImported();
        return;
    }
    if (!importLibrary(dbPath))
        return;
    markImported();
    SPDLOG_INFO("compatibility. success");
}
