#include "platform/Wine.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/ProcessList.h"
#include "platform/SystemInfo.h"
#include "platform/TextConversion.h"

extern char **environ;

namespace platform {
namespace {

// The locale Wine runs with: its language gives the Windows side code page 936, its UTF-8
// character set makes Wine read its arguments and the file names as UTF-8.
const char *const kLocale = "zh_CN.UTF-8";
// Without that locale, arguments still arrive intact; only the code page differs.
const char *const kFallbackLocale = "C.UTF-8";

struct Settings
{
    std::mutex mutex;
    std::string launcher; // set by setLauncher; empty: looked up
    bool launcherSet = false;
    std::string prefix;
};

Settings &settings()
{
    static Settings *s = new Settings; // never destroyed: used until exit
    return *s;
}

std::mutex &prefixMutex()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

// Marks a prefix made to the end; see Wine::prefixReady.
const char *const kReadyMark = ".tenrik-ready";
// Beside the prefix folder while this layer makes it: a prefix with the mark was begun by us and
// cut short.
const char *const kMakingMark = ".tenrik-making";

// What the prefix work shares with stopPrefixWork, which may come from another thread.
struct PrefixWork
{
    std::mutex mutex;
    bool stopped = false;
    // The program the preparation waits for now (localedef, wineboot, wineserver -w).
    Process child;
    // A wineboot of the preparation under way was started: Windows programs it started (the
    // wineserver, services, explorer) may run in the prefix.
    bool wineStarted = false;
    std::function<void(bool)> observer;
    // The locale was seen to by this process (built, found, or found impossible to build).
    bool localeTried = false;
};

PrefixWork &prefixWork()
{
    static PrefixWork *w = new PrefixWork; // never destroyed: used until exit
    return *w;
}

bool prefixWorkStopped()
{
    PrefixWork &w = prefixWork();
    std::lock_guard lock(w.mutex);
    return w.stopped;
}

enum class ChildEnd { Ended, NotStarted, TimedOut, Stopped };

// Runs a program of the preparation and waits for it, unless the work is stopped: then it is
// not started, or ended at once by stopPrefixWork.
ChildEnd runChild(const Process::Spawn &spec, int timeoutMs, Process &process)
{
    PrefixWork &w = prefixWork();
    {
        std::lock_guard lock(w.mutex);
        if (w.stopped)
            return ChildEnd::Stopped;
        process = Process::spawn(spec);
        if (!process.valid())
            return ChildEnd::NotStarted;
        w.child = process;
    }
    const Process::WaitResult result = process.wait(timeoutMs);
    {
        std::lock_guard lock(w.mutex);
        w.child = Process();
        if (w.stopped)
            return ChildEnd::Stopped;
    }
    if (result != Process::WaitResult::Ended) {
        process.terminate(1);
        process.wait(10000);
        return ChildEnd::TimedOut;
    }
    return ChildEnd::Ended;
}

bool isExecutableFile(const std::string &path)
{
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
           && access(path.c_str(), X_OK) == 0;
}

std::string dirOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Debian installs the launcher script as /usr/bin/wine and the loaders beside the server in
// /usr/lib/wine; other builds keep wine64 beside wine.
std::string libDir(const std::string &launcher)
{
    const std::string bin = dirOf(launcher);
    for (const std::string &dir : {bin + "/../lib/wine", bin})
        if (isExecutableFile(dir + "/wine64") || isExecutableFile(dir + "/wineserver"))
            return dir;
    return bin;
}

// The loader for 64-bit programs and Wine's own tools: the 64-bit loader itself when it is
// there, since the launcher prefers a 32-bit loader even where the kernel cannot run one.
std::string loader64(const std::string &launcher)
{
    const std::string own = libDir(launcher) + "/wine64";
    return isExecutableFile(own) ? own : launcher;
}

std::string loader32(const std::string &launcher)
{
    const std::string own = libDir(launcher) + "/wine";
    return own != launcher && isExecutableFile(own) ? own : launcher;
}

std::string serverProgram(const std::string &launcher)
{
    for (const std::string &candidate :
         {libDir(launcher) + "/wineserver", dirOf(launcher) + "/wineserver"})
        if (isExecutableFile(candidate))
            return candidate;
    return Process::findInPath("wineserver");
}

// The PE machine field: 0x8664 for x86-64, 0x14c for i386; 0 when unreadable.
unsigned peMachine(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char head[64] = {};
    unsigned machine = 0;
    if (pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head)) {
        const uint32_t offset = head[0x3C] | (head[0x3D] << 8) | (head[0x3E] << 16)
                                | (static_cast<uint32_t>(head[0x3F]) << 24);
        unsigned char pe[6] = {};
        if (pread(fd, pe, sizeof pe, offset) == static_cast<ssize_t>(sizeof pe)
            && std::memcmp(pe, "PE\0\0", 4) == 0)
            machine = pe[4] | (pe[5] << 8);
    }
    close(fd);
    return machine;
}

// A program run for the prefix, waited for, whose words go into the log under `name`.
Process::Spawn logged(const std::string &program, std::vector<std::string> argv,
                      std::vector<std::string> environment, const std::string &name)
{
    Process::Spawn spec;
    spec.program = program;
    spec.argv = std::move(argv);
    spec.environment = std::move(environment);
    spec.logOutputAs = name;
    return spec;
}

// Wine's server with one option.
Process::Spawn serverRun(const std::string &server, const char *option)
{
    return logged(server, {server, option}, Wine::environment(), "wineserver");
}

std::string fail(const std::string &text)
{
    Process::setLastError(text);
    SPDLOG_ERROR("{}", text);
    return text;
}

std::string localeDir()
{
    return Wine::prefix() + "-locale";
}

bool systemHasLocale(const char *name)
{
    locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (!l)
        return false;
    freelocale(l);
    return true;
}

bool ownLocaleExists()
{
    struct stat st{};
    return stat((localeDir() + "/" + kLocale + "/LC_CTYPE").c_str(), &st) == 0;
}

// Compiles the locale into the folder beside the prefix when the system lacks it (glibc finds
// it there through LOCPATH). Needs only localedef and the locale sources of Debian's "locales".
void prepareLocale()
{
    if (systemHasLocale(kLocale) || ownLocaleExists())
        return;
    const std::string dir = localeDir();
    const std::string building = dir + "/.building";
    removeEntry(building, {});
    ::mkdir(dir.c_str(), 0755);
    ::mkdir(building.c_str(), 0755);
    const std::string localedef = Process::findInPath("localedef");
    if (localedef.empty()) {
        SPDLOG_WARN("wine: localedef missing, windows programs run with code page 1252");
        return;
    }
    Process p;
    // localedef exits non-zero for mere warnings: what counts is the compiled locale.
    if (runChild(logged(localedef, {localedef, "-i", "zh_CN", "-f", "UTF-8", building + "/" + kLocale}, {},
                        "localedef"),
                 120000, p)
        == ChildEnd::Stopped) {
        removeEntry(building, {});
        return;
    }
    struct stat st{};
    if (stat((building + "/" + kLocale + "/LC_CTYPE").c_str(), &st) != 0
        || std::rename((building + "/" + kLocale).c_str(), (dir + "/" + kLocale).c_str()) != 0) {
        SPDLOG_WARN("wine: cannot build the locale {}, windows programs run with code page 1252",
                    kLocale);
    }
    removeEntry(building, {});
}

// The process's environment without the named variables.
std::vector<std::string> environmentWithout(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    for (char **e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string &n : names)
            drop = drop || n == name;
        if (!drop)
            out.push_back(entry);
    }
    return out;
}

