#pragma once
// Windows programs under Wine, in the program's own prefix.
//
// The emulators, installers and PC games are Windows programs. They run under Wine with
// WINEPREFIX set to one prefix of the program's own ("wine" in the application folder), which is
// created on first need. Programs receive their arguments as one Windows command line, their
// working folder through Wine's drive mapping, and run with a locale that makes the Windows side
// use code page 936 (the code page the program's players run) while Wine reads its own arguments
// as UTF-8, so non-ASCII arguments arrive intact whatever the caller's locale.
//
// Paths reach Windows programs through the prefix's drives: "C:" is the prefix's drive_c, "Z:"
// the Unix root.
//
// Failures are never silent: a start without Wine fails with "... wine is not installed", and
// Process::lastError() carries the reason for the caller to show.
//
// Thread affinity: any thread. The settings (launcher, prefix) are process-wide; the prefix is
// created once even when several threads need it at the same time.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace platform {

class Wine
{
public:
    Wine() = delete;

    // The Windows code page of the program's Windows side (GetACP() of its programs); our INI
    // and .reg layers read and write files without a BOM in it.
    static constexpr unsigned kAnsiCodePage = 936;

    // The Wine launcher: "/usr/bin/wine" when present, else "wine" on PATH; empty when Wine is
    // not installed. setLauncher points the layer at another launcher (a missing path makes
    // Wine count as not installed); an empty path restores the lookup.
    static std::string launcher();
    static void setLauncher(const std::string &path);
    static bool installed();

    // The prefix: setPrefix's folder, else $TENRIK_WINE_PREFIX, else "wine" in the application
    // folder. Reading it never creates it.
    static std::string prefix();
    static void setPrefix(const std::string &path);
    // The prefix has been initialised (its system registry exists).
    static bool prefixExists();
    // Nothing is left for ensurePrefix to do: the prefix was made to the end (this layer marks
    // it once wineboot has finished and the registry is saved; a making cut short by a crash or
    // a quit leaves registry files but no mark) and the locale has been seen to.
    static bool prefixReady();
    // Makes the prefix ready: creates it (wineboot, waited for), makes anew one whose making
    // this layer began and a crash or quit cut short, or completes another that was left
    // half-made, and prepares the locale Wine runs with. A caller that has to wait for that
    // tells the wait observer first (another thread's preparation under way is waited for, not
    // repeated). False, with Process::lastError() telling why, when it cannot.
    static bool ensurePrefix();
    // The same without telling the observer: a preparation nobody waits for.
    static bool preparePrefix();
    // Called on the waiting thread with true when a caller of ensurePrefix starts waiting for
    // the prefix, and with false when that wait is over. An empty function removes it.
    static void setPrefixWaitObserver(std::function<void(bool waiting)> observer);
    // Ends the prefix work for good, for a program that quits: a preparation under way stops at
    // once (its wineboot is ended and the Windows programs it started in the prefix are told to
    // end, not waited for) and a later ensurePrefix fails at once unless the prefix is ready.
    // allowPrefixWork undoes it.
    static void stopPrefixWork();
    static void allowPrefixWork();

    // "/home/a/x.nes" -> "Z:\home\a\x.nes"; a path inside the prefix's drive_c -> "C:\...".
    // A relative path is made absolute against the current folder first.
    static std::wstring toWindowsPath(const std::string &unixPath);
    // "C:\x" -> <prefix>/drive_c/x, "Z:\a\b" -> /a/b, other drives through the prefix's
    // dosdevices; "/a/b" stays. Empty for a drive the prefix does not have or a relative path.
    static std::string toUnixPath(const std::wstring &windowsPath);
    // The Windows command line for a list of arguments: each quoted and escaped as needed so
    // that CommandLineToArgvW gives the same list back.
    static std::wstring joinCommandLine(const std::vector<std::wstring> &args);

    // Starts a Windows program (a PE file) in the prefix, creating the prefix first when needed.
    // `workDir` (Unix path; empty: the current folder) is the program's current folder. The
    // result follows the program's own process: wait, exit code (its low 8 bits) and terminate
    // work as for any Process. Empty on failure; Process::lastError() tells why.
    static Process start(const std::string &exe, const std::vector<std::string> &args,
                         const std::string &workDir);
    // The same with the parameters as one Windows command line (split by Windows' rules).
    static Process start(const std::wstring &exe, const std::wstring &parameters,
                         const std::wstring &workDir);
    // The same with the program's standard input and output connected to the descriptors (this
    // process keeps its own copies): a console program spoken to over pipes.
    static Process start(const std::string &exe, const std::vector<std::string> &args,
                         const std::string &workDir, int stdinFd, int stdoutFd);
    // Starts a Windows program that outlives this one (own session, never waited for). True
    // only when it really started.
    static bool startDetached(const std::string &exe, const std::vector<std::string> &args,
                              const std::string &workDir);

    // Runs one of Wine's own programs ("regedit", "reg", ...) in the prefix and waits for it:
    // its exit code, or nullopt when it could not start or ran longer than timeoutMs (it is
    // ended then).
    static std::optional<int> runTool(const std::vector<std::string> &args, int timeoutMs);
    // Waits until the prefix's wineserver has ended, which is when it has written the
    // registry files (wineserver -w). True at once when none runs; false on timeout.
    static bool waitForServer(int timeoutMs);
    // Ends every Windows program of the prefix and its wineserver (wineserver -k).
    static bool killServer();

    // The environment Wine programs of the prefix run with: this process's own plus WINEPREFIX,
    // the locale (LC_ALL, and LOCPATH when the locale is the program's own) and a quiet
    // WINEDEBUG unless one is set.
    static std::vector<std::string> environment();
};

} // namespace platform
