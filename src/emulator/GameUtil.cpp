/*
 * Static helpers over a game's files: paths from save_menu and filenames, extension lists per
 * platform, Windows name rules, and the local import. importLocalGame picks an id and lets
 * prepareLocalGame check, copy and build the row, then stores it; LibraryScan calls
 * prepareLocalGame directly with ids of its own. Only the copies are renamed, so the row's
 * filenames map each matched original name to the name its copy took.
 */
#include "emulator/GameUtil.h"

#include <QCoreApplication>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <string_view>

#include "app/Config.h"
#include "app/EmulatorType.h"
#include "app/GameFolders.h"
#include "app/Reporter.h"
#include "app/TestPause.h"
#include "app/ThreadCheck.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/LibraryFault.h"
#include "emulator/DownloadFolder.h"

namespace {

std::wstring join(const std::wstring &folder, const std::wstring &name)
{
    return folder + L"/" + name;
}

// Keys are emulator-type numbers, and the function-local table is built once, on first call.
// Entries are upper case to match the toUpperW comparison in filterGameFiles.
const std::map<int64_t, std::vector<std::wstring>> &extensionTable()
{
    static const std::map<int64_t, std::vector<std::wstring>> table = {
        {119, {L"ISO", L"IMG", L"BIN", L"PBP"}},
        {120, {L"GBA", L"AGB", L"BIN", L"ELF", L"MB", L"ZIP", L"7Z", L"Z", L"GZ", L"GB", L"DMG", L"SGB"}},
        {121, {L"SMC", L"SFC", L"ZIP", L"7Z", L"RAR", L"GZ", L"SNES"}},
        {122, {L"SMS", L"SG", L"SC", L"MV", L"ZIP", L"GG", L"BIN", L"GEN", L"SMD", L"MD"}},
        {124, {L"GBC", L"CGB", L"ZIP", L"7Z", L"Z", L"GZ", L"GB", L"DMG", L"SGB"}},
        {125, {L"NES", L"NSF", L"FDS", L"UNF", L"ZIP", L"RAR", L"7Z", L"GZ"}},
        {127, {L"NDS", L"DS", L"GBA", L"SRL", L"ZIP", L"7Z", L"RAR", L"GZ"}},
        {129, {L"ISO", L"CSO", L"PBP", L"ELF", L"PRX"}},
        {130, {L"ZIP", L"N64", L"ROM", L"USA", L"JAP", L"PAL", L"BIN", L"V64"}},
        {131, {L"WS", L"WSC", L"ZIP"}},
        {133, {L"CDI", L"MDS", L"NRG", L"GDI", L"CHD"}},
        {138, {L"EXE"}},
        {140, {L"ELF", L"DOL", L"GCM", L"ISO", L"WBFS", L"CISO", L"GCZ", L"WAD"}},
        {142, {L"ISO", L"MDF", L"NRG", L"BIN", L"IMG", L"DUMP", L"GZ", L"CSO"}},
        {148, {L"ZIP", L"PCE", L"HES"}},
    };
    return table;
}

bool forbiddenOnWindows(wchar_t c)
{
    // Control characters below 0x20 and the nine characters in the list.
    return c < 0x20 || std::wstring_view(L"\\/\"<>:|?*").find(c) != std::wstring_view::npos;
}

// A path of this system (it has a "/") whose file name holds a "\": the file cannot be
// addressed, since every "\" of a path is read as a separator.
bool nameHoldsBackslash(const std::wstring &path)
{
    // Only the part after the last "/" is searched: "a\b/c.nes" passes, "a/b\c.nes" is refused,
    // and a path with no "/" is never refused.
    const size_t slash = path.rfind(L'/');
    return slash != std::wstring::npos && path.find(L'\\', slash) != std::wstring::npos;
}

// A name no other file of the import took: "<base>_<n>.<ext>" after the first.
std::wstring unusedName(const std::wstring &name, std::set<std::wstring> &used)
{
    std::wstring candidate = name;
    // A dot at position 0 counts as no extension. Two "a.nes" give "a.nes" then "a_2.nes"; two
    // ".cfg" give ".cfg" then ".cfg_2".
    const size_t dot = name.rfind(L'.');
    const std::wstring base = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
    const std::wstring extension = base.size() == name.size() ? std::wstring() : name.substr(dot);
    // n starts at 2 and rises until the name is free. The result is added to used, so later files
    // of the same import avoid it too.
    for (int n = 2; used.count(candidate); ++n)
        candidate = base + L"_" + std::to_wstring(n) + extension;
    used.insert(candidate);
    return candidate;
}

} // namespace

bool GameUtil::isHoldableName(const std::wstring &name)
{
    // Windows drops a trailing dot or blank, so the name on disk would not match the name asked
    // for.
    if (name.empty() || name.back() == L'.' || name.back() == L' ')
        return false;
    return std::none_of(name.begin(), name.end(), forbiddenOnWindows);
}

