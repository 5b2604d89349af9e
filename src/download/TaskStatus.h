#pragma once
// Status codes of a download task and the kinds of its items, with their names for the log.
// Pure, any thread.
#include <cstdint>

enum TaskStatus : int32_t
{
    IDLE = 0,
    READY = 1,
    READY_OK = 2,
    DOWNLOADING = 3,
    PAUSE = 4,
    UNZIPING = 5,
    FAILED = 6,
    FINISHED = 7,
    INSTALLING = 8,
    REMOVED = 9,
};

// The name of a status; "" outside 0 to 9.
const char *taskStatusName(int32_t status);

enum TaskItemType : int32_t
{
    ITEM_GAME = 1,
    ITEM_EMULATOR = 2,
    ITEM_INSTALLER = 3,
    ITEM_MODULE = 4,
};
