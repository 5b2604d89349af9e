#include "emulator/EmulatorUtil.h"

#include <QCoreApplication>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "app/GameFolders.h"
#include "app/Handler.h"
#include "app/Reporter.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/LibraryFault.h"
#include "emulator/Emulator.h"
#include "platform/CommandLine.h"
#include "platform/Wine.h"
#include "web/TKHttp.h"

namespace {

using EmulatorList = std::map<std::string, std::vector<apifox::EmulatorBase>>;

// The emulators one reply may store: far more than the service offers, few enough that storing
// them does not hold up the GUI thread.
constexpr std::size_t kMaxEmulators = 100;

// Keeps the first kMaxEmulators records in the list's order.
void keepFirstEmulators(EmulatorList &list)
{
    std::size_t kept = 0;
    std::size_t all = 0;
    for (auto &[key, records] : list) {
        all += records.size();
        const std::size_t room = kMaxEmulators - kept;
        if (records.size() > room)
            records.resize(room);
        kept += records.size();
    }
    if (all > kept)
        SPDLOG_WARN("emulator list cut to {} of {}", kept, all);
}

const std::unordered_map<int, std::wstring> &typeNames()
{
    static const std::unordered_map<int, std::wstring> names = {
        {0, QCoreApplication::translate("EmulatorUtil", "全部机种").toStdWString()},
        {119, L"PS"},
        {120, L"GBA"},
        {121, L"SFC"},
        {122, L"MD"},
        {123, L"MAME"},
        {124, L"GBC"},
        {125, L"FC"},
        {126, L"ARCADE"},
        {127, L"NDS"},
        {129, L"PSP"},
        {130, L"N64"},
        {131, L"WSC"},
        {133, L"DC"},
        {138, L"PC"},
        {140, L"WII"},
        {142, L"PS2"},
        {146, L"MAMEPLUS"},
        {148, L"PCE"},
    };
    return names;
}

// The package's folder is built from its platform and name: a platform without a folder name
// would make every later folder lookup throw, and a name that is no plain folder name would put
// the package (and the removal of its user stores) outside the emulator folder.
bool isStorable(const apifox::EmulatorBase &record)
{
    const auto &names = typeNames();
    const bool knownType = record.emulatortype >= INT32_MIN && record.emulatortype <= INT32_MAX &&
                           names.count(static_cast<int>(record.emulatortype)) != 0;
    if (!knownType) {
        SPDLOG_ERROR("emulator refused. id: {}, emu type: {}", record.emulatorid, record.emulatortype);
        return false;
    }
    const std::string &name = record.name;
    const bool plainName = !name.empty() && name != "." && name != ".." &&
                           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
    if (!plainName) {
        SPDLOG_ERROR("emulator refused. id: {}, name: {}", record.emulatorid, name);
        return false;
    }
    return true;
}

// Runs on the GUI thread (the rows are the library's, which downloads change there too): one
// read of the table and one transaction for the whole list, so the window waits for two
// accesses to the file, not two for every emulator.
void storeEmulators(const EmulatorList &list)
{
    std::vector<db::Emulator> table;
    // Unread rows would be written back as not installed: nothing is stored then.
    if (DbUtil::getAll(table).failed()) {
        SPDLOG_ERROR("emulator list not stored, library not read");
        return;
    }
    std::map<int64_t, db::Emulator> current;
    for (db::Emulator &row : table)
        current.emplace(row.id, std::move(row));
    std::vector<int64_t> order; // the ids to write, as the list first names them
    for (const auto &[key, records] : list) {
        for (const auto &record : records) {
            if (!isStorable(record))
                continue;
            db::Emulator row;
            if (const auto it = current.find(record.emulatorid); it != current.end())
                row = it->second;
            const std::string storedVersion = row.version;
            const std::string storedUpdateTime = row.update_time;
            // A refused record leaves the stored row as it is rather than writing a half-filled one.
            if (!DbUtil::toDbEmulator(record, row))
                continue;
            // A changed package has to be downloaded again before its next use.
            if (record.version != storedVersion || record.updatetime != storedUpdateTime)
                row.installed = false;
            if (std::find(order.begin(), order.end(), row.id) == order.end())
                order.push_back(row.id);
            current[row.id] = std::move(row);
        }
    }
    std::vector<db::Emulator> rows;
    rows.reserve(order.size());
    for (const int64_t id : order)
        rows.push_back(current[id]);
    // A refusal is logged by the library; the rows stored before stay as they were.
    if (!DbUtil::replaceAll(rows).ok())
        SPDLOG_ERROR("emulator list not stored");
}

} // namespace