std::wstring GameUtil::holdableName(const std::wstring &name)
{
    std::wstring out = name;
    std::replace_if(out.begin(), out.end(), forbiddenOnWindows, L'_');
    // Replacement comes before trimming: "a?." becomes "a_." and then "a_"; "..." trims to empty
    // and returns "_".
    while (!out.empty() && (out.back() == L'.' || out.back() == L' '))
        out.pop_back();
    return out.empty() ? std::wstring(L"_") : out;
}

void GameUtil::makeNamesHoldable(const std::wstring &folder)
{
    for (const std::wstring &name : FileUtil::listNames(folder)) {
        if (isHoldableName(name))
            continue;
        const std::wstring held = holdableName(name);
        // A failed rename leaves the entry as it was and logs nothing; the scan's later steps see
        // the old name.
        if (FileUtil::renameInFolder(folder, name, held))
            SPDLOG_INFO("renamed {} to a name windows can hold: {}", StrUtil::wideToUtf8(name), StrUtil::wideToUtf8(held));
    }
}

std::wstring GameUtil::missingFile(const db::Game &game)
{
    for (const std::wstring &file : getGameFiles(game)) {
        // Separators are normalized only for the existence check; the path returned is exactly as
        // getGameFiles built it.
        if (!FileUtil::exists(FileUtil::normalizeSeparators(file)))
            return file;
    }
    return {};
}

std::vector<std::wstring> GameUtil::getGameFiles(const db::Game &game)
{
    std::vector<std::wstring> files;
    for (const auto &name : game.filenames)
        files.push_back(StrUtil::utf8ToWide(fmt::format("{}/{}", game.save_menu, name)));
    return files;
}

std::vector<std::wstring> GameUtil::getGameExtensions(int64_t emuType)
{
    const auto &table = extensionTable();
    const auto it = table.find(emuType);
    if (it == table.end())
        return {L"ZIP"};
    return it->second;
}

std::vector<std::string> GameUtil::filterGameFiles(std::vector<std::wstring> paths, int64_t emuType)
{
    const auto extensions = getGameExtensions(emuType);
    std::vector<std::string> names;
    for (const auto &path : paths) {
        if (!FileUtil::exists(path))
            continue;
        // The extension of the name the file is imported under ("a.nes." is "a.nes").
        const std::wstring extension = StrUtil::toUpperW(FileUtil::getExtension(holdableName(FileUtil::getFileName(path))));
        if (extension.empty())
            continue;
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            continue;
        // The original name is returned, not the holdable one; prepareLocalGame maps it to its
        // copy's name through heldNames.
        names.push_back(StrUtil::wideToUtf8(FileUtil::getFileName(path)));
    }
    return names;
}

bool GameUtil::fillGameNames(db::Game &game)
{
    // Names already present are kept as they are, never merged with a fresh listing of the folder.
    if (!game.filenames.empty() || game.id == 0)
        return false;
    const auto files = FileUtil::listFiles(StrUtil::utf8ToWide(game.save_menu));
    if (files.empty()) {
        SPDLOG_WARN("fillGameNames. menu {} is empty", game.save_menu);
        return false;
    }
    const auto names = filterGameFiles(files, game.emu_type);
    // filenames is empty here, so afterwards it holds exactly the filtered names, in listFiles
    // order.
    game.filenames.insert(game.filenames.end(), names.begin(), names.end());
    return true;
}

std::wstring GameUtil::getDownloadFileName(const db::Game &game)
{
    switch (game.emu_type) {
    // The three arcade-style types keep the catalogue's filename; every other game gets
    // "<id>.zip", so id 42 gives "42.zip".
    case static_cast<int32_t>(EmulatorType::MAME):
    case static_cast<int32_t>(EmulatorType::ARCADE):
    case static_cast<int32_t>(EmulatorType::MAMEPlus):
        return StrUtil::utf8ToWide(game.filename);
    default:
        return StrUtil::utf8ToWide(fmt::format("{}.zip", game.id));
    }
}

bool GameUtil::followsDownloadFolder(const db::Game &game, const std::wstring &romPath)
{
    return !game.installed && game.type == 1 && !romPath.empty();
}

std::wstring GameUtil::getFolder(const db::Game &game, const std::wstring &romPath)
{
    // Installed games, local imports (type 2) and an empty romPath all keep save_menu.
    if (!followsDownloadFolder(game, romPath))
        return StrUtil::utf8ToWide(game.save_menu);
    return GameFolders::gameDir(romPath, game.emu_type, game.id);
}

std::wstring GameUtil::localGameDir()
{
    return GameFolders::localGameRoot(Config::snapshot().RomPath);
}

