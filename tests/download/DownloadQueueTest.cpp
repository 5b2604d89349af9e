// The queue's operations on the GUI thread, with its worker stopped so that nothing is taken:
// insertion with the missing dependencies, the user's requests and their signals, the shared
// items, the restore of stored records, and delCache keeping other tasks' partial files.
#include "DownloadTestEnv.h"

#include <filesystem>

#include "common/StrUtil.h"
#include "app/TkUtil.h"
#include "db/DbUtil.h"
#include "db/DownloadTask.h"
#include "download/ModuleUtil.h"
#include "download/TaskStatus.h"
#include "platform/RegistryStore.h"
#include "records/DownloadUrl.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

// Fixture for queue tests that run on the GUI thread, with the worker stopped so every task keeps
// the status and items the test gives it.
class DownloadQueueTest : public DownloadTest
{
protected:
    // The base SetUp runs first because it creates mgr; only then can requestStop end the worker
    // before it takes any inserted task.
    void SetUp() override
    {
        DownloadTest::SetUp();
        mgr->requestStop(); // the worker ends at once: tasks stay as the test leaves them
    }

    // Builds a module record whose url ends in m<id>.zip, so module 8 gives the file name m8.zip
    // that the insertion test expects; regName is the name registerProgram uses to mark the module
    // installed.
    static apifox::ModuleItem module(int64_t id, const std::string &regName)
    {
        apifox::ModuleItem m;
        m.id = id;
        m.name = "module" + std::to_string(id);
        m.url = "http://127.0.0.1/modules/m" + std::to_string(id) + ".zip";
        m.reg_name = regName;
        return m;
    }
};

// Lists item ids in queue order. The expectations read them as game id as is, emulator type plus
// 1000 (type 125 gives 1125) and module id plus 10000 (module 8 gives 10008).
std::vector<int32_t> itemIds(const DownloadTaskPtr &task)
{
    std::vector<int32_t> ids;
    for (const auto &item : task->items)
        ids.push_back(item->id);
    return ids;
}

} // namespace

TEST_F(DownloadQueueTest, InsertionAddsTheMissingEmulatorAndModulesAndAnnouncesOnce)
{
    // Module 5 is installed, 7 is not; the emulator needs "5|7" (satisfied) and "8" (missing).
    ModuleUtil::setModules({module(5, "Runtime Five"), module(7, "Runtime Seven"), module(8, "Runtime Eight")});
    // Only module 5 is registered, so the alternative "5|7" is met through 5 and "8" is the one
    // missing entry, which gives the items 1001, 1125 and 10008.
    registerProgram("Runtime Five");
    addEmulator(31, 125, "http://127.0.0.1/emu/fceux.zip", false, {"5|7", "8"});
    const db::Game game = addGame(1001, 125);
    const DownloadTaskPtr task = gameTask(game, {"http://127.0.0.1/1001.zip"});
    ASSERT_TRUE(DownloadMgr::insertTask(task));

    EXPECT_EQ(itemIds(task), (std::vector<int32_t>{1001, 125 + 1000, 8 + 10000}));
    EXPECT_EQ(task->items[1]->itemType, ITEM_EMULATOR);
    EXPECT_EQ(task->items[1]->targetId, 31);
    EXPECT_EQ(task->items[1]->saveDir, TkUtil::appDir + L"/Emulator/FC/emu31");
    EXPECT_EQ(task->items[2]->itemType, ITEM_MODULE);
    EXPECT_EQ(task->items[2]->saveDir, TkUtil::tmpDir);
    EXPECT_EQ(task->items[2]->fileName, L"m8.zip");
    EXPECT_TRUE(task->items[2]->unzip);
    EXPECT_EQ(task->title, task->name);
    EXPECT_EQ(task->icon, L":/icon/ic_download.svg");

    // Insertion announces the task once: one itemAdded, one IDLE status and one itemsChanged, with
    // none for the emulator or module items it holds.
    ASSERT_EQ(added().size(), 1u);
    ASSERT_EQ(statuses(task->id).size(), 1u);
    EXPECT_EQ(statuses(task->id)[0].status, IDLE);
    EXPECT_EQ(itemCounts(), std::vector<std::size_t>{1});
    EXPECT_EQ(added()[0].itemType, ITEM_GAME);
    EXPECT_EQ(added()[0].targetId, 1001);

    // A second insertion of the same id changes and emits nothing.
    clearSignals();
    // A second insertion of an id already queued returns false and emits nothing, which is why
    // clearSignals runs just before it.
    EXPECT_FALSE(DownloadMgr::insertTask(task));
    EXPECT_TRUE(added().empty());
    EXPECT_TRUE(itemCounts().empty());
}

