// A download cut off by quitting the program, with the real queue, worker and download page
// against the test service: the quit stops the worker as the shutdown does (stop flag, sockets
// shut down, no event processed after), and a new queue and page play the next start. The task
// comes back paused with the bytes on disk, the quit is logged as a stop and not as a failure,
// and "恢复" continues with a Range request to a file that ends right.
#include "PageEnv.h"
#include "QueueProbe.h"

#include "app/ProgramStop.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "support/LogCapture.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <random>

using namespace tenrik::test;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kCutGameId = 1000008;
constexpr std::size_t kCutGameBytes = 2000000;

std::string cutGameBytes()
{
    std::mt19937 random(32);
    std::string bytes(kCutGameBytes, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t heldSize(const std::string &path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

std::string rowLabel(DownloadWidget *row, const char *name)
{
    return row->findChild<QLabel *>(QLatin1String(name))->text().toStdString();
}

QPushButton *resumeButton(DownloadWidget *row)
{
    return row->findChild<QPushButton *>("btnPause");
}

class DownloadQuitTest : public PageTest
{
protected:
    void TearDown() override
    {
        ProgramStop::reset();
        if (m_original)
            DownloadMgr::setInstance(m_original);
        PageTest::TearDown();
    }

    // Plays one run of the program: its own queue as the process-wide one.
    void useQueue(DownloadMgr &mgr)
    {
        if (!m_original)
            m_original = DownloadMgr::instance();
        mgr.readTimeoutSec = 10;
        DownloadMgr::setInstance(&mgr);
    }

    DownloadMgr *m_original = nullptr;
};

} // namespace

TEST_F(DownloadQuitTest, ADownloadCutOffByTheQuitComesBackPausedWithItsBytesAndResumes)
{
    const std::string bytes = cutGameBytes();
    const std::string path = "/files/cut.zip";
    service.addFile(path, bytes);
    Fault slow;
    slow.chunkDelayMs = 40;
    service.setFault(path, slow);
    db::Game game = libraryGame(kCutGameId, "魂斗罗", 1, 125, romFile("FC/" + std::to_string(kCutGameId)), 1);
    game.installed = false;
    game.filenames.clear();
    ASSERT_TRUE(DbUtil::replace(game));

    // The first run: the download runs, the page records it.
    DownloadMgr firstRun;
    useQueue(firstRun);
    int64_t id = 0;
    std::string target;
    {
        DownloadMgrWidget page;
        page.resize(900, 700);
        page.show();
        auto task = std::make_shared<DownloadTask>();
        task->id = DownloadMgr::takeNextTaskId();
        task->name = L"魂斗罗";
        DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);
        item->urls.push_back({StrUtil::utf8ToWide(service.url() + path)});
        task->items.push_back(item);
        target = StrUtil::wideToUtf8(DownloadMgr::getTargetPath(*item, tagDownloadTaskItemUrl()));
        id = task->id;
        ASSERT_TRUE(DownloadMgr::insertTask(task));
        ASSERT_TRUE(waitUntil([&] { return page.rowCount() == 1 && page.rowAt(0)->info().status == DOWNLOADING; }, 30000));
        ASSERT_TRUE(waitUntil([&] { return heldSize(target + ".cache") >= 64 * 1024; }, 30000));

        // The quit, as the shutdown makes it: the stop flags, then the wait for the worker. The
        // event loop has ended: nothing the worker announces now reaches the page.
        LogCapture log;
        firstRun.requestStop();
        ProgramStop::request();
        ASSERT_TRUE(firstRun.waitForWorker(30000));
        const std::string text = log.text();
        EXPECT_NE(text.find("download stopped by the quit, left for the next start. task id:" + std::to_string(id)),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("FAILED"), std::string::npos) << "the quit is no failure: " << text;
        EXPECT_EQ(text.find("网络错误"), std::string::npos) << text;
    }
    ProgramStop::reset();
    const uint64_t held = heldSize(target + ".cache");
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, kCutGameBytes);

    // The next start: a new queue and page. The source address is asked again for the resume.
    DownloadMgr secondRun;
    useQueue(secondRun);
    service.clearFaults();
    Fault sources;
    sources.reply = fixtures::downloadUrl(service.url(), kCutGameId);
    (*sources.reply)["filelist"] = nlohmann::json::array({service.url() + path});
    (*sources.reply)["fileurl"] = service.url() + path;
    service.setFault(endpoint::downFile, sources);
    service.clearRequests();
    {
        DownloadMgrWidget page;
        page.resize(900, 700);
        page.show();
        page.initIfNeed();
        ASSERT_EQ(page.rowCount(), 1);
        DownloadWidget *row = page.rowAt(0);
        EXPECT_EQ(row->info().status, PAUSE);
        EXPECT_EQ(rowLabel(row, "lblSpeed"), "已暂停");
        EXPECT_EQ(rowLabel(row, "lblSize"), TkUtil::formatSize(held) + "/" + TkUtil::formatSize(kCutGameBytes))
            << "the bytes on disk, as after a pause";
        EXPECT_EQ(resumeButton(row)->text().toStdString(), "恢复");
        db::DownloadTask record;
        ASSERT_TRUE(DbUtil::getById(id, record));
        EXPECT_EQ(record.status, PAUSE) << "recorded as a stop";
        EXPECT_EQ(record.downloaded_size, static_cast<int64_t>(held));
        EXPECT_EQ(queuedStatus(static_cast<int32_t>(id)), PAUSE);

        QTest::mouseClick(resumeButton(row), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return page.rowCount() == 1 && page.rowAt(0)->info().status == FINISHED; }, 60000))
            << "status " << queuedStatus(static_cast<int32_t>(id));
        std::vector<std::string> ranges;
        for (const RecordedRequest &request : service.requests(path))
            if (request.method == "GET")
                ranges.push_back(request.headers.count("Range") ? request.headers.find("Range")->second : "");
        EXPECT_EQ(ranges, std::vector<std::string>{"bytes=" + std::to_string(held) + "-"});
        EXPECT_TRUE(readWhole(target) == bytes) << "the file differs from the original";
        EXPECT_FALSE(fs::exists(target + ".cache"));
        ASSERT_TRUE(waitUntil([&] { return DbUtil::getById(kCutGameId, game) && game.installed; }));
    }
    secondRun.requestStop();
    EXPECT_TRUE(secondRun.waitForWorker(10000));
}
