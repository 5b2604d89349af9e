#pragma once
// What the player is told when a call into the library file failed: the action that failed,
// what the file met and its path, in one form for every screen and the download engine.
// Any thread.
#include "db/Result.h"

#include <QString>

class LibraryFault
{
public:
    LibraryFault() = delete;

    // "<failed>：游戏库文件已损坏（<path>）" and its siblings for a busy, unreadable or unwritable
    // file (a fault of None reads as unwritable: a write was refused without a cause known).
    static QString text(const QString &failed, db::Fault fault);
};
