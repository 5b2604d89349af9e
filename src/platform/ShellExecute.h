#pragma once
// Our stand-in for ShellExecuteExW with SEE_MASK_NOCLOSEPROCESS: the caller fills a record with
// what to start and where, the call leaves the started process in it. Shaped like the original
// so the launchers read like the Windows code; the texts are owned strings instead of pointers.
// A Windows program is started through Wine (Process::start). Any thread.
#include <string>

#include "platform/Process.h"

namespace platform {

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

struct SHELLEXECUTEINFOW
{
    std::wstring lpVerb;       // unused: every start is "open"
    std::wstring lpFile;       // the program, relative to lpDirectory or absolute
    std::wstring lpParameters; // one command line, split by the Windows rules
    std::wstring lpDirectory;  // working folder
    int nShow = SW_SHOW;
    Process hProcess;          // the started process; empty until a start succeeded
};

// Starts the program of the record; true when it runs (then hProcess holds it).
bool ShellExecuteExW(SHELLEXECUTEINFOW *info);

} // namespace platform
