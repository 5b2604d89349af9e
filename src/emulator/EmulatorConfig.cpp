// Emulator: the configuration copy before and after a game.
#include "emulator/Emulator.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/RegUtil.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "emulator/EmulatorUtil.h"
#include "emulator/PackagePath.h"
#include "records/JsonReader.h"

namespace {

// Control mode 2 selects the keyboard store; every other mode selects the gamepad store.
constexpr int kKeyboard = 2;

bool isSep(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

bool isRegistryKey(const std::wstring &text)
{
    // Only an upper-case "HKEY" prefix marks a registry key.
    return text.size() >= 4 && text.compare(0, 4, L"HKEY") == 0;
}

// Replaces only the first occurrence; false when the character is absent, which lets
// resolveConfigPaths skip such entries.
bool replaceFirst(std::wstring &text, wchar_t what, const std::wstring &with)
{
    const size_t at = text.find(what);
    if (at == std::wstring::npos)
        return false;
    text.replace(at, 1, with);
    return true;
}

// The path as the log shows it: the application folder as "%appdata%\Tenrik".
std::string shown(const std::wstring &path)
{
    return StrUtil::replaceAll(StrUtil::wideToUtf8(path), StrUtil::wideToUtf8(TkUtil::appDir), "%appdata%\\Tenrik");
}

void appendEntries(const std::string &column, const char *columnName, const std::string &emuName,
                   std::vector<apifox::KeyConfig> &out)
{
    // An empty column holds no entries and is not logged.
    if (column.empty())
        return;
    nlohmann::json list;
    if (!JsonReader::tryParse(column, JsonReader::columnLimits(), list) || !list.is_array()) {
        SPDLOG_ERROR("{} of emu {} is not a list of entries, skipped", columnName, emuName);
        return;
    }
    for (const nlohmann::json &item : list) {
        try {
            // Each item is converted on its own, so one malformed item drops only itself.
            out.push_back(item.get<apifox::KeyConfig>());
        } catch (const nlohmann::json::exception &e) {
            SPDLOG_ERROR("{} entry of emu {} skipped. what: {}", columnName, emuName, e.what());
        }
    }
}

// Only source and target are compared, so of two duplicates the first one's other fields, such as
// defaultsource, are kept.
bool sameEntry(const apifox::KeyConfig &a, const apifox::KeyConfig &b)
{
    return a.source == b.source && a.target == b.target;
}

void refuse(const apifox::KeyConfig &entry, const char *why)
{
    SPDLOG_WARN("config entry refused ({}). source: {}, target: {}", why, entry.source, entry.target);
}

} // namespace

std::vector<apifox::KeyConfig> Emulator::configEntries() const
{
    std::vector<apifox::KeyConfig> list;
    appendEntries(m_row.key_configs, "key_configs", m_row.name, list);
    appendEntries(m_row.set_configs, "set_configs", m_row.name, list);
    // Equal entries are gathered behind their first occurrence, then each run is cut to its
    // first entry: the first occurrence keeps its place in the order of the copies.
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (sameEntry(list[i], list[j])) {
                if (j != i + 1)
                    std::swap(list[i + 1], list[j]);
                break;
            }
        }
    }
    // std::unique keeps the first entry of each run of adjacent equal entries.
    list.erase(std::unique(list.begin(), list.end(), sameEntry), list.end());
    return list;
}

std::wstring Emulator::padConfigPath() const
{
    std::vector<apifox::KeyConfig> list;
    // Only key_configs is read, without removing duplicates, and only the first entry's target is
    // used.
    appendEntries(m_row.key_configs, "key_configs", m_row.name, list);
    if (list.empty()) {
        SPDLOG_WARN("pad config of emu {} not written: no config entry", m_row.name);
        return {};
    }
    // The target is checked before it is joined to the folder.
    if (!PackagePath::isInside(list.front().target)) {
        refuse(list.front(), "pad config");
        return {};
    }
    return m_dir + L"/" + StrUtil::utf8ToWide(list.front().target);
}

