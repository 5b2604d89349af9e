#include "emulator/DownloadFolder.h"

#include <QCoreApplication>
#include <spdlog/spdlog.h>

#include <vector>

#include "app/Config.h"
#include "app/Reporter.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/LibraryScan.h"

DownloadFolder::State DownloadFolder::state(const std::wstring &romPath)
{
    const std::wstring root = LibraryScan::normalizedFolder(romPath);
    const bool there = !root.empty() && FileUtil::isDirectory(root);
    std::vector<db::Game> games;
    if (!DbUtil::getInstalledGames(games))
        return there ? State::Present : State::Absent; // nothing known to protect
    bool holdsGames = false;
    for (const db::Game &game : games) {
        const std::wstring folder = LibraryScan::normalizedFolder(StrUtil::utf8ToWide(game.save_menu));
        if (root.empty() || !folder.starts_with(root + L"/"))
            continue;
        holdsGames = true;
        // One game's folder is enough to tell the real folder from an empty mount point.
        if (there && FileUtil::isDirectory(folder))
            return State::Present;
    }
    if (!holdsGames)
        return there ? State::Present : State::Absent;
    // None of its games is there: a folder holding nothing at all is the mount point of a drive
    // that is away (or a folder made again in the old place); one still holding something (the
    // platform folders) is the real one, its games removed by hand.
    return there && !FileUtil::listEntries(root).empty() ? State::Present : State::Missing;
}

bool DownloadFolder::ensure(const std::wstring &romPath)
{
    switch (state(romPath)) {
    case State::Present:
        return true;
    case State::Absent:
        if (FileUtil::createDirs(romPath) && FileUtil::isDirectory(romPath))
            return true;
        // A file in its place, or a parent that cannot be written: said, naming it.
        SPDLOG_WARN("download folder {} cannot be made", StrUtil::wideToUtf8(romPath));
        Reporter::error(QCoreApplication::translate("DownloadFolder", "下载路径无法使用，请重新设置")
                        + QStringLiteral(" (") + QString::fromStdWString(romPath) + QStringLiteral(")"));
        return false;
    case State::Missing:
        break;
    }
    SPDLOG_WARN("download folder {} missing, games of the library are in it", StrUtil::wideToUtf8(romPath));
    Reporter::error(missingText(romPath));
    return false;
}

bool DownloadFolder::prepareAtStart(const std::wstring &fallback)
{
    const std::wstring romPath = Config::snapshot().RomPath;
    if (state(romPath) == State::Missing) {
        SPDLOG_WARN("download folder {} missing, games of the library are in it; not made", StrUtil::wideToUtf8(romPath));
        return false;
    }
    FileUtil::createDirs(romPath);
    if (romPath.empty() || !FileUtil::exists(romPath)) {
        Config::setRomPath(fallback);
        FileUtil::createDirs(fallback);
    }
    return true;
}

QString DownloadFolder::missingText(const std::wstring &romPath)
{
    return QCoreApplication::translate("DownloadFolder", "下载目录 %1 不在了（其磁盘未连接，或目录已被移走），库中的游戏在其中。请接回磁盘或移回目录，或在设置中另选下载目录")
        .arg(QString::fromStdWString(romPath));
}

std::wstring DownloadFolder::ofGameDir(const std::wstring &gameDir)
{
    return FileUtil::getParentPath(FileUtil::getParentPath(LibraryScan::normalizedFolder(gameDir)));
}
