/*
 * Runs the start's library tidy: emulators first, then games. Each pass reads its whole table,
 * writes row by row and looks at ProgramStop between rows. pathState is the shared three-way
 * probe, and only a Missing answer counts as gone; Unreachable always keeps a row. Result counts
 * only the writes that succeeded.
 */
#include "shell/LibraryTidy.h"

#include "app/ProgramStop.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/EmulatorUtil.h"
#include "emulator/GameUtil.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A game's files may be judged missing only inside its own folder, there and readable: a
// folder that is gone may be on a drive that is not mounted, or moved away with its download
// folder, and its game is still the player's.
bool gameFolderThere(const db::Game &game)
{
    const std::wstring folder = FileUtil::normalizeSeparators(StrUtil::utf8ToWide(game.save_menu));
    if (folder.empty() || LibraryTidy::pathState(folder) != LibraryTidy::PathState::Present)
        return false;
    std::error_code ec;
    // Opening the folder for listing is the readability test: a folder that exists but cannot be
    // listed counts as not there, so its game is kept.
    fs::directory_iterator it(fs::path(StrUtil::wideToUtf8(folder)), ec);
    return !ec;
}

} // namespace

LibraryTidy::PathState LibraryTidy::pathState(const std::wstring &path)
{
    // An empty path counts as Missing.
    if (path.empty())
        return PathState::Missing;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // Present.
    const fs::file_status status = fs::symlink_status(fs::path(StrUtil::wideToUtf8(path)), ec);
    if (!ec)
        return fs::exists(status) ? PathState::Present : PathState::Missing;
    // Only these two errors mean the entry is not there; for "a.txt/b", where a.txt is a file, the
    // error is not_a_directory. Any other error gives Unreachable.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return PathState::Missing;
    return PathState::Unreachable;
}

LibraryTidy::Result LibraryTidy::run(const std::wstring &romPath)
{
    Result result;
    result.emulatorsReset = tidyEmulators();
    tidyGames(romPath, result);
    return result;
}

std::size_t LibraryTidy::tidyEmulators()
{
    // A table that cannot be read is left alone (the library logs it): nothing unread is reset.
    std::vector<db::Emulator> emulators;
    if (!DbUtil::getAll(emulators).found())
        return 0;
    std::size_t reset = 0;
    for (db::Emulator &emulator : emulators) {
        // A stop ends the emulator pass quietly; unlike the games pass, it sets no flag in the
        // result.
        if (ProgramStop::requested())
            break;
        if (!emulator.installed)
            continue;
        if (emulator.executes.empty()) {
            // Nothing to look for: the package names no program. Left as it is.
            SPDLOG_INFO("emulator {} names no program, kept", emulator.name);
            continue;
        }
        std::wstring dir;
        try {
            // Throws for an emulator type it does not know; that emulator is kept as it is.
            dir = EmulatorUtil::getEmulatorDir(static_cast<int>(emulator.emu_type), emulator.name);
        } catch (const std::exception &e) {
            SPDLOG_WARN("emulator {} of unknown type {}. {}", emulator.name, emulator.emu_type, e.what());
            continue;
        }
        // Only the first named program is looked for.
        const std::wstring program =
            FileUtil::normalizeSeparators(dir + L"/" + StrUtil::utf8ToWide(emulator.executes.front()));
        // Present or Unreachable both leave the emulator installed.
        if (pathState(program) != PathState::Missing)
            continue;
        SPDLOG_INFO("emulator {} not installed. because not exist {}", emulator.name, StrUtil::wideToUtf8(program));
        emulator.installed = false;
        // Counted only when the write succeeds; a failed write leaves the row installed for the
        // next start to look at again.
        if (DbUtil::replace(emulator).ok())
            ++reset;
    }
    return reset;
}

void LibraryTidy::tidyGames(const std::wstring &romPath, Result &result)
{
    const PathState root = pathState(romPath);
    if (root != PathState::Present) {
        result.gamesSkipped = true;
        SPDLOG_WARN("download folder {} {}, library tidy skipped", StrUtil::wideToUtf8(romPath),
                    root == PathState::Missing ? "missing" : "unreachable");
        return;
    }
    std::vector<db::Game> games;
    // An unreadable table leaves every game as it is.
    if (!DbUtil::getAll(games).found())
        return;
    for (const db::Game &game : games) {
        if (ProgramStop::requested()) {
            // What is left is looked at by the next start's tidy.
            SPDLOG_INFO("library tidy left off, the program ends");
            result.stopped = true;
            return;
        }
        if (!game.installed)
            continue;
        const std::vector<std::wstring> files = GameUtil::getGameFiles(game);
        // A game with no files is removed without looking at its folder.
        if (files.empty()) {
            SPDLOG_INFO("removed {}. because filenames is empty.", game.id);
            if (DbUtil::remove<db::Game>(game.id).ok())
                ++result.gamesRemoved;
            continue;
        }
        std::vector<std::wstring> missing;
        bool unknown = false;
        for (const std::wstring &file : files) {
            const PathState state = pathState(FileUtil::normalizeSeparators(file));
            if (state == PathState::Missing)
                missing.push_back(file);
            else if (state == PathState::Unreachable)
                unknown = true;
        }
        if (missing.empty() && !unknown)
            continue;
        // One unreachable file keeps the game even if others are missing: with two files, one
        // Missing and one Unreachable, the game is kept and gamesKept goes up.
        if (unknown || !gameFolderThere(game)) {
            SPDLOG_WARN("kept {}. folder {} not reachable", game.id, game.save_menu);
            ++result.gamesKept;
            continue;
        }
        for (const std::wstring &file : missing)
            SPDLOG_INFO("removed {}. because not exist game. {}", game.id, StrUtil::wideToUtf8(file));
        // Like the removal above, gamesRemoved grows only when the delete succeeds.
        if (DbUtil::remove<db::Game>(game.id).ok())
            ++result.gamesRemoved;
    }
}