std::wstring EmulatorUtil::getTypeName(int type)
{
    return typeNames().at(type);
}

std::wstring EmulatorUtil::getEmulatorDir(int type, const std::string &name)
{
    const std::wstring wideName = StrUtil::utf8ToWide(name);
    return GameFolders::emulatorDir(TkUtil::appDir, getTypeName(type), wideName);
}

std::wstring EmulatorUtil::packageDir(int type, const std::string &name)
{
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos
        || name.find('\0') != std::string::npos)
        return {};
    try {
        return getEmulatorDir(type, name);
    } catch (const std::out_of_range &) {
        return {};
    }
}

int EmulatorUtil::updateEmulators(std::shared_ptr<std::string> msg)
{
    auto list = std::make_shared<EmulatorList>();
    const int code = TKHttp::getEmulators(*list, msg);
    if (code != 1)
        return code;
    keepFirstEmulators(*list);
    Handler::runInMain([list] { storeEmulators(*list); });
    return 1;
}

db::Result EmulatorUtil::readRowToFetch(int64_t id, db::Emulator &row)
{
    const db::Result read = DbUtil::getById(id, row);
    if (read.failed())
        return read;
    // The fetch's end writes the row: a file that would refuse it says so now.
    if (const db::Result taken = DbUtil::checkReplace(row); !taken.ok())
        return taken;
    return read;
}

db::Result EmulatorUtil::readPlatformToFetch(int type, db::Emulator &row)
{
    const db::Result read = DbUtil::getEmulatorByType(type, row);
    if (!read.found())
        return read;
    if (const db::Result taken = DbUtil::checkReplace(row); !taken.ok())
        return taken;
    return read;
}

std::shared_ptr<Emulator> EmulatorUtil::findEmulator(int type)
{
    db::Emulator row;
    const db::Result read = DbUtil::getEmulatorByType(type, row);
    if (read.failed()) {
        // Told here: the launch job's caller only learns that the game did not start.
        Reporter::error(LibraryFault::text(QCoreApplication::translate("EmulatorUtil", "启动失败"), read.fault()));
        return nullptr;
    }
    if (!read.found())
        return nullptr;
    return Emulator::create(row);
}

std::wstring EmulatorUtil::quoteArg(const db::Emulator &row, const std::wstring &romPath)
{
    std::wstring param = StrUtil::utf8ToWide(row.execute_param);
    // Quoted so that the program reads the path back whole: blanks, tabs and quotes inside it.
    if (param.empty())
        return romPath.empty() ? std::wstring() : platform::CommandLine::quote(romPath);
    if (const size_t at = param.find(L'~'); at != std::wstring::npos) {
        param.replace(at, 1, platform::CommandLine::quote(FileUtil::getBaseName(romPath)));
        return param;
    }
    if (const size_t at = param.find(L'@'); at != std::wstring::npos) {
        param.replace(at, 1, platform::CommandLine::quote(romPath));
        return param;
    }
    return param + romPath;
}

void EmulatorUtil::createUserConfigIfNeed(const std::wstring &emulatorDir)
{
    // A user store's default is the store's number plus 10.
    static const std::unordered_map<int, std::wstring> stores = {
        {2, L"UserKeyBoardCfg"},
        {1, L"UserGamePadCfg"},
        {12, L"KeyBoardCfg"},
        {11, L"GamePadCfg"},
    };
    for (const int store : {2, 1}) {
        const std::wstring path = emulatorDir + L"/" + stores.at(store);
        if (FileUtil::exists(path))
            continue;
        SPDLOG_DEBUG("mkdir {}", StrUtil::wideToUtf8(path));
        FileUtil::copy(emulatorDir + L"/" + stores.at(store + 10), path, false);
    }
}

std::wstring EmulatorUtil::programPath(const std::wstring &path)
{
    if (path.empty())
        return {};
    return platform::Wine::toWindowsPath(StrUtil::wideToUtf8(FileUtil::normalizeSeparators(path)));
}
