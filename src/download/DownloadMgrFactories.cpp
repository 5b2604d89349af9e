// The task model: snapshots, and the factories that build tasks and items from library rows,
// module records, download-source replies and stored download records.
#include "download/DownloadMgr.h"

#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/ModuleUtil.h"
#include "download/PlainFileName.h"
#include "download/TaskStatus.h"
#include "emulator/EmulatorUtil.h"
#include "emulator/GameUtil.h"
#include "records/DownloadUrl.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <mutex>
#include <random>
#include <set>

namespace {

// Platforms whose downloads are archives to unpack: PS, PSP, DC, PC, WII, PS2.
bool unpacksGame(int32_t emuType)
{
    static const std::set<int32_t> types{119, 129, 133, 138, 140, 142};
    // A set holds each type once, so count answers 0 or 1.
    return types.count(emuType) > 0;
}

// The volume count of a reply; 0 (a single file) when the text is no decimal number.
int64_t volumeCount(const std::string &text)
{
    int64_t value = 0;
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a decimal number: "12" gives 12, "12a" gives 0 because parsing stops
    // before the end, "" gives 0.
    if (text.empty() || error != std::errc() || at != end)
        return 0;
    return value;
}

void shuffle(std::vector<tagDownloadTaskItemUrl> &urls)
{
    // One engine is shared by all calls, seeded once from random_device; the mutex keeps two
    // shuffles from using it at once.
    static std::mutex mutex;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    std::shuffle(urls.begin(), urls.end(), engine);
}

tagDownloadTaskItemUrl urlRecord(const std::string &url)
{
    tagDownloadTaskItemUrl record;
    record.url = StrUtil::utf8ToWide(url);
    return record;
}

} // namespace

DownloadInfo DownloadMgr::makeDownloadInfo(const DownloadTaskPtr &task)
{
    DownloadInfo info;
    if (!task)
        return info;
    // The lock is taken only when an instance exists; without one, the fields are read unguarded.
    std::unique_lock<std::recursive_mutex> lock;
    if (DownloadMgr *mgr = instance())
        lock = std::unique_lock(mgr->mutex);
    info.taskId = task->id;
    info.icon = task->icon;
    info.title = task->title.empty() ? task->name : task->title;
    info.name = task->name;
    info.status = task->status;
    info.reason = task->reason;
    info.startSec = task->startSec;
    info.currentFile = task->currentFile;
    for (const DownloadTaskItemPtr &item : task->items) {
        for (const tagDownloadTaskItemUrl &url : item->urls) {
            // Totals are summed over every URL of every item: two items with URLs of 100 and 50
            // bytes give totalSize 150.
            info.totalSize += url.totalSize;
            info.received += url.received;
            info.cachedSize += url.cachedSize;
        }
    }
    if (!task->items.empty()) {
        info.itemType = task->items.front()->itemType;
        info.targetId = task->items.front()->targetId;
    }
    return info;
}

DownloadTaskItemPtr DownloadMgr::createGameItem(const db::Game &game)
{
    TK_ASSERT_GUI_THREAD();
    auto item = std::make_shared<tagDownloadTaskItem>();
    // A game item's id and its targetId are both the game's id.
    item->id = static_cast<int32_t>(game.id);
    item->targetId = static_cast<int32_t>(game.id);
    item->itemType = ITEM_GAME;
    item->saveDir = StrUtil::utf8ToWide(game.save_menu);
    item->fileName = plainFileName(GameUtil::getDownloadFileName(game));
    item->unzip = unpacksGame(game.emu_type);
    return item;
}

DownloadTaskItemPtr DownloadMgr::createEmulatorItem(const db::Emulator &emulator)
{
    TK_ASSERT_GUI_THREAD();
    // Example: emu_type 7 and row id 42 give item id 1007 and targetId 42. Another emulator of
    // platform 7 shares id 1007 but not targetId, so it gets its own item.
    const int32_t id = static_cast<int32_t>(emulator.emu_type + 1000);
    const auto targetId = static_cast<int32_t>(emulator.id);
    // A queued item is answered as the same object, so two tasks that need one emulator share it.
    if (DownloadTaskItemPtr queued = findItem(id, targetId))
        return queued;
    auto item = std::make_shared<tagDownloadTaskItem>();
    item->id = id;
    item->itemType = ITEM_EMULATOR;
    item->targetId = targetId;
    item->emulator = emulator;
    item->urls.push_back(urlRecord(emulator.download_url));
    // If getEmulatorDir throws, saveDir stays empty and the item is still returned.
    try {
        item->saveDir = EmulatorUtil::getEmulatorDir(static_cast<int>(emulator.emu_type), emulator.name);
    } catch (const std::exception &e) {
        // A platform without a folder: the worker cannot save the file and fails the task.
        SPDLOG_ERROR("emulator {} has no folder. {}", emulator.name, e.what());
    }
    item->fileName = plainFileName(StrUtil::utf8ToWide(emulator.name + ".zip"));
    item->unzip = true;
    return item;
}

