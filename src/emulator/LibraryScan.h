#pragma once
// Brings what lies in the game folders into the library and the library up to date with the
// catalogue: the folder scan of the library page, and the refresh of catalogue names recorded in
// another interface language. Rows are updated in place, in small batches: nothing here empties the
// game table or deletes a row, so a scan that stops half-way leaves the library as it was or
// partly updated. A game the catalogue cannot confirm now (offline) keeps its row; a game whose
// folder lies outside the scanned folders is not touched.
// Static members only; any thread (meant for a pool thread: it makes one catalogue request per
// unconfirmed game and lists every game folder). The settings it needs are passed in.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/Game.h"
#include "db/Result.h"

namespace apifox {
struct Game;
}

class LibraryScan
{
public:
    LibraryScan() = delete;

    // One catalogue look-up: TKHttp::getGameInfo unless a test puts another in place.
    using InfoFetcher = std::function<int(apifox::Game &out, int64_t id, std::shared_ptr<std::string> msg)>;
    // Called once with 0 and the total when the work is known, then before each game with its
    // number (from 1) and the total; on the working thread.
    using Progress = std::function<void(size_t done, size_t total)>;

    // The game folders under the download folder, in scan order: for each platform of the
    // table, the catalogue folders "<romPath>/<platform>/<id>" (id 1000000 or more), then the
    // same for the local imports "<romPath>/LocalGame/<platform>/<id>" (below 1000000; a name
    // that is not a number reads as 0, a new import). Empty folders are left out. Each
    // candidate carries only id, emu_type, type (1 or 2) and save_menu.
    static std::vector<db::Game> findCandidates(const std::wstring &romPath);

    // The id a new local import takes: after every local id of the library and every numbered
    // local folder that holds something, so that an import never lands in the folder of a game
    // the library does not know (yet). Lists the local folders. Failed when the library's ids
    // cannot be read: no id is safe to take then.
    static db::Result nextLocalId(const std::wstring &romPath, int64_t &id);

    struct Outcome
    {
        size_t candidates = 0;
        size_t restored = 0;    // known rows marked installed again as they were
        size_t fetched = 0;     // catalogue games written from a fresh catalogue record
        size_t imported = 0;    // local folders imported
        size_t failed = 0;      // folders that gave no row (request failed, no game file)
        size_t uninstalled = 0; // rows of scanned folders that are gone or empty
        size_t unstored = 0;    // rows the library file refused to take (counted in none of the above)
        bool folderMissing = false; // refused: the library holds games in a download folder that is not there, or a file is in its place
        // Refused or cut short: what the library file met when it could not be read or written
        // (None when every row was stored).
        db::Fault libraryFault = db::Fault::None;
    };

    // The scan. For each candidate: a row of the current language (or a local import) is
    // restored as installed as it was; another catalogue game is asked from the catalogue and
    // written with the playable files of the folder the scan found it in (a row of that folder
    // in another language takes the new name only, keeping its install time); a new local folder
    // is imported (a folder whose name is no number under nextLocalId's id). An import that an
    // earlier scan began but never finished (a numbered folder unknown to the library holding
    // the same files as a folder without a number) is finished into the numbered folder, which
    // alone gives the game's row. A local folder without a game file of its platform gives no
    // row and is named (a warning) once in the program's run. Rows are stored in small batches.
    // Afterwards the installed rows whose folder lies in a scanned platform folder but is gone
    // or empty are marked not installed (their rows stay). Refused, touching nothing and
    // reporting it, when the download folder is missing or a file (DownloadFolder); refused,
    // touching nothing, when the library file cannot be read or written (DbUtil::checkFile, or
    // its rows cannot be read),
    // since a folder imported then would be moved without a row. The counts are of rows stored:
    // a batch the library refuses is counted as unstored.
    static Outcome scan(const std::wstring &romPath, int32_t lang, const Progress &progress = {},
                        const InfoFetcher &fetch = {});

    struct Renamed
    {
        size_t rewritten = 0; // rows that took the catalogue's name
        // What the library file met when its games could not be read or a new name could not be
        // stored; the refresh ends there (None when nothing was refused).
        db::Fault libraryFault = db::Fault::None;
    };

    // The library page's first load: installed catalogue games recorded in another language
    // than `lang` take the catalogue's name in it, and their file names are completed from their
    // folder; the folder, the files, the platform and the install time stay as they are (a
    // changed download folder moves no game). A game whose request fails, whose reply is of
    // another game, or that has no file, stays as it was. A library that cannot be read or
    // refuses a row ends the refresh: the games after it keep their names, and no catalogue
    // request is made for a write that would be refused too.
    static Renamed refreshNames(int32_t lang, const Progress &progress = {}, const InfoFetcher &fetch = {});

    // Whether the game's stored folder is the game's own folder in the download folder: for a
    // catalogue game "<romPath>/<platform>/<id>", for a local import
    // "<romPath>/LocalGame/<platform>/<id in 7 digits>". Only such a folder may be deleted with
    // the game; an empty, root-like or foreign folder in the row never is.
    static bool isOwnGameFolder(const db::Game &game, const std::wstring &romPath);
};
