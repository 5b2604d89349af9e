// The task model without a worker: download-source replies into URL lists, the item factories,
// snapshots, and the names and addresses the worker derives from them.
#include "DownloadTestEnv.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "download/Md5File.h"
#include "download/PlainFileName.h"
#include "download/TaskStatus.h"
#include "records/DownloadUrl.h"
#include "records/ModuleResp.h"

using namespace tenrik::test;

namespace {

// Adds nothing to DownloadTest; the test bodies below reach its members through TEST_F.
class DownloadModelTest : public DownloadTest
{
};

// A set ignores the order the URLs were shuffled into; callers compare the list's size too, so a
// duplicate still shows.
std::set<std::wstring> urlSet(const DownloadTaskItemPtr &item)
{
    std::set<std::wstring> urls;
    for (const auto &u : item->urls)
        urls.insert(u.url);
    return urls;
}

} // namespace

// setItemUrls must replace an item's URLs with those of a reply, set multiFile and unzip, copy the
// MD5 and start every URL at zero.
TEST_F(DownloadModelTest, DownloadSourceRepliesBecomeUrlLists)
{
    struct Case
    {
        const char *name;
        apifox::DownloadUrl reply;
        bool ok;
        bool multiFile;
        bool unzip; // the item starts with unzip on
        std::set<std::wstring> urls;
    };
    // Builds a reply with only its volume text set; each case fills in the rest.
    auto reply = [](std::string volume) {
        apifox::DownloadUrl r;
        r.volume = std::move(volume);
        return r;
    };
    std::vector<Case> cases;
    {
        auto r = reply("0");
        // A duplicate and an empty entry must vanish and fileurl is added, while filelist2 is not
        // used because the first list has entries: three URLs remain.
        r.filelist = std::vector<std::string>{"http://a/1.zip", "http://b/1.zip", "http://a/1.zip", ""};
        r.fileurl = "http://c/1.zip";
        r.filelist2 = {"http://d/1.zip"};
        r.filemd5 = "0123456789abcdef0123456789abcdef";
        cases.push_back({"mirrors, duplicates and empty entries dropped", r, true, false, true,
                         {L"http://a/1.zip", L"http://b/1.zip", L"http://c/1.zip"}});
    }
    {
        // An empty first list falls back to filelist2 plus fileurl2, and such an item must end
        // with unzip off.
        auto r = reply("0");
        r.filelist = std::vector<std::string>{};
        r.filelist2 = {"http://d/1.iso"};
        r.fileurl2 = "http://e/1.iso";
        cases.push_back({"no first list: the second, unpacked no more", r, true, false, false,
                         {L"http://d/1.iso", L"http://e/1.iso"}});
    }
    {
        // Volume "0" ignores volumeurl and uses fileurl as a single file.
        auto r = reply("0");
        r.volumeurl = "http://v/1.zip.001|a,http://v/1.zip.002|b";
        r.fileurl = "http://s/1.zip";
        cases.push_back({"volume 0 is a single file even with volume addresses", r, true, false, true, {L"http://s/1.zip"}});
    }
    {
        auto r = reply("3");
        r.volumeurl = "http://v/1.zip.002|b,http://v/1.zip.001|a,http://v/x|1|2,http://v/y,http://v/1.zip.003|c";
        cases.push_back({"volumes: entries of one or three parts are skipped", r, true, true, true,
                         {L"http://v/1.zip.001", L"http://v/1.zip.002", L"http://v/1.zip.003"}});
    }
    {
        // A volume text that is not a number falls back to fileurl.
        auto r = reply("many");
        r.volumeurl = "http://v/1.zip.001|a";
        r.fileurl = "http://s/1.zip";
        cases.push_back({"a volume text that is no number is a single file", r, true, false, true, {L"http://s/1.zip"}});
    }
    {
        // Volumes announced without addresses: setItemUrls returns false, yet multiFile is still
        // expected true.
        auto r = reply("2");
        cases.push_back({"volumes without addresses: nothing", r, false, true, true, {}});
    }
    cases.push_back({"nothing at all", reply(""), false, false, false, {}});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each item starts with unzip on and one old URL whose sizes are nonzero; the checks
        // require that URL to be gone and every size to be zero.
        auto item = std::make_shared<tagDownloadTaskItem>();
        item->unzip = true;
        item->urls.push_back({L"http://old/x.zip", 5, 4, 3});
        EXPECT_EQ(DownloadMgr::setItemUrls(item, c.reply), c.ok);
        EXPECT_EQ(item->multiFile, c.multiFile);
        // unzip is checked only when the reply was accepted.
        if (c.ok) {
            EXPECT_EQ(item->unzip, c.unzip);
        }
        EXPECT_EQ(urlSet(item), c.urls);
        // A size equal to the set's size means no duplicate survived.
        EXPECT_EQ(item->urls.size(), c.urls.size());
        // The item's md5 is the reply's filemd5, or empty when the reply has none.
        EXPECT_EQ(item->md5, c.reply.filemd5.value_or(""));
        // The three counters of every URL must add up to 0, so none of them was carried over.
        for (const auto &u : item->urls)
            EXPECT_EQ(u.totalSize + u.received + u.cachedSize, 0);
    }
}