Process startIn(const std::string &exe, const std::vector<std::string> &args,
                const std::string &workDir, bool detached, int stdinFd = -1, int stdoutFd = -1)
{
    const std::string wine = Wine::launcher();
    if (wine.empty()) {
        fail("cannot start " + exe + ": it is a windows program and wine is not installed");
        return {};
    }
    if (!Wine::ensurePrefix())
        return {};
    const bool is32 = peMachine(exe) == 0x14c;
    const std::string loader = is32 ? loader32(wine) : loader64(wine);
    std::vector<std::string> argv{loader, exe};
    argv.insert(argv.end(), args.begin(), args.end());
    SPDLOG_DEBUG("wine start {} in {}", exe, workDir);
    Process p =
        Process::spawn({loader, argv, workDir, Wine::environment(), detached, stdinFd, stdoutFd});
    const std::string error = Process::lastError();
    if (!error.empty()) {
        if (is32 && error.find(std::strerror(ENOEXEC)) != std::string::npos)
            fail("cannot start " + exe + ": this machine cannot run 32-bit windows programs");
        else
            fail("cannot start " + exe + " under wine. " + error);
    }
    return p;
}

} // namespace

std::string Wine::launcher()
{
    Settings &s = settings();
    std::lock_guard lock(s.mutex);
    if (s.launcherSet)
        return isExecutableFile(s.launcher) ? s.launcher : std::string();
    if (isExecutableFile("/usr/bin/wine"))
        return "/usr/bin/wine";
    return Process::findInPath("wine");
}

