/*
 * Defines the descriptors of the Game, DownloadTask and Emulator tables, each built on the first
 * call of its function and kept for the program's life. Column order here fixes the parameter and
 * result positions used by bindRow and readRow. Each table keys on id.
 */
#include "db/Tables.h"

namespace db {

using orm::column;

// Column names, types, order, NOT NULL and the one default are those of the files earlier
// versions of the program wrote, so such a file is already in step.
const orm::Table<Game> &gameTable()
{
    // A function-local static is initialized once, even when first reached from several threads at
    // the same time. The TableSpec built here raises if the key count is not one.
    static const orm::Table<Game> table("Game", {
        column("id", &Game::id).primaryKey(),
        column("name", &Game::name),
        column("size", &Game::size),
        column("icon", &Game::icon),
        column("save_menu", &Game::save_menu),
        column("filenames", &Game::filenames),
        column("emu_type", &Game::emu_type),
        column("type", &Game::type),
        column("update_time", &Game::update_time),
        column("installed", &Game::installed).defaultValue("1"),
        column("lang", &Game::lang),
    });
    return table;
}

const orm::Table<DownloadTask> &downloadTaskTable()
{
    // Eight columns, so the REPLACE statement of this table takes eight parameters.
    static const orm::Table<DownloadTask> table("DownloadTask", {
        column("id", &DownloadTask::id).primaryKey(),
        column("name", &DownloadTask::name),
        column("downloaded_size", &DownloadTask::downloaded_size),
        column("total_size", &DownloadTask::total_size),
        column("status", &DownloadTask::status),
        column("ico", &DownloadTask::ico),
        column("item_type", &DownloadTask::item_type),
        column("tid", &DownloadTask::tid),
    });
    return table;
}

const orm::Table<Emulator> &emulatorTable()
{
    // desc is an SQL keyword, usable as a column name only because quoteName puts every name in
    // double quotes.
    static const orm::Table<Emulator> table("Emulator", {
        column("id", &Emulator::id).primaryKey(),
        column("name", &Emulator::name),
        column("version", &Emulator::version),
        column("download_url", &Emulator::download_url),
        column("update_time", &Emulator::update_time),
        column("desc", &Emulator::desc),
        column("installed", &Emulator::installed),
        column("emu_type", &Emulator::emu_type),
        column("bit", &Emulator::bit),
        column("executes", &Emulator::executes),
        column("execute_param", &Emulator::execute_param),
        column("config_type", &Emulator::config_type),
        column("key_configs", &Emulator::key_configs),
        column("set_configs", &Emulator::set_configs),
        column("dependencies", &Emulator::dependencies),
    });
    return table;
}

} // namespace db
