#include "emulator/LibraryScan.h"

#include <spdlog/spdlog.h>

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "app/EmulatorType.h"
#include "app/GameFolders.h"
#include "app/Reporter.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/DownloadFolder.h"
#include "emulator/GameUtil.h"
#include "records/Game.h"
#include "web/TKHttp.h"

namespace {

// A folder name read as an unsigned decimal number; anything else (letters, an empty name, a
// number too large) reads as 0.
uint64_t folderNumber(const std::wstring &name)
{
    if (name.empty() || name.size() > 18)
        return 0;
    uint64_t value = 0;
    for (wchar_t c : name) {
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    return value;
}

// The folder holding one platform's games: catalogue games (type 1) lie in the download folder,
// local imports (type 2) in its local-import folder.
std::wstring platformDir(const std::wstring &romPath, EmulatorType platform, int32_t type)
{
    if (type == 2)
        return GameFolders::localPlatformDir(romPath, static_cast<int64_t>(platform));
    return FileUtil::getParentPath(GameFolders::gameDir(romPath, static_cast<int64_t>(platform), 0));
}

// The scanned platform folders of one kind, in table order.
std::vector<std::wstring> platformDirs(const std::wstring &romPath, int32_t type)
{
    std::vector<std::wstring> dirs;
    for (const auto &entry : emulatorTypeNames()) {
        if (entry.type != EmulatorType::ALLEMULATOR)
            dirs.push_back(platformDir(romPath, entry.type, type));
    }
    return dirs;
}

// The entries of a folder that are not our own temporaries; the temporaries that a copy or
// write ended part-way (the program killed) left there are removed on the way. Such a leftover
// is neither a game's file nor a game.
std::vector<std::wstring> entriesWithoutLeftovers(const std::wstring &folder)
{
    std::vector<std::wstring> kept;
    for (std::wstring &entry : FileUtil::listEntries(folder)) {
        if (!FileUtil::isOwnTemporary(entry))
            kept.push_back(std::move(entry));
        else if (FileUtil::removeLeftoverTemporary(entry))
            SPDLOG_INFO("scan removes a leftover temporary. {}", StrUtil::wideToUtf8(entry));
    }
    return kept;
}

void appendCandidates(std::vector<db::Game> &out, const std::wstring &romPath, int32_t type)
{
    for (const auto &entry : emulatorTypeNames()) {
        if (entry.type == EmulatorType::ALLEMULATOR)
            continue;
        for (const std::wstring &dir : FileUtil::listDirs(platformDir(romPath, entry.type, type))) {
            if (FileUtil::isOwnTemporary(dir)) {
                if (FileUtil::removeLeftoverTemporary(dir))
                    SPDLOG_INFO("scan removes a leftover temporary. {}", StrUtil::wideToUtf8(dir));
                continue;
            }
            const uint64_t n = folderNumber(FileUtil::getFileName(dir));
            const bool catalogue = n >= static_cast<uint64_t>(DbUtil::kLocalGameIdLimit);
            if (catalogue != (type == 1))
                continue;
            if (entriesWithoutLeftovers(dir).empty())
                continue;
            db::Game candidate;
            candidate.id = static_cast<int64_t>(n);
            candidate.emu_type = static_cast<int32_t>(entry.type);
            candidate.type = type;
            candidate.save_menu = StrUtil::wideToUtf8(dir);
            out.push_back(std::move(candidate));
        }
    }
}

LibraryScan::InfoFetcher fetcherOrDefault(const LibraryScan::InfoFetcher &fetch)
{
    if (fetch)
        return fetch;
    return [](apifox::Game &out, int64_t id, std::shared_ptr<std::string> msg) {
        return TKHttp::getGameInfo(out, id, std::move(msg));
    };
}

// The catalogue's record of game `id` as a library row; none when the reply is unusable or is
// the record of another game (written under that game's id, it would replace a row of its own).
std::optional<db::Game> catalogueRecord(const apifox::Game &info, int64_t id)
{
    db::Game fresh;
    if (!DbUtil::toDbGame(info, fresh))
        return std::nullopt;
    if (fresh.id != id) {
        SPDLOG_WARN("catalogue answered game {} for {}", fresh.id, id);
        return std::nullopt;
    }
    return fresh;
}

// A name in another language: the catalogue's name and the language, nothing else. The row's
// folder, files, platform and install time describe what lies on the disk, which a name does not
// change (the catalogue's record would put the folder under the download folder of today).
void takeName(db::Game &row, const db::Game &fresh, int32_t lang)
{
    if (!fresh.name.empty())
        row.name = fresh.name;
    row.lang = lang;
}

// Whether every file the row names is in its folder.
bool allFilesThere(const db::Game &row)
{
    const std::vector<std::wstring> files = GameUtil::getGameFiles(row);
    return std::all_of(files.begin(), files.end(), [](const std::wstring &file) {
        return FileUtil::exists(FileUtil::normalizeSeparators(file));
    });
}

bool folderHoldsSomething(const std::wstring &folder)
{
    return FileUtil::isDirectory(folder) && !entriesWithoutLeftovers(folder).empty();
}

// The largest of `last` (the library's last local id) and the local candidates' ids.
int64_t lastLocalIdOf(const std::vector<db::Game> &candidates, int64_t last)
{
    for (const db::Game &candidate : candidates) {
        if (candidate.type == 2)
            last = std::max(last, candidate.id);
    }
    return last;
}

// The files of a folder by name.
std::map<std::wstring, std::wstring> filesByName(const std::string &folder)
{
    std::map<std::wstring, std::wstring> out;
    for (const std::wstring &path : FileUtil::listFiles(StrUtil::utf8ToWide(folder)))
        if (!FileUtil::isOwnTemporary(path))
            out.emplace(FileUtil::getFileName(path), path);
    return out;
}

// Whether `numbered` is where an import of `named` was moving its files when it was ended: an
// import copies every file before it removes the originals, so one folder's files are all
// among the other's, and at least one file is in both, with the same bytes in each.
bool interruptedMove(const std::map<std::wstring, std::wstring> &named,
                     const std::map<std::wstring, std::wstring> &numbered)
{
    size_t common = 0;
    for (const auto &[name, path] : named) {
        const auto other = numbered.find(name);
        if (other == numbered.end())
            continue;
        if (!FileUtil::sameContent(path, other->second))
            return false;
        ++common;
    }
    return common > 0 && (common == named.size() || common == numbered.size());
}

// A local import that was ended part-way (the program killed between its copies and the removal
// of the originals) left a numbered folder the library does not know beside the folder without
// a number it came from; imported again, the game would be there twice. The move is finished
// instead (the files still missing copied, the originals removed) and the folder without a
// number leaves the candidates: the numbered folder gives the game its one row.
void finishInterruptedImports(std::vector<db::Game> &candidates, const std::map<int64_t, db::Game> &known)
{
    // The numbered local folders the library does not know, listed once, and found by platform
    // and file name, so that a scan of thousands of folders compares only folders sharing a name.
    std::map<size_t, std::map<std::wstring, std::wstring>> unknown;
    std::map<std::pair<int32_t, std::wstring>, std::vector<size_t>> byName;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const db::Game &numbered = candidates[i];
        if (numbered.type != 2 || numbered.id == 0 || known.count(numbered.id))
            continue;
        auto &files = unknown[i] = filesByName(numbered.save_menu);
        for (const auto &[name, path] : files)
            byName[{numbered.emu_type, name}].push_back(i);
    }
    if (unknown.empty())
        return;

    std::vector<bool> finished(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i) {
        const db::Game &named = candidates[i];
        if (named.type != 2 || named.id != 0)
            continue;
        const auto files = filesByName(named.save_menu);
        std::set<size_t> sharing;
        for (const auto &[name, path] : files)
            if (const auto it = byName.find({named.emu_type, name}); it != byName.end())
                sharing.insert(it->second.begin(), it->second.end());
        const auto target = std::find_if(sharing.begin(), sharing.end(), [&](size_t n) {
            return unknown.count(n) && interruptedMove(files, unknown.at(n));
        });
        if (target == sharing.end())
            continue;
        const db::Game &numbered = candidates[*target];
        unknown.erase(*target); // one unfinished move per numbered folder
        finished[i] = true;
        SPDLOG_INFO("scan finishes an interrupted import. {} -> {}", named.save_menu, numbered.save_menu);
        const std::wstring folder = StrUtil::utf8ToWide(numbered.save_menu);
        bool copied = true;
        for (const auto &[name, path] : files) {
            const std::wstring destination = folder + L"/" + name;
            if (!FileUtil::exists(destination))
                copied = FileUtil::copy(path, destination, false) && copied;
        }
        // Without every copy the originals stay for a later scan to finish.
        if (copied) {
            for (const auto &[name, path] : files)
                FileUtil::remove(path);
        }
    }
    std::vector<db::Game> kept;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (!finished[i])
            kept.push_back(std::move(candidates[i]));
    candidates = std::move(kept);
}

// True the first time a folder is named in the program's run.
bool firstMention(const std::string &folder)
{
    static std::mutex mutex;
    static std::set<std::string> named;
    std::lock_guard lock(mutex);
    return named.insert(folder).second;
}

} // namespace