TEST_F(DownloadModelTest, UrlsAreShuffled)
{
    apifox::DownloadUrl reply;
    reply.volume = "0";
    reply.filelist = std::vector<std::string>{"http://a/", "http://b/", "http://c/"};
    std::map<std::wstring, int> orders;
    for (int i = 0; i < 300; ++i) {
        auto item = std::make_shared<tagDownloadTaskItem>();
        ASSERT_TRUE(DownloadMgr::setItemUrls(item, reply));
        std::wstring order;
        for (const auto &u : item->urls)
            order += u.url.substr(7, 1);
        ++orders[order];
    }
    // Every one of the six orders turns up (missing one by chance: about 1 in 10^23).
    EXPECT_EQ(orders.size(), 6u);
}

TEST_F(DownloadModelTest, ItemFactories)
{
    struct GameCase
    {
        int32_t emuType;
        bool unzip;
        std::wstring fileName;
    };
    // The expected unzip flag and file name for each emu_type; 123 keeps the game's own filename,
    // and the others get the id-based "77.zip".
    for (const GameCase &c : std::vector<GameCase>{{119, true, L"77.zip"}, {129, true, L"77.zip"}, {133, true, L"77.zip"},
                                                   {138, true, L"77.zip"}, {140, true, L"77.zip"}, {142, true, L"77.zip"},
                                                   {125, false, L"77.zip"}, {123, false, L"kof97.zip"}}) {
        SCOPED_TRACE(c.emuType);
        db::Game game;
        game.id = 77;
        game.emu_type = c.emuType;
        game.save_menu = "/games/77";
        game.filename = "kof97.zip";
        // A game item takes the game id as both id and targetId, save_menu as its folder, and
        // starts with no URLs.
        const DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
        EXPECT_EQ(item->id, 77);
        EXPECT_EQ(item->targetId, 77);
        EXPECT_EQ(item->itemType, ITEM_GAME);
        EXPECT_EQ(item->saveDir, L"/games/77");
        EXPECT_EQ(item->unzip, c.unzip);
        EXPECT_EQ(item->fileName, c.fileName);
        EXPECT_TRUE(item->urls.empty());
    }

    struct ModuleCase
    {
        std::string url;
        std::wstring fileName;
        bool unzip;
    };
    // Only a lowercase ".zip" name unzips, and a URL ending in "\.." yields an empty file name.
    for (const ModuleCase &c : std::vector<ModuleCase>{{"http://h/m/dx9.zip", L"dx9.zip", true},
                                                       {"http://h/m/DX9.ZIP", L"DX9.ZIP", false},
                                                       {"http://h/m/vcredist.exe", L"vcredist.exe", false},
                                                       {"http://h/m\\..", L"", false}}) {
        SCOPED_TRACE(c.url);
        apifox::ModuleItem module;
        module.id = 6;
        module.url = c.url;
        const DownloadTaskItemPtr item = DownloadMgr::createModuleItem(module);
        // Module id 6 must give item id 10006 while targetId keeps the 6; the item is saved in
        // TkUtil::tmpDir and its only URL is the module's.
        EXPECT_EQ(item->id, 10006);
        EXPECT_EQ(item->targetId, 6);
        EXPECT_EQ(item->itemType, ITEM_MODULE);
        EXPECT_EQ(item->fileName, c.fileName);
        EXPECT_EQ(item->unzip, c.unzip);
        EXPECT_EQ(item->saveDir, TkUtil::tmpDir);
        ASSERT_EQ(item->urls.size(), 1u);
        EXPECT_EQ(item->urls[0].url, StrUtil::utf8ToWide(c.url));
    }

    const db::Emulator emulator = addEmulator(31, 125, "http://h/fceux.zip", false);
    // Creating a task advances nextTaskId by one, and the task takes the new value.
    const int32_t before = mgr->nextTaskId;
    const DownloadTaskPtr task = DownloadMgr::createEmulatorTask(emulator);
    EXPECT_EQ(task->id, before + 1);
    EXPECT_EQ(mgr->nextTaskId, before + 1);
    // Emulator 31 gives the task name "emu31", file "emu31.zip" and a folder under the app
    // directory's Emulator/FC.
    EXPECT_EQ(task->name, L"emu31");
    EXPECT_TRUE(task->icon.empty());
    ASSERT_EQ(task->items.size(), 1u);
    const DownloadTaskItemPtr &item = task->items[0];
    EXPECT_EQ(item->id, 1125);
    EXPECT_EQ(item->targetId, 31);
    EXPECT_EQ(item->itemType, ITEM_EMULATOR);
    EXPECT_EQ(item->fileName, L"emu31.zip");
    EXPECT_TRUE(item->unzip);
    EXPECT_EQ(item->saveDir, TkUtil::appDir + L"/Emulator/FC/emu31");
}