void Wine::setLauncher(const std::string &path)
{
    Settings &s = settings();
    std::lock_guard lock(s.mutex);
    s.launcher = path;
    s.launcherSet = !path.empty();
}

bool Wine::installed()
{
    return !launcher().empty();
}

std::string Wine::prefix()
{
    Settings &s = settings();
    {
        std::lock_guard lock(s.mutex);
        if (!s.prefix.empty())
            return s.prefix;
    }
    if (const char *env = std::getenv("TENRIK_WINE_PREFIX"); env && env[0] == '/')
        return env;
    const std::string data = SystemInfo::userDataDir();
    return (data.empty() ? std::string(".") : data) + "/Tenrik/wine";
}

void Wine::setPrefix(const std::string &path)
{
    Settings &s = settings();
    std::lock_guard lock(s.mutex);
    s.prefix = path;
}

bool Wine::prefixExists()
{
    struct stat st{};
    return stat((prefix() + "/system.reg").c_str(), &st) == 0;
}

bool Wine::prefixReady()
{
    struct stat st{};
    if (!prefixExists() || stat((prefix() + "/" + kReadyMark).c_str(), &st) != 0)
        return false;
    if (systemHasLocale(kLocale) || ownLocaleExists())
        return true;
    PrefixWork &w = prefixWork();
    std::lock_guard lock(w.mutex);
    return w.localeTried;
}

bool Wine::ensurePrefix()
{
    if (installed() && prefixReady())
        return true;
    // Failing at once: nothing to wait for.
    if (!installed() || prefixWorkStopped())
        return preparePrefix();
    std::function<void(bool)> observer;
    {
        PrefixWork &w = prefixWork();
        std::lock_guard lock(w.mutex);
        observer = w.observer;
    }
    if (observer)
        observer(true);
    const bool ready = preparePrefix();
    if (observer)
        observer(false);
    return ready;
}