bool LibraryScan::isOwnGameFolder(const db::Game &game, const std::wstring &romPath)
{
    if (game.save_menu.empty() || romPath.empty() || emulatorTypeName(game.emu_type).empty() || game.id <= 0)
        return false;
    std::wstring own;
    if (game.type == 1 && game.id >= DbUtil::kLocalGameIdLimit)
        own = GameFolders::gameDir(romPath, game.emu_type, game.id);
    else if (game.type == 2 && game.id < DbUtil::kLocalGameIdLimit)
        own = GameFolders::localGameDir(romPath, game.emu_type, static_cast<uint64_t>(game.id));
    else
        return false;
    return FileUtil::normalizedFolder(StrUtil::utf8ToWide(game.save_menu)) == FileUtil::normalizedFolder(own);
}

db::Result LibraryScan::nextLocalId(const std::wstring &romPath, int64_t &id)
{
    std::vector<db::Game> candidates;
    appendCandidates(candidates, FileUtil::normalizedFolder(romPath), 2);
    int64_t last = 0;
    const db::Result read = DbUtil::getLocalGameLastId(last);
    if (!read.failed())
        id = lastLocalIdOf(candidates, last) + 1;
    return read;
}

std::vector<db::Game> LibraryScan::findCandidates(const std::wstring &romPath)
{
    const std::wstring root = FileUtil::normalizedFolder(romPath);
    std::vector<db::Game> candidates;
    appendCandidates(candidates, root, 1);
    appendCandidates(candidates, root, 2);
    return candidates;
}

