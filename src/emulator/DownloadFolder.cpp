#include "emulator/DownloadFolder.h"

#include <QCoreApplication>
#include <spdlog/spdlog.h>

#include <vector>

#include "app/Config.h"
#include "app/Reporter.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/LibraryFault.h"

namespace {

// Games of the library whose folders are looked at, at most: one there is enough, and a folder
// still there proves nothing about the others.
constexpr int64_t kProbedGames = 4;

// Something is at the path when links are followed: a link to a drive that is away leads nowhere
// and counts as the folder not being there.
bool reachesSomething(const std::wstring &path)
{
    return FileUtil::sameFile(path, path);
}

// What a folder in the state is fit for when nothing may be made: the one link between the
// states and the texts that refuse them.
DownloadFolder::Fit fitOf(DownloadFolder::State state)
{
    switch (state) {
    case DownloadFolder::State::Missing:
        return DownloadFolder::Fit::Missing;
    case DownloadFolder::State::Unknown:
        return DownloadFolder::Fit::Unknown;
    case DownloadFolder::State::NotAFolder:
        return DownloadFolder::Fit::Unusable;
    case DownloadFolder::State::Present:
    case DownloadFolder::State::Absent:
        break;
    }
    return DownloadFolder::Fit::Usable;
}

// What the player is told of a folder that is not usable for the caller's action `failed`: the
// library's words for one it could not answer for, the folder's own for the rest.
QString refusalFor(DownloadFolder::Fit fit, const std::wstring &romPath, const QString &failed, db::Fault libraryFault)
{
    return fit == DownloadFolder::Fit::Unknown ? LibraryFault::text(failed, libraryFault)
                                               : DownloadFolder::textOf(fit, romPath);
}

} // namespace

DownloadFolder::State DownloadFolder::state(const std::wstring &romPath, db::Fault *libraryFault)
{
    if (libraryFault)
        *libraryFault = db::Fault::None;
    const std::wstring root = FileUtil::normalizedFolder(romPath);
    if (root.empty())
        return State::Absent;
    const bool there = FileUtil::isDirectory(root);
    // Holding anything, it is the real folder, whatever the library holds.
    if (there && !FileUtil::listEntries(root).empty())
        return State::Present;
    if (!there && FileUtil::exists(root) && reachesSomething(root))
        return State::NotAFolder;
    std::vector<std::string> folders;
    const db::Result read = DbUtil::getInstalledGameFoldersIn(StrUtil::wideToUtf8(root), kProbedGames, folders);
    // Unread is not "no games": the folder may be the one of games on a drive that is away.
    if (read.failed()) {
        if (libraryFault)
            *libraryFault = read.fault();
        return State::Unknown;
    }
    if (!read.found())
        return there ? State::Present : State::Absent;
    // Empty (or its listing refused): one game's folder in it tells the real folder from the
    // empty mount point of a drive that is away, or from a folder made again in the old place.
    if (there) {
        for (const std::string &folder : folders) {
            if (FileUtil::isDirectory(FileUtil::normalizedFolder(StrUtil::utf8ToWide(folder))))
                return State::Present;
        }
    }
    return State::Missing;
}

DownloadFolder::Fit DownloadFolder::prepare(const std::wstring &romPath, bool gameFolders, db::Fault *libraryFault)
{
    const State found = state(romPath, libraryFault);
    if (found == State::Missing || found == State::NotAFolder || found == State::Unknown) {
        SPDLOG_WARN("download folder {} {}", StrUtil::wideToUtf8(romPath),
                    found == State::Missing ? "missing, games of the library are in it"
                    : found == State::Unknown ? "left as it is, the library not read"
                                              : "is no folder");
        return fitOf(found);
    }
    if (found == State::Absent && (!FileUtil::createDirs(romPath) || !FileUtil::isDirectory(romPath))) {
        // A parent that cannot be written, or an empty path.
        SPDLOG_WARN("download folder {} cannot be made", StrUtil::wideToUtf8(romPath));
        return Fit::Unusable;
    }
    if (gameFolders && !TkUtil::createLocalGameDirs(romPath)) {
        SPDLOG_WARN("download folder {}, imported-games folders cannot be made", StrUtil::wideToUtf8(romPath));
        return Fit::Unwritable;
    }
    return Fit::Usable;
}

bool DownloadFolder::ensure(const std::wstring &romPath, const QString &failed)
{
    db::Fault libraryFault = db::Fault::None;
    const Fit fit = prepare(romPath, false, &libraryFault);
    if (fit == Fit::Usable)
        return true;
    Reporter::error(refusalFor(fit, romPath, failed, libraryFault));
    return false;
}

DownloadFolder::Fit DownloadFolder::prepareAtStart(const std::wstring &fallback)
{
    const std::wstring romPath = Config::snapshot().RomPath;
    const Fit fit = prepare(romPath, true);
    // Nothing at the path and it cannot be made (a drive letter of another machine, an empty
    // setting): the fallback. A file in its place is the player's to settle; a folder the
    // library could not answer for is neither (the start's box tells the file's state).
    if (fit != Fit::Unusable || FileUtil::exists(romPath))
        return fit;
    Config::setRomPath(fallback);
    return prepare(fallback, true);
}

QString DownloadFolder::textOf(Fit fit, const std::wstring &romPath)
{
    switch (fit) {
    case Fit::Missing:
        return missingText(romPath);
    case Fit::Unusable:
        return unusableText(romPath);
    case Fit::Usable:
    case Fit::Unknown:
    case Fit::Unwritable:
        break;
    }
    return {};
}

QString DownloadFolder::refusalOf(State state, const std::wstring &romPath)
{
    return textOf(fitOf(state), romPath);
}

QString DownloadFolder::refusalOfGameDir(const std::wstring &gameDir, const QString &failed)
{
    const std::wstring folder = ofGameDir(gameDir);
    db::Fault libraryFault = db::Fault::None;
    const Fit fit = fitOf(state(folder, &libraryFault));
    if (QString refusal = refusalFor(fit, folder, failed, libraryFault); !refusal.isEmpty())
        return refusal;
    // The platform folder and the game's own are made by the download when absent: only
    // something else in the place of one of them (a file) stops it, and is named.
    const std::wstring game = FileUtil::normalizedFolder(gameDir);
    for (const std::wstring &step : {FileUtil::getParentPath(game), game}) {
        if (step != folder && FileUtil::exists(step) && !FileUtil::isDirectory(step))
            return unusableText(step);
    }
    return {};
}

QString DownloadFolder::missingText(const std::wstring &romPath)
{
    return QCoreApplication::translate("DownloadFolder", "下载目录 %1 不在了（其磁盘未连接，或目录已被移走），库中的游戏在其中。请接回磁盘或移回目录，或在设置中另选下载目录")
        .arg(QString::fromStdWString(romPath));
}

QString DownloadFolder::unusableText(const std::wstring &romPath)
{
    return QCoreApplication::translate("DownloadFolder", "下载路径无法使用，请重新设置") + QStringLiteral(" (")
           + QString::fromStdWString(romPath) + QStringLiteral(")");
}

std::wstring DownloadFolder::ofGameDir(const std::wstring &gameDir)
{
    return FileUtil::getParentPath(FileUtil::getParentPath(FileUtil::normalizedFolder(gameDir)));
}