bool Wine::preparePrefix()
{
    std::lock_guard lock(prefixMutex());
    const std::string dir = prefix();
    const auto stopped = [&dir] {
        Process::setLastError("cannot prepare the wine prefix " + dir + ": the program is quitting");
        SPDLOG_INFO("wine: the making of the prefix {} stopped", dir);
        return false;
    };
    const std::string wine = launcher();
    if (wine.empty()) {
        fail("cannot prepare the wine prefix: wine is not installed");
        return false;
    }
    // Stopping ends the making only: a ready prefix still serves (a game ended by the quit
    // copies its settings back through Wine).
    if (prefixReady()) {
        Process::setLastError({});
        return true;
    }
    if (prefixWorkStopped())
        return stopped();
    // Parents first; wine creates the prefix folder itself.
    for (size_t pos = 1; pos < dir.size(); ++pos)
        if (dir[pos] == '/')
            ::mkdir(dir.substr(0, pos).c_str(), 0755);
    prepareLocale();
    {
        PrefixWork &w = prefixWork();
        std::lock_guard workLock(w.mutex);
        w.localeTried = true;
    }
    if (prefixWorkStopped())
        return stopped();
    if (prefixReady()) {
        Process::setLastError({});
        return true;
    }

    PrefixWork &work = prefixWork();
    struct WineStarted
    {
        PrefixWork &w;
        explicit WineStarted(PrefixWork &work) : w(work)
        {
            std::lock_guard workLock(w.mutex);
            w.wineStarted = true;
        }
        ~WineStarted() { ended(); }
        void ended()
        {
            std::lock_guard workLock(w.mutex);
            w.wineStarted = false;
        }
    } running(work);

    const std::string server = serverProgram(wine);
    Process p;
    // A prefix folder without the mark is what a making cut short left: registry files may be
    // there, Windows programs of that attempt may still run in it. Once they have ended,
    // wineboot completes it. Wine writes its update stamp before it sets up the prefix and
    // skips the set-up while the stamp matches: without the stamp every step is done again,
    // keeping what is there.
    const std::string making = dir + kMakingMark;
    if (entryExists(dir)) {
        if (!server.empty()
            && runChild(serverRun(server, "-w"), 120000, p) == ChildEnd::Stopped)
            return stopped();
        // One this layer began holds nothing of anyone's yet: it is made anew, since wineboot
        // run again over a making cut short early may leave the devices it had registered
        // without their drivers (the game pads' bus among them).
        if (entryExists(making) && removeEntry(dir, {}) == RemoveResult::Removed) {
            SPDLOG_WARN("wine: the making of the prefix {} was cut short, making it anew", dir);
        } else {
            SPDLOG_WARN("wine: the prefix {} was left unfinished, completing it", dir);
            removeEntry(dir + "/.update-timestamp", {});
        }
    } else {
        SPDLOG_INFO("wine: creating the prefix {}", dir);
    }
    if (!entryExists(making) && !writeWholeFile(making, "begun by tenrik\n"))
        SPDLOG_WARN("wine: cannot mark the making of the prefix {}", dir);
    const std::string loader = loader64(wine);
    std::vector<std::string> env;
    // No display: wineboot's progress box would only puzzle whoever sees it. Mono and Gecko
    // would ask, in a dialog nobody answers, to be downloaded.
    for (std::string &entry : environment())
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
            env.push_back(std::move(entry));
    env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    switch (runChild(logged(loader, {loader, "wineboot.exe", "--init"}, env, "wine wineboot.exe"), 600000,
                     p)) {
    case ChildEnd::Stopped:
        return stopped();
    case ChildEnd::NotStarted:
        fail("cannot create the wine prefix " + dir + ". " + Process::lastError());
        return false;
    case ChildEnd::TimedOut:
        fail("cannot create the wine prefix " + dir + ": wineboot did not finish");
        return false;
    case ChildEnd::Ended:
        break;
    }
    const uint32_t code = p.exitCode().value_or(0);
    // The registry files appear when the wineserver has saved them.
    Process waiter;
    const ChildEnd served = server.empty()
        ? ChildEnd::NotStarted
        : runChild(serverRun(server, "-w"), 120000, waiter);
    if (served == ChildEnd::Stopped)
        return stopped();
    // The wineserver has ended: nothing of this making runs any more, and a quit that comes
    // before this thread has returned has nothing of Wine's to end.
    if (served == ChildEnd::Ended)
        running.ended();
    // A signal ending wineboot (128 and up) cut the making short, whatever it left.
    if (!prefixExists() || code >= 128) {
        fail("cannot create the wine prefix " + dir + ": wineboot failed with code " + std::to_string(code));
        return false;
    }
    if (code != 0)
        SPDLOG_WARN("wine: wineboot ended with code {}, the prefix {} is there", code, dir);
    if (!writeWholeFile(dir + "/" + kReadyMark, "made by tenrik\n")) {
        fail("cannot create the wine prefix " + dir + ": cannot write " + kReadyMark);
        return false;
    }
    removeEntry(making, {});
    SPDLOG_INFO("wine: the prefix {} is ready", dir);
    Process::setLastError({});
    return true;
}