LibraryScan::Outcome LibraryScan::scan(const std::wstring &romPath, int32_t lang, const Progress &progress,
                                       const InfoFetcher &fetch)
{
    const InfoFetcher fetchInfo = fetcherOrDefault(fetch);
    Outcome outcome;
    // A missing folder (renamed away, a drive not mounted) would make every game of it look
    // gone; so would a file in its place.
    db::Fault unread = db::Fault::None;
    const DownloadFolder::State folder = DownloadFolder::state(romPath, &unread);
    if (folder == DownloadFolder::State::Unknown) {
        SPDLOG_WARN("scan refused, download folder {} not there or empty and the library not read",
                    StrUtil::wideToUtf8(romPath));
        outcome.libraryFault = unread;
        return outcome;
    }
    if (const QString refusal = DownloadFolder::refusalOf(folder, romPath); !refusal.isEmpty()) {
        SPDLOG_WARN("scan refused, download folder {} {}", StrUtil::wideToUtf8(romPath),
                    folder == DownloadFolder::State::Missing ? "missing" : "no folder");
        Reporter::error(refusal);
        outcome.folderMissing = true;
        return outcome;
    }
    // Checked before anything moves: a local folder would be moved into its numbered folder
    // and then get no row.
    if (const DbUtil::FileState state = DbUtil::checkFile(); state != DbUtil::FileState::Usable) {
        SPDLOG_WARN("scan refused, library file {} {}", DbUtil::filePath(), db::orm::fileStateName(state));
        outcome.libraryFault = db::orm::faultOfState(state);
        return outcome;
    }
    // Rows that cannot be read would be taken for games the library does not know: written anew
    // over what is stored.
    std::vector<db::Game> rows;
    if (const db::Result read = DbUtil::getAll(rows); read.failed()) {
        SPDLOG_WARN("scan refused, library rows not read");
        outcome.libraryFault = read.fault();
        return outcome;
    }
    std::map<int64_t, db::Game> old;
    int64_t libraryLastLocalId = 0; // as DbUtil::getLocalGameLastId would answer
    for (auto &row : rows) {
        if (row.id < DbUtil::kLocalGameIdLimit)
            libraryLastLocalId = std::max(libraryLastLocalId, row.id);
        old.emplace(row.id, std::move(row)); // the first row of an id, as the table holds one
    }

    std::vector<db::Game> candidates = findCandidates(romPath);
    finishInterruptedImports(candidates, old);
    outcome.candidates = candidates.size();

    // Rows are stored in small batches, each in one transaction: quick, and a scan that stops
    // half-way keeps what it stored. A row counts under its kind once its batch is stored.
    constexpr size_t kBatch = 25;
    std::vector<db::Game> pending;
    std::vector<size_t *> pendingKinds;
    // New local imports take ids after every local id in the library and in the folders, so that
    // none takes the id of a numbered folder scanned after it.
    int64_t lastLocalId = lastLocalIdOf(candidates, libraryLastLocalId);
    auto flush = [&] {
        if (const db::Result written = DbUtil::replaceAll(pending); written.ok()) {
            for (size_t *kind : pendingKinds)
                ++*kind;
        } else {
            outcome.unstored += pending.size();
            outcome.libraryFault = written.fault();
        }
        pending.clear();
        pendingKinds.clear();
    };
    auto store = [&](db::Game row, size_t &kind) {
        pending.push_back(std::move(row));
        pendingKinds.push_back(&kind);
        if (pending.size() >= kBatch)
            flush();
    };
    if (progress)
        progress(0, candidates.size());
    std::set<int64_t> seen;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (progress)
            progress(i + 1, candidates.size());
        const db::Game &candidate = candidates[i];
        seen.insert(candidate.id);
        const auto known = old.find(candidate.id);

        if (known != old.end() && ((known->second.type == 1 && known->second.lang == lang) || known->second.type == 2)) {
            db::Game row = known->second;
            // A row stored by a get that never finished has no file names yet; only a folder
            // with playable files makes it installed.
            if (row.filenames.empty())
                GameUtil::fillGameNames(row);
            if (row.filenames.empty()) {
                SPDLOG_WARN("scan game fail. file names empty,  id {}", candidate.id);
                ++outcome.failed;
                continue;
            }
            if (!row.installed || row != known->second) {
                row.installed = true;
                store(std::move(row), outcome.restored);
            } else {
                ++outcome.restored;
            }
            continue;
        }

        if (candidate.type == 1) {
            apifox::Game info;
            const int code = fetchInfo(info, candidate.id, std::make_shared<std::string>());
            if (code != TKHttp::RESULT_OK) {
                SPDLOG_WARN("scan game fail. getGameInfo not ok,  id {}", candidate.id);
                ++outcome.failed;
                continue;
            }
            const std::optional<db::Game> fresh = catalogueRecord(info, candidate.id);
            if (!fresh) {
                ++outcome.failed;
                continue;
            }
            db::Game row;
            if (known != old.end() &&
                FileUtil::normalizedFolder(StrUtil::utf8ToWide(known->second.save_menu)) ==
                    FileUtil::normalizedFolder(StrUtil::utf8ToWide(candidate.save_menu))) {
                // The row of this very folder in another language: only its name is new.
                row = known->second;
                takeName(row, *fresh, lang);
                if (!allFilesThere(row))
                    row.filenames.clear(); // named again from what the folder holds
            } else {
                // The game is where the scan found it, of the platform whose folder holds it.
                row = *fresh;
                row.save_menu = candidate.save_menu;
                row.emu_type = candidate.emu_type;
                row.lang = lang;
                if (known != old.end())
                    row.update_time = known->second.update_time;
            }
            GameUtil::fillGameNames(row);
            if (row.filenames.empty()) {
                SPDLOG_WARN("scan game fail. file names empty,  id {}", candidate.id);
                ++outcome.failed;
                continue;
            }
            row.installed = true;
            store(std::move(row), outcome.fetched);
            continue;
        }

        // A name Windows cannot hold (one with a "\" cannot even be addressed) is changed in our
        // folder first, so the game is imported once instead of refused at every scan.
        GameUtil::makeNamesHoldable(StrUtil::utf8ToWide(candidate.save_menu));
        std::vector<std::wstring> files = FileUtil::listFiles(StrUtil::utf8ToWide(candidate.save_menu));
        std::erase_if(files, [](const std::wstring &file) { return FileUtil::isOwnTemporary(file); });
        // A folder without a game file of its platform (what an import could not empty: a
        // subfolder, a file that could not be removed) is no game. Named once in the program's
        // run, not as a missing game file at every scan.
        if (GameUtil::filterGameFiles(files, candidate.emu_type).empty()) {
            SPDLOG_INFO("scan skips a folder without game files. {}", candidate.save_menu);
            if (firstMention(candidate.save_menu))
                Reporter::warning(QCoreApplication::translate("LibraryScan", "文件夹中没有游戏文件，扫描时跳过：%1")
                                      .arg(QString::fromStdString(candidate.save_menu)));
            ++outcome.failed;
            continue;
        }
        const int64_t id = candidate.id != 0 ? candidate.id : ++lastLocalId;
        db::Game row;
        if (GameUtil::prepareLocalGame(files, candidate.emu_type, static_cast<uint64_t>(id), row)) {
            store(std::move(row), outcome.imported);
        } else {
            ++outcome.failed;
        }
    }
    flush();
    // Installed rows of the scanned folders whose folder is gone or empty: no longer installed.
    const std::wstring root = FileUtil::normalizedFolder(romPath);
    std::set<std::wstring> scanned;
    for (int32_t type : {1, 2})
        for (const auto &dir : platformDirs(root, type))
            scanned.insert(dir);
    for (const auto &[id, row] : old) {
        if (!row.installed || seen.count(id) || row.save_menu.empty())
            continue;
        const std::wstring folder = FileUtil::normalizedFolder(StrUtil::utf8ToWide(row.save_menu));
        if (!scanned.count(FileUtil::getParentPath(folder)) || folderHoldsSomething(folder))
            continue;
        db::Game changed = row;
        changed.installed = false;
        if (const db::Result written = DbUtil::replace(changed); !written.ok()) {
            ++outcome.unstored;
            outcome.libraryFault = written.fault();
            continue;
        }
        SPDLOG_INFO("scan game gone. id {}, folder {}", id, row.save_menu);
        ++outcome.uninstalled;
    }

    SPDLOG_INFO("scan done. candidates {}, restored {}, fetched {}, imported {}, failed {}, uninstalled {}, unstored {}",
                outcome.candidates, outcome.restored, outcome.fetched, outcome.imported, outcome.failed,
                outcome.uninstalled, outcome.unstored);
    return outcome;
}