// Each case sets up an emulator type, its dependency entries and the registered programs, then
// checks the items added besides the game's and whether a module counts as missing.
TEST_F(DownloadQueueTest, DependencyCases)
{
    ModuleUtil::setModules({module(5, "Runtime Five"), module(7, "Runtime Seven")});
    struct Case
    {
        const char *name;
        int32_t emuType;
        bool emulatorRow;
        bool installed;
        std::vector<std::string> dependencies;
        std::vector<std::string> registered;
        std::vector<int32_t> items; // besides the game's
        bool missing;               // the platform lacks a module
    };
    const std::vector<Case> cases = {
        {"PC games need no emulator", 138, true, false, {"5"}, {}, {}, true},
        {"a platform without an emulator row", 121, false, false, {}, {}, {}, false},
        {"an installed emulator is not fetched but its modules are", 120, true, true, {"5"}, {}, {10005}, true},
        {"5|7 with 7 installed is satisfied", 122, true, true, {"5|7"}, {"Runtime Seven"}, {}, false},
        {"5|7 with neither installed: 7 is missing", 124, true, true, {"5|7"}, {}, {10007}, true},
        {"5|99 with 99 not listed is ignored", 127, true, true, {"5|99"}, {}, {}, false},
        {"a non-numeric alternative counts as not listed", 130, true, true, {"5|x7"}, {}, {}, false},
        {"two entries naming one module give one item", 131, true, true, {"7", "5|7"}, {}, {10007}, true},
    };
    // The emulator row takes the current id and the game takes the incremented one, so the first
    // case has emulator 5000 and game 5001, and the expected list starts with the game id.
    int64_t id = 5000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh registry file for each case keeps programs registered by earlier cases from
        // meeting this case's dependencies.
        platform::RegistryStore::instance().setFilePath(tmp.file("reg-" + std::to_string(id) + ".reg"));
        for (const auto &name : c.registered)
            registerProgram(name);
        db::Emulator row;
        if (c.emulatorRow)
            row = addEmulator(id, c.emuType, "http://127.0.0.1/emu.zip", c.installed, c.dependencies);
        const DownloadTaskPtr task = gameTask(addGame(++id, c.emuType), {"http://127.0.0.1/g.zip"});
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        std::vector<int32_t> expected{static_cast<int32_t>(id)};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(itemIds(task), expected);
        // Because of the &&, hasMissingDependency is asked only when the case made an emulator
        // row; otherwise row stays default and the expected value is false.
        EXPECT_EQ(c.emulatorRow && ModuleUtil::hasMissingDependency(row), c.missing);
        // Removing the task before the next case stops this case's items from carrying over into
        // the next case's insertion.
        DownloadMgr::remove(static_cast<int32_t>(task->id));
    }
}

// Two games on one uninstalled emulator both get the emulator item, and the queue holds it only
// once.
TEST_F(DownloadQueueTest, TasksOfOneUninstalledEmulatorShareItsItem)
{
    addEmulator(31, 125, "http://127.0.0.1/emu/fceux.zip", false);
    const DownloadTaskPtr first = gameTask(addGame(1001), {"http://127.0.0.1/1.zip"});
    const DownloadTaskPtr second = gameTask(addGame(1002), {"http://127.0.0.1/2.zip"});
    ASSERT_TRUE(DownloadMgr::insertTask(first));
    ASSERT_TRUE(DownloadMgr::insertTask(second));
    ASSERT_EQ(first->items.size(), 2u);
    ASSERT_EQ(second->items.size(), 2u);
    // This compares pointers, so both tasks hold one item object and findItem(1125) returns that
    // same object.
    EXPECT_EQ(first->items[1], second->items[1]);
    EXPECT_EQ(DownloadMgr::findItem(1125), first->items[1]);
    EXPECT_EQ(DownloadMgr::findItem(4242), nullptr);
    // Finishing it in one task finishes it in the other.
    first->items[1]->finished = true;
    EXPECT_TRUE(second->items[1]->finished);
}

