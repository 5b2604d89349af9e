#pragma once
// The in-memory records of the download queue: a task (one entry the user sees), its items
// (each one thing to fetch, unpack and record or install) and each item's URLs with their byte
// counters. Plain structs held by shared pointers; once a task is queued, every field of it, of
// its items and of their URL records is read and written under DownloadMgr's queue lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Emulator.h"

// One URL of an item: a mirror of a single file, or one volume of a multi-volume archive.
struct tagDownloadTaskItemUrl
{
    std::wstring url;
    int64_t totalSize = 0;  // bytes of the whole file (Content-Length of a HEAD request)
    int64_t received = 0;   // bytes of the current response (the cached part not included)
    int64_t cachedSize = 0; // bytes in the companion file when the request started
};

struct tagDownloadTaskItem
{
    int32_t id = 0;          // game id; emu_type + 1000 for an emulator; module id + 10000
    bool multiFile = false;  // every URL is one volume, saved under the URL's own file name
    std::vector<tagDownloadTaskItemUrl> urls;
    std::wstring saveDir;    // receives the file(s) and the unpacked content
    bool finished = false;   // done; a later run of the task skips it
    std::wstring fileName;   // file name of a single-file download
    bool unzip = false;      // unpack into saveDir, then delete the download
    std::string md5;         // expected MD5 of saveDir/fileName (32 lower-case hex digits), or empty
    int32_t itemType = 0;    // TaskItemType
    int32_t targetId = 0;    // id of the game, emulator row or module the item installs
    // An emulator item's library row as it was made from it: written again at the item's end
    // when the library has lost the row meanwhile, since the package is in its folder then.
    std::optional<db::Emulator> emulator;

    // Sum of totalSize over the URLs.
    int64_t totalSize() const;
};

struct DownloadTask
{
    int64_t id = 0;
    std::wstring name;
    std::wstring title;       // shown while the task runs
    int32_t status = 0;       // TaskStatus
    std::wstring icon;        // image URL or resource path
    std::vector<std::shared_ptr<tagDownloadTaskItem>> items; // in processing order; the first is the subject
    std::wstring reason;      // failure text shown to the user
    int64_t lastProgressSec = 0;
    int64_t startSec = 0;
    std::wstring currentFile; // target path of the file being fetched
};

using DownloadTaskPtr = std::shared_ptr<DownloadTask>;
using DownloadTaskItemPtr = std::shared_ptr<tagDownloadTaskItem>;