LibraryScan::Renamed LibraryScan::refreshNames(int32_t lang, const Progress &progress, const InfoFetcher &fetch)
{
    const InfoFetcher fetchInfo = fetcherOrDefault(fetch);
    Renamed renamed;
    std::vector<db::Game> games;
    if (const db::Result read = DbUtil::getInstalledGames(games); read.failed()) {
        renamed.libraryFault = read.fault();
        return renamed;
    }
    if (progress)
        progress(0, games.size());
    for (size_t i = 0; i < games.size(); ++i) {
        if (progress)
            progress(i + 1, games.size());
        db::Game &game = games[i];
        if (game.type == 2 || (game.type == 1 && game.lang == lang))
            continue;
        const std::string oldName = game.name;
        apifox::Game info;
        if (fetchInfo(info, game.id, std::make_shared<std::string>()) != TKHttp::RESULT_OK)
            continue;
        const std::optional<db::Game> fresh = catalogueRecord(info, game.id);
        if (!fresh)
            continue;
        takeName(game, *fresh, lang);
        GameUtil::fillGameNames(game);
        if (game.filenames.empty())
            continue;
        game.installed = true;
        if (const db::Result written = DbUtil::replace(game); !written.ok()) {
            SPDLOG_WARN("name refresh ended at game {}, the row not stored", game.id);
            renamed.libraryFault = written.fault();
            break;
        }
        ++renamed.rewritten;
        SPDLOG_INFO("update game name [{}]->[{}]", oldName, game.name);
    }
    return renamed;
}
