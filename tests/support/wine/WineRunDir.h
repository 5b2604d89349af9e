#pragma once
// The folder of the Wine fixture for the ctest run a process belongs to: <base>/run-<id of the
// nearest ctest process above it>. The fixture's setup, the tests and its cleanup are children of
// one ctest, so they meet there; two runs of ctest in one build folder (a suite and a test run by
// hand beside it) never make again, end or remove each other's prefix and display. Processes
// outside ctest (a fixture made and a test run by hand) meet in <base>/run-manual. Any thread.
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace tenrik::test {

// Whether the process runs the program ctest.
inline bool isCtest(pid_t pid)
{
    char comm[64] = {};
    FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
    if (!file)
        return false;
    const bool read = std::fgets(comm, sizeof comm, file) != nullptr;
    std::fclose(file);
    return read && std::string(comm) == "ctest\n";
}

// The parent of the process; 0 when it cannot be read.
inline pid_t parentOf(pid_t pid)
{
    FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return 0;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read)
        return 0;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const std::string text = line;
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    char state = 0;
    int parent = 0;
    return std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// The nearest ctest process above this one (a few levels: a wrapper may stand between); 0 when
// there is none.
inline pid_t ctestAncestor()
{
    pid_t pid = getppid();
    for (int level = 0; level < 8 && pid > 1; ++level, pid = parentOf(pid))
        if (isCtest(pid))
            return pid;
    return 0;
}

inline std::string wineRunDir(const std::string &base)
{
    const pid_t run = ctestAncestor();
    return base + "/run-" + (run > 0 ? std::to_string(run) : std::string("manual"));
}

} // namespace tenrik::test
