#include "emulator/GameUtil.h"

#include <QCoreApplication>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "app/Config.h"
#include "app/EmulatorType.h"
#include "app/GameFolders.h"
#include "app/Reporter.h"
#include "app/TestPause.h"
#include "app/ThreadCheck.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"

namespace {

std::wstring join(const std::wstring &folder, const std::wstring &name)
{
    return folder + L"/" + name;
}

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

} // namespace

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
        const std::wstring extension = StrUtil::toUpperW(FileUtil::getExtension(path));
        if (extension.empty())
            continue;
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            continue;
        names.push_back(StrUtil::wideToUtf8(FileUtil::getFileName(path)));
    }
    return names;
}

bool GameUtil::fillGameNames(db::Game &game)
{
    if (!game.filenames.empty() || game.id == 0)
        return false;
    const auto files = FileUtil::listFiles(StrUtil::utf8ToWide(game.save_menu));
    if (files.empty()) {
        SPDLOG_WARN("fillGameNames. menu {} is empty", game.save_menu);
        return false;
    }
    const auto names = filterGameFiles(files, game.emu_type);
    game.filenames.insert(game.filenames.end(), names.begin(), names.end());
    return true;
}

std::wstring GameUtil::getDownloadFileName(const db::Game &game)
{
    switch (game.emu_type) {
    case static_cast<int32_t>(EmulatorType::MAME):
    case static_cast<int32_t>(EmulatorType::ARCADE):
    case static_cast<int32_t>(EmulatorType::MAMEPlus):
        return StrUtil::utf8ToWide(game.filename);
    default:
        return StrUtil::utf8ToWide(fmt::format("{}.zip", game.id));
    }
}

std::wstring GameUtil::localGameDir()
{
    return GameFolders::localGameRoot(Config::snapshot().RomPath);
}

bool GameUtil::importLocalGame(const std::vector<std::wstring> &paths, int emuType, uint64_t id)
{
    TK_ASSERT_GUI_THREAD();
    if (id == 0)
        id = static_cast<uint64_t>(DbUtil::getLocalGameLastId()) + 1;
    db::Game game;
    if (!prepareLocalGame(paths, emuType, id, game))
        return false;
    DbUtil::replace(game);
    return true;
}

bool GameUtil::prepareLocalGame(const std::vector<std::wstring> &paths, int emuType, uint64_t id, db::Game &game)
{
    const auto names = filterGameFiles(paths, emuType);
    if (names.empty()) {
        Reporter::error(QCoreApplication::translate("GameUtil", "不存在游戏文件"));
        return false;
    }

    const std::wstring romPath = Config::snapshot().RomPath;
    const std::wstring localDir = GameFolders::localGameRoot(romPath);
    const std::wstring gameDir = GameFolders::localGameDir(romPath, emuType, id);

    uint64_t total = 0;
    bool copied = true;
    std::vector<std::wstring> moved;
    for (const auto &path : paths) {
        if (!FileUtil::exists(path))
            continue;
        total += FileUtil::getFileSize(path);
        const std::wstring destination = join(gameDir, FileUtil::getFileName(path));
        if (destination == path)
            continue;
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
            copied = false;
        }
    }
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
    game.size = fmt::format("{:.2f}", static_cast<double>(total) / 1024 / 1024);
    game.name = StrUtil::wideToUtf8(FileUtil::getBaseName(StrUtil::utf8ToWide(names.front())));
    game.save_menu = StrUtil::wideToUtf8(gameDir);
    game.filenames = names;
    game.emu_type = emuType;
    game.type = 2;
    game.update_time = static_cast<int64_t>(std::time(nullptr));
    game.installed = true;
    game.lang = 0;
    return true;
}