void Wine::setPrefixWaitObserver(std::function<void(bool waiting)> observer)
{
    PrefixWork &w = prefixWork();
    std::lock_guard lock(w.mutex);
    w.observer = std::move(observer);
}

void Wine::stopPrefixWork()
{
    PrefixWork &w = prefixWork();
    bool wineStarted = false;
    {
        std::lock_guard lock(w.mutex);
        w.stopped = true;
        if (w.child.valid())
            w.child.terminate(1);
        wineStarted = w.wineStarted;
    }
    if (!wineStarted)
        return;
    // Wineboot's programs live in sessions of their own. The prefix's wineserver ends those it
    // knows, but one that was being started as it went waits for it forever: they are ended
    // here, first, so none can start another once the server is gone. Signals only, and the
    // dying ones are waited for a moment at most: the quit must not wait on Wine.
    const std::string dir = prefix();
    if (!ProcessList::endWinePrograms(dir, 2000))
        SPDLOG_WARN("wine: windows programs of the unfinished prefix {} still run", dir);
    const std::string server = serverProgram(launcher());
    if (!server.empty()) {
        Process::Spawn kill = serverRun(server, "-k");
        kill.detached = true;
        Process::spawn(kill);
    }
    if (server.empty() || !Process::lastError().empty())
        SPDLOG_WARN("wine: cannot end the programs of the unfinished prefix {}", prefix());
}

void Wine::allowPrefixWork()
{
    PrefixWork &w = prefixWork();
    std::lock_guard lock(w.mutex);
    w.stopped = false;
}

std::vector<std::string> Wine::environment()
{
    std::vector<std::string> env = environmentWithout({"WINEPREFIX", "LC_ALL", "LOCPATH"});
    env.push_back("WINEPREFIX=" + prefix());
    if (!std::getenv("WINEDEBUG"))
        env.push_back("WINEDEBUG=-all");
    if (systemHasLocale(kLocale)) {
        env.push_back(std::string("LC_ALL=") + kLocale);
    } else if (ownLocaleExists()) {
        env.push_back(std::string("LC_ALL=") + kLocale);
        env.push_back("LOCPATH=" + localeDir());
    } else {
        env.push_back(std::string("LC_ALL=") + kFallbackLocale);
    }
    return env;
}

std::wstring Wine::toWindowsPath(const std::string &unixPath)
{
    std::string path = unixPath;
    if (path.empty() || path.front() != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return {};
        path = std::string(cwd) + (path.empty() ? "" : "/" + path);
    }
    std::string drive = "Z:";
    const std::string driveC = prefix() + "/drive_c";
    if (path == driveC || path.rfind(driveC + "/", 0) == 0) {
        drive = "C:";
        path = path.substr(driveC.size());
    }
    if (path.empty())
        path = "/";
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return TextConversion::wide(drive + path);
}

