// The ctest fixture of the Wine tests (see cmake/TenrikWindows.cmake). <dir> is the folder of
// this ctest run under <base> (WineRunDir.h).
//   tenrik_wine_fixture setup <base>    a fresh <dir> with an Xvfb on a free display (its number
//                                       in <dir>/display, its process id in <dir>/xvfb.pid) and a
//                                       Wine prefix in <dir>/prefix made by the program's own
//                                       layer; the folders of ctest runs that ended are removed
//   tenrik_wine_fixture cleanup <base>  ends the prefix's wineserver and the Xvfb, removes <dir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Wine.h"
#include "WineRunDir.h"

extern char **environ;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tenrik_wine_fixture setup|cleanup <dir>\n");
    return 2;
}

void mkdirs(const std::string &dir)
{
    for (size_t pos = 1; pos <= dir.size(); ++pos)
        if (pos == dir.size() || dir[pos] == '/')
            ::mkdir(dir.substr(0, pos).c_str(), 0755);
}

// Starts Xvfb in a session of its own (it outlives this program) and returns its display
// number, which Xvfb writes to the pipe once it listens; -1 on failure.
int startXvfb(const std::string &dir, pid_t &pid)
{
    const std::string xvfb = platform::Process::findInPath("Xvfb");
    if (xvfb.empty()) {
        std::fprintf(stderr, "Xvfb is not installed\n");
        return -1;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end goes first: it may hold the number 3 that the write end is moved to.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const std::string log = dir + "/xvfb.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string a0 = xvfb, a1 = "-displayfd", a2 = "3", a3 = "-screen", a4 = "0", a5 = "1280x800x24",
                a6 = "-nolisten", a7 = "tcp";
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(),
                    a6.data(), a7.data(), nullptr};
    const int rc = posix_spawn(&pid, xvfb.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        std::fprintf(stderr, "cannot start Xvfb: %s\n", std::strerror(rc));
        return -1;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (text.find('\n') == std::string::npos) {
        std::fprintf(stderr, "Xvfb gave no display (see %s)\n", log.c_str());
        kill(pid, SIGKILL);
        return -1;
    }
    return std::atoi(text.c_str());
}

bool isXvfb(pid_t pid)
{
    std::string comm;
    if (!platform::readWholeFile("/proc/" + std::to_string(pid) + "/comm", comm))
        return false;
    return comm.rfind("Xvfb", 0) == 0;
}

void stopXvfb(const std::string &dir)
{
    std::string pidText;
    if (platform::readWholeFile(dir + "/xvfb.pid", pidText)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(pidText.c_str()));
        if (pid > 0 && isXvfb(pid))
            kill(pid, SIGTERM);
    }
}

// Ends what runs of the run's folder and removes it.
void removeRun(const std::string &dir)
{
    if (platform::entryExists(dir + "/prefix")) {
        platform::Wine::setPrefix(dir + "/prefix");
        platform::Wine::killServer();
    }
    stopXvfb(dir);
    platform::removeEntry(dir, [](const std::string &text) {
        std::fprintf(stderr, "%s\n", text.c_str());
    });
}

// The folders of ctest runs that no longer run (interrupted before their cleanup).
void removeEndedRuns(const std::string &base, const std::string &own)
{
    DIR *listing = opendir(base.c_str());
    if (!listing)
        return;
    std::vector<std::string> ended;
    while (const dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.rfind("run-", 0) != 0 || base + "/" + name == own)
            continue;
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str() + 4));
        if (pid > 0 && !tenrik::test::isCtest(pid))
            ended.push_back(base + "/" + name);
    }
    closedir(listing);
    for (const std::string &dir : ended)
        removeRun(dir);
}

int setup(const std::string &base)
{
    const std::string dir = tenrik::test::wineRunDir(base);
    // What an interrupted run left behind goes first.
    stopXvfb(dir);
    platform::removeEntry(dir, {});
    removeEndedRuns(base, dir);
    mkdirs(dir + "/home");
    pid_t xvfb = -1;
    const int display = startXvfb(dir, xvfb);
    if (display < 0)
        return 1;
    platform::writeWholeFile(dir + "/xvfb.pid", std::to_string(xvfb) + "\n");
    platform::writeWholeFile(dir + "/display", ":" + std::to_string(display) + "\n");

    // The prefix links its user folders to HOME's: keep them inside the test folder. No display
    // while it is made: wineboot's progress window has nobody to look at it.
    setenv("HOME", (dir + "/home").c_str(), 1);
    unsetenv("DISPLAY");
    platform::Wine::setPrefix(dir + "/prefix");
    const auto started = std::chrono::steady_clock::now();
    if (!platform::Wine::ensurePrefix()) {
        std::fprintf(stderr, "%s\n", platform::Process::lastError().c_str());
        return 1;
    }
    std::printf("prefix %s/prefix ready in %lld s, display :%d\n", dir.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()),
                display);
    return 0;
}

int cleanup(const std::string &base)
{
    removeRun(tenrik::test::wineRunDir(base));
    // The base goes with the last run.
    ::rmdir(base.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || argv[2][0] != '/')
        return usage();
    const std::string command = argv[1];
    if (command == "setup")
        return setup(argv[2]);
    if (command == "cleanup")
        return cleanup(argv[2]);
    return usage();
}
