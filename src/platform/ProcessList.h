#pragma once
// The running processes as /proc shows them, and the ending of the Windows programs of one name
// that run in the program's own Wine prefix. Names are the executable's file name, or the file
// name in argv[0] split at '/' and '\' (so a Windows program run through Wine is found by its
// .exe name). Any thread.
#include <string>
#include <vector>

namespace platform {

class ProcessList
{
public:
    ProcessList() = delete;

    struct Entry
    {
        int pid = 0;
        std::string exeName;  // file name of /proc/<pid>/exe; empty when it cannot be read
        std::string argv0Name; // file name of argv[0]; empty when there is none
    };

    // Every process but the caller's own.
    static std::vector<Entry> snapshot();
    // Whether the entry's program is called `name`, ignoring case; a name that only contains
    // `name` does not match. A Windows program under Wine is called by its own name (argv[0]),
    // not by Wine's loader.
    static bool matches(const Entry &entry, const std::string &name);
    // Whether the entry is a Windows program under Wine (its executable is Wine's loader) that
    // runs in `prefix`: the folder its environment (`environment`, the NUL-separated text of
    // /proc/<pid>/environ) names in WINEPREFIX, or Wine's default $HOME/.wine without one, is
    // the same folder as `prefix`. An unreadable (empty) environment is no answer: false.
    static bool isWineProgramIn(const Entry &entry, const std::string &environment, const std::string &prefix);
    // Ends (SIGKILL through a pidfd) every Windows program of this user called `name` that runs
    // under Wine in Wine::prefix(). Anything else of that name - a native program, a Windows
    // program of another prefix or of Wine's default one - is left alone. True when at least
    // one could be signalled. Does not wait for them.
    static bool killWineProgramsByName(const std::string &name);
    // Ends (SIGKILL) every Windows program of this user that runs under Wine in `prefix`, and
    // those they started meanwhile, waiting for their end up to `timeoutMs`. The programs'
    // wineserver is not one of them. True when none is left.
    static bool endWinePrograms(const std::string &prefix, int timeoutMs);
};

} // namespace platform