// makeDownloadInfo must sum the sizes of every URL of every item and copy the task's state.
TEST_F(DownloadModelTest, SnapshotsSumEveryUrl)
{
    auto task = std::make_shared<DownloadTask>();
    task->id = 9;
    task->name = L"名";
    // A task with no items reports item type and target 0, and its name fills in for the empty
    // title.
    const DownloadInfo empty = DownloadMgr::makeDownloadInfo(task);
    EXPECT_EQ(empty.itemType, 0);
    EXPECT_EQ(empty.targetId, 0);
    EXPECT_EQ(empty.title, L"名") << "the name stands in for an empty title";

    auto first = std::make_shared<tagDownloadTaskItem>();
    first->itemType = ITEM_MODULE;
    first->targetId = 6;
    first->finished = true;
    // Entries read {url, total, received, cached}: the totals 100+200+300 give 600, received
    // 10+20+30 gives 60, cached 1+2+3 gives 6.
    first->urls = {{L"u1", 100, 10, 1}, {L"u2", 200, 20, 2}};
    auto second = std::make_shared<tagDownloadTaskItem>();
    second->urls = {{L"u3", 300, 30, 3}};
    task->items = {first, second};
    task->title = L"标题";
    task->status = DOWNLOADING;
    task->reason = L"r";
    task->startSec = 77;
    task->currentFile = L"/f";
    const DownloadInfo info = DownloadMgr::makeDownloadInfo(task);
    EXPECT_EQ(info.taskId, 9);
    EXPECT_EQ(info.title, L"标题");
    EXPECT_EQ(info.totalSize, 600);
    EXPECT_EQ(info.received, 60);
    EXPECT_EQ(info.cachedSize, 6);
    EXPECT_EQ(info.status, DOWNLOADING);
    EXPECT_EQ(info.reason, L"r");
    EXPECT_EQ(info.startSec, 77);
    EXPECT_EQ(info.currentFile, L"/f");
    // The item type and target come from the first item, even though it is already finished.
    EXPECT_EQ(info.itemType, ITEM_MODULE);
    EXPECT_EQ(info.targetId, 6);
    // An item's totalSize sums only its own URLs: 100+200 = 300.
    EXPECT_EQ(first->totalSize(), 300);
}

