/*
 * Maps a task status code to its log name by indexing a table kept in the same order as the enum.
 */
#include "download/TaskStatus.h"

const char *taskStatusName(int32_t status)
{
    static const char *const names[] = {"IDLE",     "READY",  "READY_OK", "DOWNLOADING", "PAUSE",
                                        "UNZIPING", "FAILED", "FINISHED", "INSTALLING",  "REMOVED"};
    if (status < 0 || status > 9)
        return "";
    return names[status];
}