std::string Wine::toUnixPath(const std::wstring &windowsPath)
{
    std::string path = TextConversion::utf8(windowsPath);
    for (char &c : path)
        if (c == '\\')
            c = '/';
    if (!path.empty() && path.front() == '/')
        return path;
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
        return {};
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    if (!rest.empty() && rest.front() != '/')
        rest = "/" + rest;
    if (letter == 'c')
        return prefix() + "/drive_c" + rest;
    if (letter == 'z')
        return rest.empty() ? std::string("/") : rest;
    const std::string devices = prefix() + "/dosdevices";
    char target[4096];
    const ssize_t n =
        readlink((devices + "/" + std::string(1, letter) + ":").c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    std::string root(target, static_cast<size_t>(n));
    if (root.front() != '/')
        root = devices + "/" + root;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root == "/" ? (rest.empty() ? std::string("/") : rest) : root + rest;
}

std::wstring Wine::joinCommandLine(const std::vector<std::wstring> &args)
{
    std::wstring line;
    for (const std::wstring &arg : args) {
        if (!line.empty())
            line.push_back(L' ');
        const bool quote = arg.empty() || arg.find_first_of(L" \t") != std::wstring::npos;
        if (quote)
            line.push_back(L'"');
        size_t backslashes = 0;
        for (wchar_t c : arg) {
            if (c == L'\\') {
                ++backslashes;
            } else {
                // Backslashes before a quote are doubled, and the quote escaped.
                if (c == L'"')
                    line.append(backslashes + 1, L'\\');
                backslashes = 0;
            }
            line.push_back(c);
        }
        if (quote) {
            line.append(backslashes, L'\\');
            line.push_back(L'"');
        }
    }
    return line;
}

Process Wine::start(const std::string &exe, const std::vector<std::string> &args,
                    const std::string &workDir)
{
    return startIn(exe, args, workDir, false);
}

Process Wine::start(const std::string &exe, const std::vector<std::string> &args,
                    const std::string &workDir, int stdinFd, int stdoutFd)
{
    return startIn(exe, args, workDir, false, stdinFd, stdoutFd);
}

Process Wine::start(const std::wstring &exe, const std::wstring &parameters,
                    const std::wstring &workDir)
{
    std::vector<std::string> args;
    for (const std::wstring &a : CommandLine::split(parameters))
        args.push_back(TextConversion::utf8(a));
    return start(TextConversion::utf8(exe), args, TextConversion::utf8(workDir));
}

bool Wine::startDetached(const std::string &exe, const std::vector<std::string> &args,
                         const std::string &workDir)
{
    startIn(exe, args, workDir, true);
    return Process::lastError().empty();
}

std::optional<int> Wine::runTool(const std::vector<std::string> &args, int timeoutMs)
{
    const std::string wine = launcher();
    if (wine.empty() || args.empty()) {
        fail("cannot run " + (args.empty() ? std::string("a wine tool") : args.front())
             + ": wine is not installed");
        return std::nullopt;
    }
    if (!ensurePrefix())
        return std::nullopt;
    const std::string loader = loader64(wine);
    std::vector<std::string> argv{loader};
    argv.insert(argv.end(), args.begin(), args.end());
    Process p = Process::spawn(logged(loader, argv, environment(), "wine " + args.front()));
    if (!p.valid()) {
        fail("cannot run " + args.front() + " under wine. " + Process::lastError());
        return std::nullopt;
    }
    if (p.wait(timeoutMs) != Process::WaitResult::Ended) {
        p.terminate(1);
        p.wait(10000);
        fail("wine " + args.front() + " did not finish in time");
        return std::nullopt;
    }
    return static_cast<int>(p.exitCode().value_or(1));
}

bool Wine::waitForServer(int timeoutMs)
{
    const std::string server = serverProgram(launcher());
    if (server.empty())
        return false;
    Process p = Process::spawn(serverRun(server, "-w"));
    if (!p.valid())
        return false;
    if (p.wait(timeoutMs) != Process::WaitResult::Ended) {
        p.terminate(1);
        p.wait(10000);
        SPDLOG_WARN("wine: the wineserver of {} did not end in time", prefix());
        return false;
    }
    return true;
}

bool Wine::killServer()
{
    const std::string server = serverProgram(launcher());
    if (server.empty())
        return false;
    Process p = Process::spawn(serverRun(server, "-k"));
    if (!p.valid() || p.wait(60000) != Process::WaitResult::Ended) {
        p.terminate(1);
        return false;
    }
    return waitForServer(60000);
}

} // namespace platform