TEST_F(DownloadQueueTest, UserRequestsAndTheirSignals)
{
    const DownloadTaskPtr task = fileTask("http://127.0.0.1/a.bin", tmp.file("a"), "a.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    const auto id = static_cast<int32_t>(task->id);
    clearSignals();

    // Pausing emits one PAUSE status and one itemsChanged; itemCounts records one entry for each
    // itemsChanged emitted.
    DownloadMgr::pause(id);
    EXPECT_EQ(statusCodes(id), std::vector<int32_t>{PAUSE});
    EXPECT_EQ(itemCounts(), std::vector<std::size_t>{0});
    // Pausing a paused task: itemsChanged only.
    DownloadMgr::pause(id);
    EXPECT_EQ(statuses(id).size(), 1u);
    EXPECT_EQ(itemCounts().size(), 2u);
    // Id 0 does nothing at all; an unknown id gives itemsChanged only.
    DownloadMgr::pause(0);
    EXPECT_EQ(itemCounts().size(), 2u);
    // The unknown id 987654 still emits itemsChanged, making three, while id 0 just before it
    // emitted nothing.
    DownloadMgr::resume(987654);
    EXPECT_EQ(itemCounts().size(), 3u);
    EXPECT_EQ(statuses(id).size(), 1u);

    // A failed task is resumed to IDLE with its reason cleared.
    mgr->setTaskStatus(task, FAILED, L"网络错误 (Read)");
    DownloadMgr::resume(id);
    EXPECT_EQ(lastInfo(id).status, IDLE);
    EXPECT_TRUE(lastInfo(id).reason.empty());
    EXPECT_EQ(itemCounts().back(), 1u);
}

// Removing a task deletes only the partial files named after its own items, here a.bin.cache, and
// leaves other tasks' and stray partial files in the shared folder.
TEST_F(DownloadQueueTest, RemovalDeletesOnlyTheTasksOwnPartialFiles)
{
    // Two tasks saving into one folder (as module downloads share the scratch folder), plus a
    // stray partial file nobody owns.
    const std::string dir = tmp.file("shared");
    writeBytes(dir + "/a.bin.cache", "part of a");
    writeBytes(dir + "/b.bin.cache", "part of b");
    writeBytes(dir + "/other.zip.cache", "someone else's");
    const DownloadTaskPtr a = fileTask("http://127.0.0.1/a.bin", dir, "a.bin");
    const DownloadTaskPtr b = fileTask("http://127.0.0.1/b.bin", dir, "b.bin");
    ASSERT_TRUE(DownloadMgr::insertTask(a));
    ASSERT_TRUE(DownloadMgr::insertTask(b));
    clearSignals();

    DownloadMgr::remove(static_cast<int32_t>(a->id));
    EXPECT_EQ(statusCodes(a->id), std::vector<int32_t>{REMOVED});
    EXPECT_FALSE(queued(a->id));
    EXPECT_TRUE(removedInfos().empty()) << "itemRemoved is the worker's, for the task it ran";
    EXPECT_EQ(itemCounts(), std::vector<std::size_t>{1});
    EXPECT_FALSE(fs::exists(dir + "/a.bin.cache"));
    EXPECT_EQ(readBytes(dir + "/b.bin.cache"), "part of b");
    EXPECT_EQ(readBytes(dir + "/other.zip.cache"), "someone else's");

    // An item another task holds too keeps its partial file when one of them is removed.
    addEmulator(31, 125, "http://127.0.0.1/emu/fceux.zip", false);
    const DownloadTaskPtr g1 = gameTask(addGame(1001), {"http://127.0.0.1/1.zip"});
    const DownloadTaskPtr g2 = gameTask(addGame(1002), {"http://127.0.0.1/2.zip"});
    ASSERT_TRUE(DownloadMgr::insertTask(g1));
    ASSERT_TRUE(DownloadMgr::insertTask(g2));
    // The partial file of the shared emulator item is its saveDir plus the archive name plus
    // ".cache", the same form as a.bin.cache above.
    const std::wstring emulatorPart = g1->items[1]->saveDir + L"/emu31.zip.cache";
    writeBytes(StrUtil::wideToUtf8(emulatorPart), "emulator part");
    DownloadMgr::remove(static_cast<int32_t>(g1->id));
    EXPECT_TRUE(fs::exists(StrUtil::wideToUtf8(emulatorPart)));
    DownloadMgr::remove(static_cast<int32_t>(g2->id));
    EXPECT_FALSE(fs::exists(StrUtil::wideToUtf8(emulatorPart))) << "the last holder takes it along";
}

// With mgr as context on this thread the connection is direct, so the slot runs inside insertTask;
// it can call findItem and pause only if the queue can be entered again while it emits.
TEST_F(DownloadQueueTest, SlotsOnThisThreadMayCallTheQueueWhileItEmits)
{
    // insertTask and the requests emit under the lock; a direct slot re-enters it.
    const DownloadTaskPtr task = fileTask("http://127.0.0.1/a.bin", tmp.file("a"), "a.bin");
    bool paused = false;
    const auto connection = QObject::connect(mgr, &DownloadMgr::itemAdded, mgr, [&](DownloadInfo info) {
        EXPECT_NE(DownloadMgr::findItem(1), nullptr);
        DownloadMgr::pause(static_cast<int32_t>(info.taskId));
        paused = true;
    });
    ASSERT_TRUE(DownloadMgr::insertTask(task));
    QObject::disconnect(connection);
    EXPECT_TRUE(paused);
    // The last recorded status is IDLE even though the task is paused, which shows insertTask's
    // IDLE announcement is recorded after the slot's PAUSE.
    EXPECT_EQ(lastInfo(task->id).status, IDLE) << "insertTask's own announcement comes after the slot's";
    EXPECT_EQ(task->status, PAUSE);
}

TEST_F(DownloadQueueTest, StoredRecordsBecomeTasksAgain)
{
    ModuleUtil::setModules({module(8, "Runtime Eight")});
    db::Game installed = addGame(1001);
    // Game 1001 is stored as installed, so its FINISHED record rebuilds with the game item already
    // finished.
    installed.installed = true;
    ASSERT_TRUE(DbUtil::replace(installed).ok());
    addGame(1002);
    addEmulator(31, 125, "http://127.0.0.1/emu.zip", true);

    struct Case
    {
        db::DownloadTask record;
        std::vector<int32_t> items;
        bool finished;
    };
    // Records whose target is gone (game 4444), a module not in the module list (9) or an
    // installer yield no items. The installed emulator record yields item 1125 already finished.
    const std::vector<Case> cases = {
        {{11, L"已装", 0, 0, FINISHED, L"icon.png", ITEM_GAME, 1001}, {1001}, true},
        {{12, L"未装", 5, 10, PAUSE, L"", ITEM_GAME, 1002}, {1002}, false},
        {{13, L"删了", 0, 0, REMOVED, L"", ITEM_GAME, 4444}, {}, false},
        {{14, L"模拟器", 0, 0, PAUSE, L"", ITEM_EMULATOR, 31}, {1125}, true},
        {{15, L"组件", 0, 0, FAILED, L"", ITEM_MODULE, 8}, {10008}, false},
        {{16, L"未知组件", 0, 0, FAILED, L"", ITEM_MODULE, 9}, {}, false},
        {{17, L"安装程序", 0, 0, PAUSE, L"", ITEM_INSTALLER, 1}, {}, false},
    };
    std::vector<DownloadTaskPtr> rebuilt;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record.id);
        // read starts as missing, so a passing ok() check proves that createTaskFromDb set it.
        db::Result read = db::Result::ofMissing();
        const DownloadTaskPtr task = DownloadMgr::createTaskFromDb(c.record, read);
        EXPECT_TRUE(read.ok()) << "a row that is gone is no failed read: " << read.describe();
        EXPECT_EQ(task->id, c.record.id);
        EXPECT_EQ(task->name, c.record.name);
        EXPECT_EQ(task->status, c.record.status);
        EXPECT_EQ(task->icon, c.record.ico);
        EXPECT_EQ(itemIds(task), c.items);
        if (!task->items.empty()) {
            EXPECT_EQ(task->items[0]->finished, c.finished);
        }
        rebuilt.push_back(task);
    }
    // appendTasks queues the rebuilt tasks without any status, itemsChanged or itemAdded signal.
    DownloadMgr::appendTasks(rebuilt);
    EXPECT_TRUE(statuses(11).empty());
    EXPECT_TRUE(itemCounts().empty()) << "the restore emits nothing";
    for (const Case &c : cases)
        EXPECT_TRUE(queued(c.record.id));
}

