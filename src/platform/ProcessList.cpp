#include "platform/ProcessList.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <poll.h>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include "platform/Pidfd.h"
#include "platform/TextConversion.h"
#include "platform/Wine.h"
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

std::string baseName(const std::string &path)
{
    const size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string readFile(const std::string &path)
{
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

bool sameName(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty())
        return false;
    return TextConversion::fromUtf8(a).compare(TextConversion::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

ProcessList::Entry readEntry(int pid)
{
    const std::string base = "/proc/" + std::to_string(pid);
    ProcessList::Entry entry;
    entry.pid = pid;
    char link[4096];
    const ssize_t n = readlink((base + "/exe").c_str(), link, sizeof link - 1);
    if (n > 0) {
        std::string target(link, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        if (target.size() > deleted.size()
            && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
            target.resize(target.size() - deleted.size());
        entry.exeName = baseName(target);
    }
    const std::string cmdline = readFile(base + "/cmdline");
    entry.argv0Name = baseName(cmdline.substr(0, cmdline.find('\0')));
    return entry;
}

// The environment of a process. A program in the middle of starting already shows its new
// executable while its environment still reads empty: give it a moment before taking the empty
// text for an answer.
std::string environmentOf(int pid)
{
    std::string text;
    for (int attempt = 0; attempt < 20; ++attempt) {
        text = readFile("/proc/" + std::to_string(pid) + "/environ");
        if (!text.empty() || !std::filesystem::exists("/proc/" + std::to_string(pid)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return text;
}

// The value of one variable of a NUL-separated environment; nullopt when it is not set.
std::optional<std::string> variable(const std::string &environment, const std::string &name)
{
    const std::string key = name + "=";
    for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = std::min(environment.find('\0', at), environment.size());
        if (environment.compare(at, key.size(), key) == 0)
            return environment.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    return std::nullopt;
}

// Wine's loader, under the names its packages give it (with and without the preloader).
bool isWineLoader(const std::string &exeName)
{
    return exeName == "wine" || exeName == "wine64" || exeName == "wine-preloader" || exeName == "wine64-preloader";
}

// Two folders are one when they are the same directory (however spelled: a final slash, a
// symbolic link); a folder that does not exist is nobody's prefix.
bool sameFolder(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty() || a.front() != '/' || b.front() != '/')
        return false;
    struct stat sa{}, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

std::vector<ProcessList::Entry> ProcessList::snapshot()
{
    std::vector<Entry> entries;
    DIR *dir = opendir("/proc");
    if (!dir)
        return entries;
    const int self = getpid();
    while (dirent *e = readdir(dir)) {
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end != '\0' || pid <= 0 || pid == self)
            continue;
        Entry entry = readEntry(static_cast<int>(pid));
        if (entry.exeName.empty() && entry.argv0Name.empty())
            continue; // kernel threads and processes already gone
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return entries;
}

bool ProcessList::matches(const Entry &entry, const std::string &name)
{
    // Wine's loader runs every Windows program: such a program is called by its own name.
    if (isWineLoader(entry.exeName))
        return sameName(entry.argv0Name, name);
    return sameName(entry.exeName, name) || sameName(entry.argv0Name, name);
}

bool ProcessList::isWineProgramIn(const Entry &entry, const std::string &environment, const std::string &prefix)
{
    if (!isWineLoader(entry.exeName) || environment.empty())
        return false;
    std::optional<std::string> own = variable(environment, "WINEPREFIX");
    if (!own || own->empty()) {
        // Wine's own default, which a program started without a prefix runs in.
        const std::optional<std::string> home = variable(environment, "HOME");
        if (!home || home->empty())
            return false;
        own = *home + "/.wine";
    }
    return sameFolder(*own, prefix);
}

namespace {

// Ends (SIGKILL through a pidfd) every Windows program of this user in `prefix` that `wanted`
// accepts; answers their pidfds (the caller closes them), so that it can wait for their end.
std::vector<int> killWinePrograms(const std::string &prefix, const std::function<bool(const ProcessList::Entry &)> &wanted)
{
    std::vector<int> killed;
    for (const ProcessList::Entry &entry : ProcessList::snapshot()) {
        if (entry.pid == getpid() || !isWineLoader(entry.exeName) || !wanted(entry))
            continue;
        // Only the user's own processes, as a user without special rights could end on Windows;
        // a program run as root must not end another user's copy.
        struct stat st{};
        if (stat(("/proc/" + std::to_string(entry.pid)).c_str(), &st) != 0 || st.st_uid != getuid())
            continue;
        const int fd = pidfd::open(entry.pid);
        if (fd < 0)
            continue; // gone already
        // Read through the pidfd's process: the id may have been reused since the snapshot.
        const ProcessList::Entry now = readEntry(entry.pid);
        if (wanted(now) && ProcessList::isWineProgramIn(now, environmentOf(entry.pid), prefix)
            && pidfd::sendSignal(fd, SIGKILL) == 0)
            killed.push_back(fd);
        else
            close(fd);
    }
    return killed;
}

} // namespace

bool ProcessList::killWineProgramsByName(const std::string &name)
{
    // Only Windows programs in our own prefix are ours to end: a native program of the same
    // name, or a Windows program of another Wine installation (the player's own Wine, another
    // copy of this program with its own folder), is not.
    const std::vector<int> killed =
        killWinePrograms(Wine::prefix(), [&name](const Entry &entry) { return matches(entry, name); });
    for (const int fd : killed)
        close(fd);
    return !killed.empty();
}

bool ProcessList::endWinePrograms(const std::string &prefix, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto any = [](const Entry &) { return true; };
    do {
        const std::vector<int> killed = killWinePrograms(prefix, any);
        if (killed.empty())
            return true;
        // Wait for their end before looking again: a dying one still shows, and one may have
        // started another just before the signal came.
        for (const int fd : killed) {
            pollfd p{fd, POLLIN, 0};
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
                if (left <= 0 || poll(&p, 1, static_cast<int>(left)) >= 0 || errno != EINTR)
                    break;
            }
            close(fd);
        }
    } while (Clock::now() < end);
    // Time is up: whatever still runs is reported.
    for (const Entry &entry : snapshot())
        if (isWineLoader(entry.exeName) && isWineProgramIn(entry, environmentOf(entry.pid), prefix))
            return false;
    return true;
}

} // namespace platform
