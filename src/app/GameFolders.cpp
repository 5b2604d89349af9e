/*
 * Builds the program's folder paths by joining strings only: each function appends parts to a root
 * the caller passes, with '/' between them, and the game paths add the platform name from the
 * platform table, converted from UTF-8.
 */
#include "app/GameFolders.h"

#include "app/EmulatorType.h"
#include "common/StrUtil.h"

#include <fmt/format.h>

namespace {

// There is no separator check: a folder ending in '/' gives a doubled slash, and an empty folder
// gives a path starting with '/'.
std::wstring join(const std::wstring &folder, const std::wstring &name)
{
    return folder + L"/" + name;
}

std::wstring platformName(int64_t emuType)
{
    return StrUtil::utf8ToWide(emulatorTypeName(emuType));
}

} // namespace

std::wstring GameFolders::appDir(const std::wstring &dataDir)
{
    return join(dataDir, L"Tenrik");
}

std::wstring GameFolders::scratchDir(const std::wstring &appDir)
{
    return join(appDir, L"tmp");
}

std::wstring GameFolders::cacheDir(const std::wstring &appDir)
{
    return join(appDir, L"cache");
}

std::wstring GameFolders::gameDir(const std::wstring &romPath, int64_t emuType, int64_t id)
{
    return join(join(romPath, platformName(emuType)), std::to_wstring(id));
}

std::wstring GameFolders::localGameRoot(const std::wstring &romPath)
{
    return join(romPath, L"LocalGame");
}

std::wstring GameFolders::localPlatformDir(const std::wstring &romPath, int64_t emuType)
{
    return join(localGameRoot(romPath), platformName(emuType));
}

std::wstring GameFolders::localGameDir(const std::wstring &romPath, int64_t emuType, uint64_t id)
{
    // The id is zero-padded to seven digits and longer ids keep all their digits, so 42 gives
    // "0000042" and 12345678 stays "12345678".
    return join(localPlatformDir(romPath, emuType), StrUtil::utf8ToWide(fmt::format("{:07}", id)));
}

std::wstring GameFolders::emulatorDir(const std::wstring &appDir, const std::wstring &platformFolder,
                                      const std::wstring &packageName)
{
    return join(join(join(appDir, L"Emulator"), platformFolder), packageName);
}
