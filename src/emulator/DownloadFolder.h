#pragma once
// Whether the download folder may be written, judged in this one place, so that the program
// never makes again on its own a download folder the library holds games in: renamed away, or
// the empty mount point of a drive that is not there, it would take new games while the
// library's ones are elsewhere (and a drive mounted again hides what was written into its mount
// point). A folder the library holds installed games in counts as there only while at least one
// of those games' folders, or anything else, is in it (an empty mount point is not the drive); a
// folder the library holds no installed game in may be made (a first start, a folder just
// chosen). A library that cannot be read is no witness either way: a folder that is not there,
// or is there but empty, is then unknown, and nothing is made or written in it (an empty folder
// is what the mount point of a drive that is away looks like, and only the library tells the
// two apart). A file in the folder's place is said to be one. Asks the library a bounded
// question and looks at a few folders, so the cost does not grow with the library; any thread.
#include <QString>

#include <string>

#include "db/Result.h"

class DownloadFolder
{
public:
    DownloadFolder() = delete;

    enum class State
    {
        Present,    // there, and not an empty stand-in for a folder the library holds games in
        Absent,     // not there, and the library holds no installed game in it: may be made
        Missing,    // the library holds installed games in it, and it is gone or empty
        NotAFolder, // something other than a folder (a file) is in its place
        Unknown,    // not there, or there and empty, and the library could not be read: whether
                    // it holds games in it is not known
    };
    // Looks only; nothing is made. For Unknown, `libraryFault` (when given) takes what the
    // library file met; None otherwise.
    static State state(const std::wstring &romPath, db::Fault *libraryFault = nullptr);

    // What the folder is fit for after prepare.
    enum class Fit
    {
        Usable,     // a folder, there or made now
        Missing,    // State::Missing: left unmade
        Unknown,    // State::Unknown: left unmade, nothing written in it
        Unusable,   // an empty path, a file in its place, or a folder that cannot be made
        Unwritable, // the folder, but the imported-games folders cannot be made inside it
    };
    // The one judgement: makes the folder when it is absent and, with `gameFolders`, the
    // imported-games folders inside it; says what the folder is then fit for. For Unknown,
    // `libraryFault` (when given) takes what the library file met.
    static Fit prepare(const std::wstring &romPath, bool gameFolders = false, db::Fault *libraryFault = nullptr);

    // For a write below the folder: true when it is there or was made now; false when it is
    // missing, unknown or cannot be used, reported as an error naming it (unknown: the
    // library's refusal of the caller's action `failed`, LibraryFault::text).
    static bool ensure(const std::wstring &romPath, const QString &failed);

    // The start's part, once the library is open: the download folder of the settings is
    // prepared with its imported-games folders; one that cannot be made gives way to `fallback`
    // (made, and stored with the next save of the settings). Missing or Unknown: nothing made
    // or changed. GUI thread.
    static Fit prepareAtStart(const std::wstring &fallback);

    // What the player is told of a folder that is not Usable (Missing or Unusable; empty for
    // the others: Unknown is the library's to say, LibraryFault::text, and the rest the
    // caller's). The one mapping of the folder's refusals to texts.
    static QString textOf(Fit fit, const std::wstring &romPath);
    // What the player is told of a folder nothing may be written below, by its state: Missing
    // or NotAFolder (empty for the others, Unknown included). For callers that must not make
    // the folder.
    static QString refusalOf(State state, const std::wstring &romPath);
    // The same for a catalogue game's folder "<romPath>/<platform>/<id>": the download folder's
    // refusal (Unknown: the library's refusal of the caller's action `failed`), else the first
    // folder on the way down to the game's folder that something other than a folder (a file)
    // is in the place of, named as the download folder would be. Empty when the game's files
    // may be written there. Looks only.
    static QString refusalOfGameDir(const std::wstring &gameDir, const QString &failed);
    // "The download folder <path> is missing ...".
    static QString missingText(const std::wstring &romPath);
    // "The download folder cannot be used, choose another (<path>)".
    static QString unusableText(const std::wstring &romPath);

    // The download folder of a catalogue game's folder "<romPath>/<platform>/<id>".
    static std::wstring ofGameDir(const std::wstring &gameDir);
};
