/*
 * Registry operations that pick their backend on every call. When Wine is installed, the Wine
 * prefix's registry singleton serves everything. Otherwise, .reg file export and import go to
 * RegFile and key and value access goes to RegistryStore. File paths have their backslashes turned
 * into "/" before they reach either backend. setValue and isSoftwareInstalled are built on the
 * public calls here, so they follow the same choice.
 */
#include "common/RegUtil.h"

#include <algorithm>
#include <iostream>
#include <regex>

#include "common/StrUtil.h"
#include "platform/RegFile.h"
#include "platform/RegistryStore.h"
#include "platform/Wine.h"
#include "platform/WineRegistry.h"

namespace {

// The emulator code joins its paths with backslashes, as the file utilities accept them; the
// file system here only knows "/".
std::string osPath(std::string file)
{
    // "dl\\maps\\a.reg" becomes "dl/maps/a.reg". Forward slashes already present are kept.
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

// Asked anew on each call; nothing here remembers the answer, so two calls may go to different
// backends.
bool inWine()
{
    return platform::Wine::installed();
}

} // namespace

bool RegUtil::exportKey(std::string key, std::string file)
{
    if (inWine())
        return platform::WineRegistry::instance().exportKey(key, osPath(std::move(file)));
    return platform::RegFile::exportKey(key, osPath(std::move(file)));
}

bool RegUtil::importFile(const std::string &file)
{
    if (inWine())
        return platform::WineRegistry::instance().importFile(osPath(file));
    return platform::RegFile::importFile(osPath(file));
}

bool RegUtil::keyExists(const std::string &key)
{
    if (inWine())
        return platform::WineRegistry::instance().keyExists(key);
    return platform::RegistryStore::instance().keyExists(key);
}

std::vector<std::string> RegUtil::subKeyNames(const std::string &key)
{
    if (inWine())
        return platform::WineRegistry::instance().subKeyNames(key);
    return platform::RegistryStore::instance().subKeyNames(key);
}

std::optional<platform::RegValue> RegUtil::value(const std::string &key, const std::string &name)
{
    if (inWine())
        return platform::WineRegistry::instance().value(key, name);
    return platform::RegistryStore::instance().value(key, name);
}

bool RegUtil::apply(const std::vector<platform::RegChange> &changes)
{
    if (inWine())
        return platform::WineRegistry::instance().apply(changes);
    return platform::RegistryStore::instance().apply(changes);
}

bool RegUtil::setValue(const std::string &key, const platform::RegValue &value)
{
    // A one-element apply, so it has the same routing and the same true or false result as apply.
    return apply({platform::RegChange{platform::RegChange::SetValue, key, value}});
}

bool RegUtil::isSoftwareInstalled(const std::string &pattern, uint32_t viewFlag)
{
    // A bad pattern is caught here and answers false, so no regex_error reaches the caller.
    std::regex expression;
    try {
        expression = std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error &) {
        return false;
    }
    // The flag only selects which form of the uninstall key path is used; the key is then opened
    // through keyExists like any other.
    const std::string uninstall = platform::RegistryStore::viewPath(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", viewFlag);
    if (!keyExists(uninstall)) {
        std::cerr << "Failed to open registry key." << std::endl;
        return false;
    }
    for (const std::string &sub : subKeyNames(uninstall)) {
        // Names and values beyond the 255-byte buffers of the registry calls are not read.
        if (sub.size() > 254)
            break;
        // Only entries whose DisplayName is a string type are tested; other entries are passed
        // over, not counted as a failure.
        const auto display = value(uninstall + "\\" + sub, "DisplayName");
        if (!display || (display->type != platform::REG_SZ && display->type != platform::REG_EXPAND_SZ))
            continue;
        // The pattern is matched against the UTF-8 bytes of the name, not the wide text.
        const std::string name = StrUtil::wideToUtf8(display->text());
        if (name.size() + 1 > 255)
            continue;
        // regex_match needs the whole name to match, so "Foo" does not match "Foo Bar" but "Foo.*"
        // does. The first match ends the scan.
        if (std::regex_match(name, expression))
            return true;
    }
    return false;
}
