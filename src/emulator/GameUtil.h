#pragma once
// The files of library games: full paths for a launch, the playable extensions of each platform,
// the names found in a game's folder, the download file name and the import of files the user
// already owns as a local game. Static members only; called on the GUI thread.
#include <cstdint>
#include <string>
#include <vector>

#include "db/Game.h"

class GameUtil
{
public:
    GameUtil() = delete;
    // "<save_menu>/<name>" for each entry of filenames, in order.
    static std::vector<std::wstring> getGameFiles(const db::Game &game);
    // Upper-case extensions without the dot; "ZIP" alone for a platform without a list of its own.
    static std::vector<std::wstring> getGameExtensions(int64_t emuType);
    // UTF-8 file names of the paths that exist and carry one of the platform's extensions.
    static std::vector<std::string> filterGameFiles(std::vector<std::wstring> paths, int64_t emuType);
    // Appends the playable files of save_menu to filenames. False, and nothing changed, when the
    // game already has names or no id, or its folder holds no file. Does not store the game.
    static bool fillGameNames(db::Game &game);
    // MAME and arcade sets keep the catalogue's file name; every other game is "<id>.zip".
    static std::wstring getDownloadFileName(const db::Game &game);
    // Whether a get, or the retry of a failed one, puts the game where the player keeps games
    // now: a catalogue game not yet installed, with a download folder set. Any other keeps its
    // stored folder (its files are there).
    static bool followsDownloadFolder(const db::Game &game, const std::wstring &romPath);
    // The folder a get, or the retry of a failed one, puts the game in: "<romPath>/<platform>/<id>"
    // for a game that follows the download folder, else its stored folder.
    static std::wstring getFolder(const db::Game &game, const std::wstring &romPath);
    // Copies the files into "<localGameDir>/<platform>/<id in 7 digits>" and stores the game as a
    // local import (type 2). Id 0 takes the next free local-game id. False when no file is
    // playable, the download folder is missing (DownloadFolder), the name of a file of this system holds a "\",
    // the last copy failed, or the library could not be read or take the row (all shown as error toasts). A file whose name Windows cannot hold is
    // copied under a name it can (holdableName); the player's file keeps its name.
    static bool importLocalGame(const std::vector<std::wstring> &paths, int emuType, uint64_t id);
    // The file work of an import with a given id (not 0), on any thread: copies the files (moves
    // those already under the imported-games folder: their originals are removed once every copy
    // is in place, and only when the import succeeds) into the game's folder and fills `game`
    // with the local import's row, which the caller stores. False as importLocalGame, with its
    // messages.
    static bool prepareLocalGame(const std::vector<std::wstring> &paths, int emuType, uint64_t id, db::Game &game);
    // "<RomPath>/LocalGame".
    static std::wstring localGameDir();

    // Whether Windows can hold the file name: none of its characters is a control character or
    // one of \ / " < > : | ? *, and it does not end in a dot or a blank. The emulators run
    // under Wine, which cannot open a file by any other name.
    static bool isHoldableName(const std::wstring &name);
    // The name with each such character replaced by "_" and the trailing dots and blanks left
    // out ("_" for a name with nothing left).
    static std::wstring holdableName(const std::wstring &name);
    // Renames the entries of one of our own folders whose names Windows cannot hold to names it
    // can (an entry of the new name already there keeps the old name).
    static void makeNamesHoldable(const std::wstring &folder);
    // The first of the game's files that is not there (or cannot be reached); empty when all are.
    static std::wstring missingFile(const db::Game &game);
};
