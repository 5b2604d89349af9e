#pragma once
// Whether the download folder may be written, so that the program never makes again on its own
// a download folder the library holds games in: renamed away, or the empty mount point of a
// drive that is not there, it would take new games while the library's ones are elsewhere (and
// a drive mounted again hides what was written into its mount point). A folder the library
// holds installed games in counts as there only while at least one of those games' folders, or
// anything else, is in it (an empty mount point is not the drive); a folder the library holds
// no installed game in may be made (a first start, a folder just chosen). Reads the library
// and looks at folders; any thread.
#include <QString>

#include <string>

class DownloadFolder
{
public:
    DownloadFolder() = delete;

    enum class State
    {
        Present, // there, and not an empty stand-in for a folder the library holds games in
        Absent,  // not there, and the library holds no installed game in it: may be made
        Missing, // the library holds installed games in it, and it is gone or empty
    };
    static State state(const std::wstring &romPath);

    // For a write below the folder: true when it is there or was made now; false when it is
    // missing or cannot be made (either reported as an error naming it).
    static bool ensure(const std::wstring &romPath);

    // The start's part, once the library is open: the download folder of the settings is made
    // unless it is missing; one that cannot be made gives way to `fallback` (made, and stored
    // with the next save of the settings). False, with nothing made or changed, when it is
    // missing. GUI thread.
    static bool prepareAtStart(const std::wstring &fallback);

    // "The download folder <path> is missing ...": what the player is told when it is missing.
    static QString missingText(const std::wstring &romPath);

    // The download folder of a catalogue game's folder "<romPath>/<platform>/<id>".
    static std::wstring ofGameDir(const std::wstring &gameDir);
};
