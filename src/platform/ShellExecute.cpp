/*
 * Starts the record's program with Process::start and reports success by whether the returned
 * handle is valid.
 */
#include "platform/ShellExecute.h"

namespace platform {

bool ShellExecuteExW(SHELLEXECUTEINFOW *info)
{
    if (!info)
        return false;
    info->hProcess = Process::start(info->lpFile, info->lpParameters, info->lpDirectory);
    return info->hProcess.valid();
}

} // namespace platform
