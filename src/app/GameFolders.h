#pragma once
// Where the program keeps things on disk, in one place: the application folder with its scratch
// and cache folders, the download folder's game folders and local imports, and the emulator
// packages. Path arithmetic only (nothing is created or read), joined with '/'. The roots are
// passed in, so a pool thread hands over the download folder it took from Config::snapshot()
// rather than reading the settings while the GUI thread changes them. Any thread.
#include <cstdint>
#include <string>

namespace GameFolders {

// "<data folder>/Tenrik": the application folder.
std::wstring appDir(const std::wstring &dataDir);
// "<appDir>/tmp": scratch files, emptied at every start.
std::wstring scratchDir(const std::wstring &appDir);
// "<appDir>/cache": the response cache, emptied when the build changes.
std::wstring cacheDir(const std::wstring &appDir);

// "<romPath>/<platform name>/<id>": the folder of a game from the catalogue. The platform name
// is the one of the platform table; an unknown code gives an empty name.
std::wstring gameDir(const std::wstring &romPath, int64_t emuType, int64_t id);
// "<romPath>/LocalGame": the root of the games imported from the player's own files.
std::wstring localGameRoot(const std::wstring &romPath);
// "<romPath>/LocalGame/<platform name>": the local imports of one platform.
std::wstring localPlatformDir(const std::wstring &romPath, int64_t emuType);
// "<romPath>/LocalGame/<platform name>/<id in at least 7 digits>": one local import.
std::wstring localGameDir(const std::wstring &romPath, int64_t emuType, uint64_t id);

// "<appDir>/Emulator/<platform folder>/<package name>": an emulator package. The platform folder
// is EmulatorUtil's (its own spelling of some platforms), the name a plain folder name.
std::wstring emulatorDir(const std::wstring &appDir, const std::wstring &platformFolder,
                         const std::wstring &packageName);

} // namespace GameFolders
