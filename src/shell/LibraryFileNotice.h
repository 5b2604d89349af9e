#pragma once
// What the start tells of a library file that is not fit for use, in a message box as the
// window appears: the player would otherwise see an empty or partial library, or lose every
// change, without a word. The file is left as it is and the program goes on with it. GUI thread.
#include "db/DbUtil.h"

#include <QString>

class LibraryFileNotice
{
public:
    LibraryFileNotice() = delete;

    // The box's text for the file's state and path; empty for a usable (or unchecked) file.
    static QString text(DbUtil::FileState state, const QString &path);
    // Shows the box for the library file's state, unless it is usable.
    static void show(DbUtil::FileState state);
    // What the box tells after a start whose schema sync was `synced`, or kept from the file by
    // `met`: a sync that met another program's hold is tried again first (waiting for the hold
    // as work off the window's thread may), so a hold over by then is not told at all. Checks the
    // file, which reads every page of it: call it on the pool. Any thread but the window's.
    static DbUtil::FileState stateAfterStart(bool synced, db::Fault met);
};