TEST_F(DownloadQueueTest, RebuiltTasksThatCanRunAgainHoldTheirMissingEmulatorAndModules)
{
    // The emulator of both games is not installed and needs module 8, which is missing.
    ModuleUtil::setModules({module(8, "Runtime Eight")});
    addEmulator(31, 125, "http://127.0.0.1/emu/fceux.zip", false, {"8"});
    addGame(1001);
    addGame(1002);
    addGame(1003);

    struct Case
    {
        db::DownloadTask record;
        std::vector<int32_t> items;
    };
    // Only PAUSE and FAILED records, which can run again, get the missing emulator 1125 and module
    // 10008. FINISHED and REMOVED records keep just their game item.
    const std::vector<Case> cases = {
        {{21, L"暂停", 0, 0, PAUSE, L"", ITEM_GAME, 1001}, {1001, 1125, 10008}},
        {{22, L"失败", 0, 0, FAILED, L"", ITEM_GAME, 1002}, {1002, 1125, 10008}},
        {{23, L"已完成", 0, 0, FINISHED, L"", ITEM_GAME, 1003}, {1003}},
        {{24, L"已删除", 0, 0, REMOVED, L"", ITEM_GAME, 1001}, {1001}},
        {{25, L"模拟器", 0, 0, PAUSE, L"", ITEM_EMULATOR, 31}, {1125, 10008}},
    };
    std::vector<DownloadTaskPtr> rebuilt;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record.id);
        // Appended one by one, as the download page restores them.
        db::Result read = db::Result::ofMissing();
        const DownloadTaskPtr task = DownloadMgr::createTaskFromDb(c.record, read);
        EXPECT_TRUE(read.ok()) << read.describe();
        EXPECT_EQ(itemIds(task), c.items);
        // The tasks are appended one at a time, yet later ones reuse the items already queued: the
        // emulator record's own item is the same object as the games' emulator item.
        DownloadMgr::appendTasks({task});
        rebuilt.push_back(task);
    }
    // One emulator and one module item, whichever task fetches them.
    EXPECT_EQ(rebuilt[0]->items[1], rebuilt[1]->items[1]);
    EXPECT_EQ(rebuilt[0]->items[2], rebuilt[1]->items[2]);
    EXPECT_EQ(rebuilt[0]->items[1], rebuilt[4]->items[0]);
    EXPECT_TRUE(itemCounts().empty()) << "the restore emits nothing";

    // The emulator's partial download is the paused game's too.
    const fs::path emulatorDir(StrUtil::wideToUtf8(rebuilt[0]->items[1]->saveDir));
    fs::create_directories(emulatorDir);
    writeBytes(emulatorDir / "emu31.zip.cache", std::string(60000, 'x'));
    EXPECT_EQ(DownloadMgr::heldBytes(rebuilt[0]), 60000);
}
