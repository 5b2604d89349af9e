#pragma once
// Emulator packages on disk and in the library: the folder names of the platforms, the install
// folder of a package, the refresh of the library's emulator rows from the service's list, the
// user configuration stores, and the launch of a library game in its emulator (or of a PC game)
// under Wine.
// Static members only, callable from any thread; the refresh writes its rows on the GUI thread;
// a launch blocks its thread (a pool thread) until the game has ended.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db/Emulator.h"
#include "db/Game.h"
#include "db/Result.h"

class Emulator;

class EmulatorUtil
{
public:
    EmulatorUtil() = delete;

    // The folder name of a platform code; 0 is the translated "all platforms" text, taken in the
    // language active at the first call. A code outside the table raises std::out_of_range.
    // Any thread.
    static std::wstring getTypeName(int type);
    // "<appDir>/Emulator/<platform folder>/<package name>"; the name is UTF-8. Any thread.
    static std::wstring getEmulatorDir(int type, const std::string &name);
    // getEmulatorDir when that is a folder of its own below the platform's folder, the only
    // kind of folder whose contents may be deleted; empty for a platform without a folder or a
    // name that is empty, ".", "..", or holds a separator. Any thread.
    static std::wstring packageDir(int type, const std::string &name);
    // Fetches the service's emulator list and hands the row update to the GUI thread. 1 when the
    // update was handed over (on the GUI thread it has already run), otherwise the request's
    // result code with its text in msg; the library is then left as it was.
    static int updateEmulators(std::shared_ptr<std::string> msg);

    // Reads the library's emulator row with the id again before its package is fetched, and
    // checks, without changing the file, that the library would record the package: one it
    // cannot record would be fetched again at every launch. Missing when the library no longer
    // holds the row: the row is then left as given, and checked as the fetch's end would write
    // it. Failed when it could not be read or the write would be refused. GUI thread.
    static db::Result readRowToFetch(int64_t id, db::Emulator &row);
    // The same for the platform's emulator (the first row of the type), as a launch fetches it;
    // missing (nothing checked) when the library holds none.
    static db::Result readPlatformToFetch(int type, db::Emulator &row);
    // The launcher for the library's emulator of that platform; empty when there is none.
    static std::shared_ptr<Emulator> findEmulator(int type);
    // The emulator's command line for the ROM, by the row's execute_param: empty, the ROM path
    // as one (quoted) argument; with "~", the first "~" becomes the ROM's base name in quotes;
    // with "@", the first "@" becomes the ROM path in quotes; otherwise execute_param directly
    // followed by the ROM path. The ROM path is given as the emulator sees it.
    static std::wstring quoteArg(const db::Emulator &row, const std::wstring &romPath);
    // Creates each missing user store ("UserKeyBoardCfg", "UserGamePadCfg") of the emulator
    // folder from the package's default ("KeyBoardCfg", "GamePadCfg").
    static void createUserConfigIfNeed(const std::wstring &emulatorDir);
    // A path of ours as a Windows program under Wine sees it ("Z:\...").
    static std::wstring programPath(const std::wstring &path);

    // One launch, the whole of it: refused with a warning toast "请先关闭上个游戏" while another
    // launch is anywhere in its sequence (from the first copy to the last clean-up) or a game
    // it started still runs; otherwise a PC game (platform 138) or the emulator sequence. Every
    // failure reaches the user as a toast and the log. Blocks until the game has ended; call it
    // on a pool thread.
    static void launchGame(const db::Game &game, const std::wstring &romPath);
    // The emulator sequence: configuration in, launch hooks, start, wait, configuration back,
    // clean-up. True when the game ran and every hook succeeded. Refused like launchGame.
    static bool launchEmuGame(const db::Game &game, const std::wstring &romPath);
    // Starts the PC game's program in its own folder and waits for it. True when it started
    // (it has ended by then). Refused like launchGame.
    static bool launchPcGame(const std::wstring &path);
    // Opens the installed emulator of the row without a game, so that the user changes its own
    // settings: the user configuration of the control mode copied in, the first executable
    // started with no parameters, the wait, the configuration copied back. Refused like
    // launchGame. True when the emulator ran. Blocks until it has ended; call it on a pool
    // thread.
    static bool runEmulator(const db::Emulator &row);

    // Where a launch stands, told to the observer as it happens.
    enum class LaunchPhase { CopyIn, Running, CopyBack };
    // A function called on the launch's thread at each phase (tests hold a launch there);
    // an empty function removes it.
    static void setLaunchObserver(std::function<void(LaunchPhase)> observer);
};