DownloadTaskItemPtr DownloadMgr::createModuleItem(const apifox::ModuleItem &module)
{
    TK_ASSERT_GUI_THREAD();
    // Example: module id 5 gives item id 10005. No targetId is passed, so any queued item with
    // that id is reused.
    const int32_t id = static_cast<int32_t>(module.id + 10000);
    if (DownloadTaskItemPtr queued = findItem(id))
        return queued;
    auto item = std::make_shared<tagDownloadTaskItem>();
    item->id = id;
    item->itemType = ITEM_MODULE;
    item->targetId = static_cast<int32_t>(module.id);
    item->urls.push_back(urlRecord(module.url));
    item->fileName = plainFileName(StrUtil::utf8ToWide(module.url));
    const std::size_t dot = item->fileName.rfind(L'.');
    // Only a lowercase "zip" after the last dot unpacks: "pack.zip" does, while "pack.ZIP" and a
    // name without a dot do not.
    item->unzip = dot != std::wstring::npos && item->fileName.substr(dot + 1) == L"zip";
    item->saveDir = TkUtil::tmpDir;
    return item;
}

DownloadTaskPtr DownloadMgr::createEmulatorTask(const db::Emulator &emulator)
{
    TK_ASSERT_GUI_THREAD();
    auto task = std::make_shared<DownloadTask>();
    // takeNextTaskId may read the library to seed the id before answering.
    task->id = takeNextTaskId();
    task->name = StrUtil::utf8ToWide(emulator.name);
    task->items.push_back(createEmulatorItem(emulator));
    return task;
}

bool DownloadMgr::setItemUrls(const DownloadTaskItemPtr &item, const apifox::DownloadUrl &reply)
{
    TK_ASSERT_GUI_THREAD();
    if (!item)
        return false;
    std::vector<tagDownloadTaskItemUrl> urls;
    const bool multiFile = volumeCount(reply.volume) != 0;
    bool unzipOff = false;
    if (multiFile) {
        // volumeurl is comma-separated "url|x" pieces; only a piece with exactly two parts is
        // kept, and only its URL. Example: "a|1,b|2,c" yields a and b.
        for (const std::string &piece : StrUtil::split(reply.volumeurl.value_or(std::string()), ",")) {
            const std::vector<std::string> parts = StrUtil::split(piece, "|");
            if (parts.size() == 2)
                urls.push_back(urlRecord(parts[0]));
        }
    } else {
        for (const std::string &url : reply.filelist.value_or(std::vector<std::string>()))
            urls.push_back(urlRecord(url));
        if (reply.fileurl)
            urls.push_back(urlRecord(*reply.fileurl));
        // filelist2 and fileurl2 are used only when the first lists give nothing, and then the
        // item is not unpacked.
        if (urls.empty()) {
            for (const std::string &url : reply.filelist2)
                urls.push_back(urlRecord(url));
            urls.push_back(urlRecord(reply.fileurl2));
            unzipOff = true;
        }
    }
    std::vector<tagDownloadTaskItemUrl> unique;
    std::set<std::wstring> seen;
    // The first occurrence of each URL is kept in order and empty URLs are dropped, before the
    // shuffle.
    for (tagDownloadTaskItemUrl &url : urls)
        if (!url.url.empty() && seen.insert(url.url).second)
            unique.push_back(std::move(url));
    shuffle(unique);

    // The lock guards only the item's fields, since the item may already be queued and read by the
    // worker.
    std::unique_lock<std::recursive_mutex> lock;
    if (DownloadMgr *mgr = instance())
        lock = std::unique_lock(mgr->mutex);
    item->multiFile = multiFile;
    item->md5 = reply.filemd5.value_or(std::string());
    // unzipOff only clears unzip; a reply never turns unpacking on.
    if (unzipOff)
        item->unzip = false;
    item->urls = std::move(unique);
    return !item->urls.empty();
}

