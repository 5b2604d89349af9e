#pragma once
// The running processes as /proc shows them, and the ending of every process of one program
// name. Names are the executable's file name, or the file name in argv[0] split at '/' and '\'
// (so a Windows program run through Wine is found by its .exe name). Any thread.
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
    // `name` does not match.
    static bool matches(const Entry &entry, const std::string &name);
    // Ends (SIGKILL through a pidfd) every process of this user whose program is called `name`,
    // never the calling process, nor one running under Wine in another prefix than
    // Wine::prefix(). True when at least one could be signalled. Does not wait for them.
    static bool killByName(const std::string &name);
};

} // namespace platform