bool Emulator::resolveConfigPaths(apifox::KeyConfig &entry, const std::wstring &romBaseName,
                                  const std::wstring &emulatorDir, bool back, int controlMode)
{
    const std::wstring store = controlMode == kKeyboard ? L"UserKeyBoardCfg" : L"UserGamePadCfg";
    std::wstring source = StrUtil::utf8ToWide(entry.source);
    std::wstring target = StrUtil::utf8ToWide(entry.target);

    // The source always lies in the user store.
    if (!PackagePath::isInside(entry.source) || source.find(L'$') != std::wstring::npos) {
        refuse(entry, "source");
        return false;
    }
    // The target is a registry key, a path below the documents folder ("$" and a separator
    // first) or a path inside the emulator folder.
    enum class Kind { Folder, Documents, Registry } kind = Kind::Folder;
    std::wstring documents;
    if (isRegistryKey(target)) {
        kind = Kind::Registry;
    } else if (!target.empty() && target[0] == L'$') {
        kind = Kind::Documents;
        // "$" must be followed by a separator: "$x" is refused, and "$//a" becomes "a" below the
        // documents folder.
        if (target.size() < 2 || !isSep(target[1])) {
            refuse(entry, "target");
            return false;
        }
        target.erase(0, 1);
        while (!target.empty() && isSep(target[0]))
            target.erase(0, 1);
        documents = SysUtil::getDocumentsDir();
        if (documents.empty()) {
            refuse(entry, "no documents folder");
            return false;
        }
    }
    // A registry key skips the folder check; any other target holding a "$" is refused, even after
    // the documents prefix was removed.
    if (kind != Kind::Registry
        && (!PackagePath::isInside(target) || target.find(L'$') != std::wstring::npos)) {
        refuse(entry, "target");
        return false;
    }
    const std::wstring sourceFolder = emulatorDir + L"/" + store + L"/";
    // A registry target gets no folder, so the key stays as written.
    const std::wstring targetFolder = kind == Kind::Folder      ? emulatorDir + L"/"
                                      : kind == Kind::Documents ? documents + L"/"
                                                                : std::wstring();

    // "~" stands for the game: in the origin by the ROM's base name (or the default's), in the
    // destination by the base name the origin ended with. Only the entry's own texts are
    // searched, never the folders they are joined to.
    std::wstring &origin = back ? target : source;
    std::wstring &destination = back ? source : target;
    const std::wstring &originFolder = back ? targetFolder : sourceFolder;
    if (origin.find(L'~') != std::wstring::npos) {
        const std::wstring defaultBase = entry.defaultsource
                                             ? FileUtil::getBaseName(StrUtil::utf8ToWide(*entry.defaultsource))
                                             : std::wstring();
        if (!romBaseName.empty()) {
            std::wstring candidate = origin;
            replaceFirst(candidate, L'~', romBaseName);
            // Copying back, or an entry without a default, takes the ROM name without checking;
            // otherwise a missing ROM-named file in the origin folder falls back to the default's
            // base name.
            if (back || !entry.defaultsource || FileUtil::exists(originFolder + candidate))
                origin = candidate;
            else
                replaceFirst(origin, L'~', defaultBase);
        } else {
            // With no ROM and no default the entry is skipped.
            if (!entry.defaultsource)
                return false;
            replaceFirst(origin, L'~', defaultBase);
        }
        // A destination without "~" cannot follow the game, so the entry is skipped.
        if (!replaceFirst(destination, L'~', FileUtil::getBaseName(origin)))
            return false;
    }

    source = sourceFolder + source;
    target = targetFolder + target;
    // The ".reg" check ignores case; a registry file and a registry key must come together, never
    // one alone.
    const bool registryFile = StrUtil::toUpperW(FileUtil::getExtension(source)) == L"REG";
    if (registryFile != (kind == Kind::Registry)) {
        refuse(entry, registryFile ? "a registry file needs a registry key" : "a registry key needs a registry file");
        return false;
    }
    // The entry is changed only here, so every false return leaves it as it was.
    entry.source = StrUtil::wideToUtf8(source);
    entry.target = StrUtil::wideToUtf8(target);
    return true;
}

bool Emulator::onCopyConfig(const std::wstring &romPath, bool back, int controlMode)
{
    const std::vector<apifox::KeyConfig> entries = configEntries();
    // The user stores are created before the paths are resolved, so a first launch copies from the
    // package's defaults.
    EmulatorUtil::createUserConfigIfNeed(m_dir);
    const std::wstring romBaseName = FileUtil::getBaseName(romPath);
    // A copy of each entry is taken, because resolveConfigPaths rewrites the entry it is given.
    for (apifox::KeyConfig entry : entries) {
        if (!resolveConfigPaths(entry, romBaseName, m_dir, back, controlMode))
            continue;
        const std::wstring source = StrUtil::utf8ToWide(entry.source);
        const std::wstring target = StrUtil::utf8ToWide(entry.target);
        if (StrUtil::toUpperW(FileUtil::getExtension(source)) == L"REG") {
            if (!back) {
                SPDLOG_DEBUG("import reg：{} ==> {}", entry.source, entry.target);
                // A missing .reg file in the store is skipped silently; only a failed import is
                // warned about.
                if (FileUtil::exists(source) && !RegUtil::importFile(entry.source))
                    SPDLOG_WARN("import reg failed. {}", shown(source));
            } else {
                SPDLOG_DEBUG("export reg：{} ==> {}", entry.target, entry.source);
                // The store folder of the exported file is created first; a failed export is only
                // logged at debug level.
                FileUtil::createDirs(FileUtil::getParentPath(source));
                if (!RegUtil::exportKey(entry.target, entry.source))
                    SPDLOG_DEBUG("export reg failed. {}", entry.target);
            }
            continue;
        }
        const std::wstring &origin = back ? target : source;
        const std::wstring &destination = back ? source : target;
        const std::wstring folder = FileUtil::getParentPath(destination);
        if (!FileUtil::exists(folder))
            FileUtil::createDirs(folder);
        // A missing origin is not an error: nothing is copied for that entry.
        if (FileUtil::exists(origin)) {
            // An existing destination is overwritten.
            const bool copied = FileUtil::copy(origin, destination, true);
            SPDLOG_DEBUG("copy config：{}. {} ==> {}", copied, shown(origin), shown(destination));
        } else {
            SPDLOG_DEBUG("source not exist. {}", StrUtil::wideToUtf8(origin));
        }
    }
    // Always true: a failure on one entry is only logged.
    return true;
}
