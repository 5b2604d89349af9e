#pragma once
// The library tidy of the start: installed emulators whose program has vanished become not
// installed (their files are left alone), and installed games whose files have vanished leave
// the library. Only what is known to be gone counts: with the download folder missing or
// unreachable (an unplugged or unmounted drive) the games are not looked at, and a game whose
// own folder is not there or cannot be read (a drive not mounted, a folder moved away) keeps
// its row: only files missing from a folder that is there take a game out. It leaves off when the program begins to end
// (ProgramStop); the next start looks at the rest. Database and files only; any thread (the
// main window runs it on the program's pool).
#include <cstddef>
#include <string>

class LibraryTidy
{
public:
    LibraryTidy() = delete;

    // What a look at a path can tell: it is there, it is known not to be there (no such entry),
    // or it cannot be told (no permission, an input/output error, a dead network mount).
    enum class PathState
    {
        Present,
        Missing,
        Unreachable,
    };
    static PathState pathState(const std::wstring &path);

    struct Result
    {
        std::size_t emulatorsReset = 0; // installed emulators now marked not installed
        std::size_t gamesRemoved = 0;   // game rows deleted
        std::size_t gamesKept = 0;      // games with missing files kept: their folder was unreachable
        bool gamesSkipped = false;      // the download folder could not be reached
        bool stopped = false;           // the program began to end before the games were all seen
    };

    // Both halves; romPath is the download folder the settings name.
    static Result run(const std::wstring &romPath);
    static std::size_t tidyEmulators();
    static void tidyGames(const std::wstring &romPath, Result &result);
};
