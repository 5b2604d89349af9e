/*
 * Points every folder, store and setting the download engine touches at the test's temporary
 * folder, then installs a fresh DownloadMgr as the process-wide instance and records its signals.
 * SetUp saves the application, scratch and download folders and connects each queue signal
 * directly into a vector guarded by one mutex. The wait helpers pump the event loop while polling
 * those vectors, so completion steps posted to the test thread can run. The accessors copy the
 * vectors under the same mutex because the worker thread emits too. TearDown stops the mirror and
 * the worker before deleting the queue, then puts the saved folders back.
 */
#include "DownloadTestEnv.h"

#include <QElapsedTimer>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/Config.h"
#include "app/GameFolders.h"
#include "app/TkUtil.h"
#include "common/Md5.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/ModuleUtil.h"
#include "download/TaskStatus.h"
#include "platform/RegistryStore.h"
#include "platform/Wine.h"
#include "records/DownloadUrl.h"

namespace tenrik::test {

// Fills the string eight bytes at a time from a 64-bit xorshift state mixed from the seed. The
// last copy is clipped by min, so size 20 takes three rounds writing 8, 8 and 4 bytes. Size zero
// returns an empty string without a round. The same size and seed give the same bytes.
std::string randomBytes(std::size_t size, uint64_t seed)
{
    std::string bytes(size, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ULL ^ (seed * 0xBF58476D1CE4E5B9ULL);
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&bytes[i], &x, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

std::string md5Of(const std::string &bytes)
{
    return Md5(bytes).hexdigest();
}

// Reads whitespace-separated key and value pairs and returns the value after "rchar:". If the file
// is absent, a value does not parse or the key never appears, the test is marked failed without
// being stopped and 0 comes back.
uint64_t bytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

void DownloadTest::SetUp()
{
    // Restored in TearDown; the other globals changed below are reset there to empty instead.
    m_oldAppDir = TkUtil::appDir;
    m_oldTmpDir = TkUtil::tmpDir;
    m_oldRomPath = Config::snapshot().RomPath;
    // The download folder of the settings is the test's own: a retry may move a game there.
    Config::setRomPath(tmp.wfile("games"));
    TkUtil::appDir = tmp.wfile("app");
    TkUtil::tmpDir = tmp.wfile("app/tmp");
    // Both folders are made here; the assignments above only set the paths.
    std::filesystem::create_directories(tmp.path() / "app" / "tmp");
    platform::RegistryStore::instance().setFilePath(tmp.file("app/registry.reg"));
    // Each test starts with no modules; a test that needs one sets its own list after SetUp.
    ModuleUtil::setModules({});
    // No Wine for these tests: the registry is the file-backed store in the test's folder, and
    // the prefix (the DirectX check's Windows folder) one of the test's own.
    platform::Wine::setLauncher(tmp.file("no-wine/wine"));
    platform::Wine::setPrefix(tmp.file("prefix"));
    DbUtil::initStorage(tmp.wfile("tenrik.db"));
    ASSERT_TRUE(DbUtil::init());
    handler = std::make_unique<Handler>();

    mgr = new DownloadMgr;
    mgr->readTimeoutSec = 3;
    DownloadMgr::setInstance(mgr);
    // Every handler takes this lock because the connections are direct. The slots run on whichever
    // thread emits, the worker's included, while the test thread reads the same vectors.
    auto lock = [this] { return std::lock_guard(m_mutex); };
    QObject::connect(mgr, &DownloadMgr::taskStatusChanged, mgr, [this, lock](DownloadInfo info) {
        auto guard = lock();
        m_statuses.push_back(info);
    }, Qt::DirectConnection);
    QObject::connect(mgr, &DownloadMgr::itemAdded, mgr, [this, lock](DownloadInfo info) {
        auto guard = lock();
        m_added.push_back(info);
    }, Qt::DirectConnection);
    QObject::connect(mgr, &DownloadMgr::itemRemoved, mgr, [this, lock](DownloadInfo info) {
        auto guard = lock();
        m_removed.push_back(info);
    }, Qt::DirectConnection);
    QObject::connect(mgr, &DownloadMgr::dbGameFinished, mgr, [this, lock](uint64_t id) {
        auto guard = lock();
        m_finished.push_back(id);
    }, Qt::DirectConnection);
    QObject::connect(mgr, &DownloadMgr::itemsChanged, mgr, [this, lock](size_t count) {
        auto guard = lock();
        m_counts.push_back(count);
    }, Qt::DirectConnection);
}

void DownloadTest::TearDown()
{
    // The mirror is stopped and the worker is asked to stop and waited for, up to two minutes,
    // before the instance is cleared and the queue deleted.
    mirror.stop();
    mgr->requestStop();
    EXPECT_TRUE(mgr->waitForWorker(120000)) << "the worker did not end";
    // Completion steps handed to this thread run before the queue goes.
    QCoreApplication::processEvents();
    DownloadMgr::setInstance(nullptr);
    delete mgr;
    handler.reset();
    ModuleUtil::setModules({});
    platform::Wine::setLauncher({});
    platform::Wine::setPrefix({});
    DbUtil::initStorage({});
    TkUtil::appDir = m_oldAppDir;
    TkUtil::tmpDir = m_oldTmpDir;
    Config::setRomPath(m_oldRomPath);
}

void DownloadTest::registerProgram(const std::string &displayName)
{
    // The display name is both the subkey under the 32-bit uninstall branch and the DisplayName
    // value.
    const auto value = platform::RegValue::string("DisplayName", StrUtil::utf8ToWide(displayName));
    ASSERT_TRUE(platform::RegistryStore::instance().setValue(
        "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + displayName,
        value));
}

bool DownloadTest::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Each pass handles events for up to 20 ms and then delivers posted ones, so completion
        // steps queued to this thread run between checks. The timeout is checked only after a
        // false condition, so a condition already true returns true even with a zero timeout.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

bool DownloadTest::waitStatus(int64_t taskId, int32_t status, int timeoutMs)
{
    // The non-empty check is needed because lastInfo of a task with no announcement is a default
    // DownloadInfo, whose status could equal the one asked for.
    return waitUntil([&] { return lastInfo(taskId).status == status && !statuses(taskId).empty(); }, timeoutMs);
}

int32_t DownloadTest::waitEnd(int64_t taskId, int timeoutMs)
{
    // Stays -1 only if the task announced nothing before the timeout. Otherwise it holds the last
    // status seen, which need not be an end status if time ran out, so callers compare it rather
    // than assume success.
    int32_t status = -1;
    waitUntil(
        [&] {
            if (statuses(taskId).empty())
                return false;
            status = lastInfo(taskId).status;
            // The worker has let go of it too.
            return (status == FINISHED || status == FAILED || status == PAUSE || status == REMOVED) &&
                   mgr->currentTaskId() != taskId;
        },
        timeoutMs);
    // Completion steps handed to this thread.
    QCoreApplication::processEvents();
    return status;
}

db::Game DownloadTest::addGame(int64_t id, int32_t emuType, const std::string &name)
{
    db::Game game;
    game.id = id;
    game.name = name;
    game.emu_type = emuType;
    game.type = 1;
    // The folder is derived from the download folder at the time of the call, so a test that
    // changes RomPath must do it before adding the game.
    game.save_menu = StrUtil::wideToUtf8(GameFolders::gameDir(Config::snapshot().RomPath, emuType, id));
    EXPECT_TRUE(DbUtil::replace(game).ok());
    return game;
}

db::Emulator DownloadTest::addEmulator(int64_t id, int32_t emuType, const std::string &url, bool installed,
                                       std::vector<std::string> dependencies)
{
    db::Emulator emulator;
    emulator.id = id;
    emulator.name = "emu" + std::to_string(id);
    emulator.emu_type = emuType;
    emulator.download_url = url;
    emulator.installed = installed;
    emulator.dependencies = std::move(dependencies);
    EXPECT_TRUE(DbUtil::replace(emulator).ok());
    return emulator;
}

DownloadTaskPtr DownloadTest::gameTask(const db::Game &game, const std::vector<std::string> &urls, const std::string &md5)
{
    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = StrUtil::utf8ToWide(game.name);
    DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
    apifox::DownloadUrl reply;
    reply.volume = "0";
    reply.filelist = urls;
    if (!md5.empty())
        reply.filemd5 = md5;
    DownloadMgr::setItemUrls(item, reply);
    task->items.push_back(item);
    return task;
}

DownloadTaskPtr DownloadTest::fileTask(const std::string &url, const std::string &dir, const std::string &fileName,
                                       const std::string &md5)
{
    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = StrUtil::utf8ToWide(fileName);
    // Built by hand rather than through createGameItem: it has no game row behind it, and its only
    // URL is the one given.
    auto item = std::make_shared<tagDownloadTaskItem>();
    item->id = 1;
    item->itemType = ITEM_INSTALLER;
    item->saveDir = StrUtil::utf8ToWide(dir);
    item->fileName = StrUtil::utf8ToWide(fileName);
    item->md5 = md5;
    tagDownloadTaskItemUrl record;
    record.url = StrUtil::utf8ToWide(url);
    item->urls.push_back(record);
    task->items.push_back(item);
    return task;
}

std::vector<DownloadInfo> DownloadTest::statuses(int64_t taskId) const
{
    std::lock_guard lock(m_mutex);
    std::vector<DownloadInfo> found;
    for (const DownloadInfo &info : m_statuses)
        if (info.taskId == taskId)
            found.push_back(info);
    return found;
}

std::vector<int32_t> DownloadTest::statusCodes(int64_t taskId) const
{
    std::vector<int32_t> codes;
    // Only consecutive repeats collapse, so a run of progress reports becomes one entry.
    // DOWNLOADING, DOWNLOADING, FAILED, DOWNLOADING gives three codes.
    for (const DownloadInfo &info : statuses(taskId))
        if (codes.empty() || codes.back() != info.status)
            codes.push_back(info.status);
    return codes;
}

DownloadInfo DownloadTest::lastInfo(int64_t taskId) const
{
    const auto all = statuses(taskId);
    return all.empty() ? DownloadInfo() : all.back();
}

std::vector<DownloadInfo> DownloadTest::added() const
{
    std::lock_guard lock(m_mutex);
    // Copies are returned, so callers iterate without holding the lock while the worker keeps
    // appending.
    return m_added;
}

std::vector<DownloadInfo> DownloadTest::removedInfos() const
{
    std::lock_guard lock(m_mutex);
    return m_removed;
}

std::vector<uint64_t> DownloadTest::finishedGames() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::vector<std::size_t> DownloadTest::itemCounts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

void DownloadTest::clearSignals()
{
    std::lock_guard lock(m_mutex);
    m_statuses.clear();
    m_added.clear();
    m_removed.clear();
    m_finished.clear();
    m_counts.clear();
}

bool DownloadTest::queued(int64_t taskId) const
{
    return queuedTask(taskId) != nullptr;
}

DownloadTaskPtr DownloadTest::queuedTask(int64_t taskId) const
{
    // Takes the queue's own mutex, not the fixture's, because the task list belongs to the queue
    // and the worker changes it. The shared pointer returned keeps the task alive after the lock
    // is released.
    std::lock_guard lock(mgr->mutex);
    for (const DownloadTaskPtr &task : mgr->tasks)
        if (task->id == taskId)
            return task;
    return nullptr;
}

} // namespace tenrik::test