db::Result DownloadMgr::addMissingDependencies(const DownloadTaskPtr &task)
{
    TK_ASSERT_GUI_THREAD();
    // One item per thing in a task, even when two entries name the same module.
    auto append = [&task](const DownloadTaskItemPtr &item) {
        // An item counts as held when it is the same object or has the same id.
        for (const DownloadTaskItemPtr &held : task->items)
            if (held == item || held->id == item->id)
                return;
        task->items.push_back(item);
    };
    db::Result answer = db::Result::ofDone();
    // A work list: a game yields its emulator, and an emulator yields its modules, so a game task
    // gets both levels in one pass.
    std::deque<DownloadTaskItemPtr> work(task->items.begin(), task->items.end());
    while (!work.empty()) {
        const DownloadTaskItemPtr item = work.front();
        work.pop_front();
        if (item->itemType == ITEM_GAME) {
            db::Game game;
            const db::Result gameRead = DbUtil::getById(item->targetId, game);
            // A failed read is recorded and the loop goes on; the last failure seen is the answer.
            if (gameRead.failed())
                answer = gameRead;
            if (!gameRead.found() || game.emu_type == 138)
                continue; // PC games need no emulator
            db::Emulator emulator;
            const db::Result emulatorRead = DbUtil::getEmulatorByType(game.emu_type, emulator);
            if (emulatorRead.failed())
                answer = emulatorRead;
            // A row with id 0 is treated as no emulator.
            if (!emulatorRead.found() || emulator.id == 0)
                continue;
            const DownloadTaskItemPtr emulatorItem = createEmulatorItem(emulator);
            // The emulator item is always put on the work list, so an installed emulator's missing
            // modules are still appended.
            work.push_back(emulatorItem);
            // An installed emulator is not fetched, but its modules are still looked at.
            if (!emulator.installed)
                append(emulatorItem);
        } else if (item->itemType == ITEM_EMULATOR) {
            // The modules of this emulator's own row, not of another of its platform.
            db::Emulator emulator;
            const db::Result emulatorRead = DbUtil::getById(item->targetId, emulator);
            if (emulatorRead.failed())
                answer = emulatorRead;
            if (!emulatorRead.found())
                continue;
            std::vector<apifox::ModuleItem> missing;
            ModuleUtil::getMissingDependencies(emulator, missing);
            for (const apifox::ModuleItem &module : missing)
                append(createModuleItem(module));
        }
    }
    return answer;
}

DownloadTaskPtr DownloadMgr::createTaskFromDb(const db::DownloadTask &record, db::Result &read)
{
    TK_ASSERT_GUI_THREAD();
    // The answer is reset first, so a record of another item type answers done.
    read = db::Result::ofDone();
    auto task = std::make_shared<DownloadTask>();
    task->id = record.id;
    task->name = record.name;
    task->status = record.status;
    task->icon = record.ico;
    // An emulator item may be the queued object another task holds: written under the lock.
    std::unique_lock<std::recursive_mutex> lock;
    if (DownloadMgr *mgr = instance())
        lock = std::unique_lock(mgr->mutex);
    if (record.item_type == ITEM_GAME) {
        db::Game game;
        read = DbUtil::getById(record.tid, game);
        if (read.found()) {
            DownloadTaskItemPtr item = createGameItem(game);
            // An installed game's item is marked finished, so heldBytes skips it.
            item->finished = game.installed;
            task->items.push_back(item);
        }
    } else if (record.item_type == ITEM_EMULATOR) {
        db::Emulator emulator;
        read = DbUtil::getById(record.tid, emulator);
        if (read.found()) {
            DownloadTaskItemPtr item = createEmulatorItem(emulator);
            item->finished = emulator.installed;
            task->items.push_back(item);
        }
    } else if (record.item_type == ITEM_MODULE) {
        if (const std::shared_ptr<RuntimeModule> module = ModuleUtil::findModule(record.tid))
            task->items.push_back(createModuleItem(module->record()));
    }
    // A task that can run again holds what it held when it was queued: a game cut off while its
    // emulator came still needs that emulator, and its partial download is the task's.
    if (!read.failed() && record.status != FINISHED && record.status != REMOVED)
        read = addMissingDependencies(task);
    // A row that could not be read is no row that is gone: the answer says so, not "missing".
    if (!read.failed())
        read = db::Result::ofDone();
    return task;
}