bool GameUtil::importLocalGame(const std::vector<std::wstring> &paths, int emuType, uint64_t id)
{
    TK_ASSERT_GUI_THREAD();
    if (id == 0) {
        // Without the library's ids, any id taken could overwrite a game it holds.
        int64_t last = 0;
        if (const db::Result read = DbUtil::getLocalGameLastId(last); read.failed()) {
            Reporter::error(LibraryFault::text(QCoreApplication::translate("GameUtil", "导入失败"), read.fault()));
            return false;
        }
        // The id is one above the library's last local id: a last id of 17 gives 18.
        id = static_cast<uint64_t>(last) + 1;
    }
    db::Game game;
    // On failure, game is left untouched and nothing is stored.
    if (!prepareLocalGame(paths, emuType, id, game))
        return false;
    // The copy stays in the imported games' folder, where the next scan takes it in.
    if (const db::Result written = DbUtil::replace(game); !written.ok()) {
        Reporter::error(LibraryFault::text(QCoreApplication::translate("GameUtil", "导入失败"), written.fault()));
        return false;
    }
    return true;
}

bool GameUtil::prepareLocalGame(const std::vector<std::wstring> &paths, int emuType, uint64_t id, db::Game &game)
{
    // Every path is checked before anything is copied, so a refusal leaves no partial copy behind.
    for (const std::wstring &path : paths) {
        if (nameHoldsBackslash(path)) {
            SPDLOG_WARN("import refused, a backslash in the file name: {}", StrUtil::wideToUtf8(path));
            Reporter::error(QCoreApplication::translate("GameUtil", "文件名中有 Windows 无法使用的字符“\\”，请改名后再导入：%1")
                                .arg(QString::fromStdWString(path)));
            return false;
        }
    }
    // Only existing files with a platform extension become filenames, and the first of them names
    // the game.
    const auto names = filterGameFiles(paths, emuType);
    if (names.empty()) {
        Reporter::error(QCoreApplication::translate("GameUtil", "不存在游戏文件"));
        return false;
    }

    const std::wstring romPath = Config::snapshot().RomPath;
    // A download folder the library holds games in is never made again here (DownloadFolder).
    if (!DownloadFolder::ensure(romPath, QCoreApplication::translate("GameUtil", "导入失败")))
        return false;
    const std::wstring localDir = GameFolders::localGameRoot(romPath);
    const std::wstring gameDir = GameFolders::localGameDir(romPath, emuType, id);

    uint64_t total = 0;
    bool copied = true;
    std::vector<std::wstring> moved;
    // The copies take names Windows can hold: the emulators under Wine open no other.
    std::set<std::wstring> used;
    std::map<std::string, std::string> heldNames;
    for (const auto &path : paths) {
        if (!FileUtil::exists(path))
            continue;
        // total and the copy loop cover every existing path, including files without a platform
        // extension, which are copied too.
        total += FileUtil::getFileSize(path);
        const std::wstring name = FileUtil::getFileName(path);
        const std::wstring held = unusedName(holdableName(name), used);
        // Maps each original UTF-8 name to its copy's name, for building filenames at the end.
        heldNames.emplace(StrUtil::wideToUtf8(name), StrUtil::wideToUtf8(held));
        const std::wstring destination = join(gameDir, held);
        // A file already at its destination is counted and named, but neither copied nor later
        // removed.
        if (destination == path)
            continue;
        // Created only once some file actually needs copying.
        FileUtil::createDirs(gameDir);
        // Every file must arrive: a later success does not make up for an earlier failure.
        if (FileUtil::copy(path, destination, true)) {
            // A file already under the imported-games folder is moved, not duplicated.
            if (path.starts_with(localDir)) {
                moved.push_back(path);
                if (moved.size() == 1)
                    TestPause::at("local-import-copied-one");
            }
        } else {
            // Said once, naming the folder the files go to (a file standing in a folder's place).
            if (copied)
                Reporter::error(QCoreApplication::translate("GameUtil", "复制文件失败") + QStringLiteral(" (")
                                + QString::fromStdWString(gameDir) + QStringLiteral(")"));
            // The loop goes on with the remaining files; copied stays false.
            copied = false;
        }
    }
    // After any failed copy, no original is removed and game is not filled; copies already made
    // stay in gameDir.
    if (!copied)
        return false;
    // The originals go only once every copy is in place, so a run ended in between leaves the
    // whole game in one of the two folders, and the next scan finishes the move
    // (LibraryScan::scan).
    TestPause::at("local-import-copied");
    for (size_t i = 0; i < moved.size(); ++i) {
        FileUtil::remove(moved[i]);
        if (i == 0)
            TestPause::at("local-import-removed-one");
    }

    game = db::Game();
    game.id = static_cast<int64_t>(id);
    game.icon = ":/icon/tenrik.png";
    // Size in MiB with two decimals: 3145728 bytes gives "3.00".
    game.size = fmt::format("{:.2f}", static_cast<double>(total) / 1024 / 1024);
    game.name = StrUtil::wideToUtf8(FileUtil::getBaseName(StrUtil::utf8ToWide(names.front())));
    game.save_menu = StrUtil::wideToUtf8(gameDir);
    for (const std::string &name : names)
        game.filenames.push_back(heldNames.count(name) ? heldNames.at(name) : name);
    game.emu_type = emuType;
    // Type 2 marks a local import; installed is set because the files are already in place.
    game.type = 2;
    // Seconds since the epoch, from time().
    game.update_time = static_cast<int64_t>(std::time(nullptr));
    game.installed = true;
    game.lang = 0;
    return true;
}