// plainFileName keeps the last component after "/" or "\", and gives empty for ".", "..", a
// trailing slash or an empty name.
TEST(DownloadNamesTest, NamesFromTheServiceStayInTheirFolder)
{
    const std::vector<std::pair<std::wstring, std::wstring>> names = {
        {L"game.zip", L"game.zip"}, {L"http://h/a/b/game.zip.001", L"game.zip.001"}, {L"a\\b\\c.exe", L"c.exe"},
        {L"..", L""},           {L"http://h/..", L""},                            {L"../../etc/passwd", L"passwd"},
        {L".", L""},            {L"http://h/dir/", L""},                          {L"", L""},
    };
    for (const auto &[name, plain] : names)
        EXPECT_EQ(plainFileName(name), plain) << StrUtil::wideToUtf8(name);

    // A volume's target name comes from its URL, not from fileName; a single file uses fileName
    // whatever its URL says.
    tagDownloadTaskItem volume;
    volume.multiFile = true;
    volume.saveDir = L"/g";
    volume.fileName = L"ignored.zip";
    EXPECT_EQ(DownloadMgr::getTargetPath(volume, {L"http://h/x/1001.zip.002"}), L"/g/1001.zip.002");
    // The backslashed ".." parts are dropped, leaving only "evil.001" inside the folder.
    EXPECT_EQ(DownloadMgr::getTargetPath(volume, {L"http://h/x/..\\..\\evil.001"}), L"/g/evil.001");
    EXPECT_EQ(DownloadMgr::getTargetPath(volume, {L"http://h/x/.."}), L"") << "no name: no target";
    tagDownloadTaskItem single;
    single.saveDir = L"/g";
    single.fileName = L"1001.zip";
    EXPECT_EQ(DownloadMgr::getTargetPath(single, {L"http://h/other.bin"}), L"/g/1001.zip");
}

// splitUrl returns scheme, host and an explicit port, with 80 or 443 by default, and a path
// without query or fragment, "/" when none; a port over 65535 fails.
TEST(DownloadNamesTest, SplitUrl)
{
    struct Case
    {
        std::string url;
        bool ok;
        std::string host, path;
    };
    const std::vector<Case> cases = {
        {"http://example.com/a/b.zip?x=1#f", true, "http://example.com:80", "/a/b.zip"},
        {"http://127.0.0.1:8080/x", true, "http://127.0.0.1:8080", "/x"},
        {"https://example.com/y", true, "https://example.com:443", "/y"},
        {"http://example.com", true, "http://example.com:80", "/"},
        {"http//broken", false, "", ""},
        {"no url", false, "", ""},
        {"http://example.com:99999/x", false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        std::string host, path;
        EXPECT_EQ(DownloadMgr::splitUrl(c.url, host, path), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(path, c.path);
        }
    }
}

// Sizes on both sides of one 4 MiB block, plus zero, one byte and several blocks, must give the
// same digest as hashing the bytes in memory.
TEST(Md5FileTest, WholeFilesOfEverySizeAroundItsBlocks)
{
    TempDir tmp;
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4) << 20, (std::size_t(4) << 20) + 1,
                                   std::size_t(9) << 20}) {
        SCOPED_TRACE(size);
        const std::string bytes = randomBytes(size, size + 1);
        writeBytes(tmp.path() / "f.bin", bytes);
        EXPECT_EQ(fileMd5(tmp.wfile("f.bin")), md5Of(bytes));
    }
    // A missing file and an empty name, which names the folder, both give an empty digest.
    EXPECT_EQ(fileMd5(tmp.wfile("missing.bin")), "");
    EXPECT_EQ(fileMd5(tmp.wfile("")), "") << "a folder cannot be read";
}

TEST(Md5FileTest, AStopEndsTheCheckWithoutReadingTheRestOfTheFile)
{
    TempDir tmp;
    // 16 blocks of zeros, held sparse: the reading costs no disk.
    const std::size_t size = std::size_t(64) << 20;
    std::filesystem::create_directories(tmp.path());
    { std::ofstream(tmp.path() / "big.bin"); }
    std::filesystem::resize_file(tmp.path() / "big.bin", size);

    int asked = 0;
    uint64_t before = bytesReadByThisProcess();
    // The stop callback returns true on its third call, after two blocks; a stopped check must
    // return an empty digest.
    EXPECT_EQ(fileMd5(tmp.wfile("big.bin"), [&] { return ++asked > 2; }), "") << "a stopped check has no digest";
    EXPECT_EQ(asked, 3);
    // Two blocks hashed, one read ahead and at most one more under way.
    EXPECT_LE(bytesReadByThisProcess() - before, uint64_t(4) << 22);

    asked = 0;
    before = bytesReadByThisProcess();
    // A callback that never stops: 16 blocks plus one last call make 17, and the digest must equal
    // that of 64 MiB of zeros.
    EXPECT_EQ(fileMd5(tmp.wfile("big.bin"), [&] { return ++asked < 0; }), md5Of(std::string(size, '\0')));
    // A full check reads at least the whole 64 MiB.
    EXPECT_GE(bytesReadByThisProcess() - before, uint64_t(size));
    EXPECT_EQ(asked, 17) << "asked before each block and before the end";
}
