#include "common/RegUtil.h"

#include <algorithm>
#include <iostream>
#include <regex>

#include "common/StrUtil.h"
#include "platform/RegFile.h"
#include "platform/RegistryStore.h"

namespace {

// The emulator code joins its paths with backslashes, as the file utilities accept them; the
// file system here only knows "/".
std::string osPath(std::string file)
{
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

} // namespace

bool RegUtil::exportKey(std::string key, std::string file)
{
    return platform::RegFile::exportKey(key, osPath(std::move(file)));
}

bool RegUtil::importFile(const std::string &file)
{
    return platform::RegFile::importFile(osPath(file));
}

bool RegUtil::isSoftwareInstalled(const std::string &pattern, uint32_t viewFlag)
{
    std::regex expression;
    try {
        expression = std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error &) {
        return false;
    }
    auto &store = platform::RegistryStore::instance();
    const std::string uninstall = platform::RegistryStore::viewPath(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", viewFlag);
    if (!store.keyExists(uninstall)) {
        std::cerr << "Failed to open registry key." << std::endl;
        return false;
    }
    for (const std::string &sub : store.subKeyNames(uninstall)) {
        // Names and values beyond the 255-byte buffers of the registry calls are not read.
        if (sub.size() > 254)
            break;
        const auto value = store.value(uninstall + "\\" + sub, "DisplayName");
        if (!value || (value->type != platform::REG_SZ && value->type != platform::REG_EXPAND_SZ))
            continue;
        const std::string name = StrUtil::wideToUtf8(value->text());
        if (name.size() + 1 > 255)
            continue;
        if (std::regex_match(name, expression))
            return true;
    }
    return false;
}
