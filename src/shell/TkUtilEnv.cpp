// The environment set-up and shutdown of TkUtil, which reach the download queue, the task loop,
// the running game and the screen. GUI thread.
#include "shell/TkUtilEnv.h"

#include "app/ThreadCheck.h"
#include "app/TkUtil.h"

#include "app/ComputerUtil.h"
#include "app/Config.h"
#include "app/PoolHandOff.h"
#include "app/ProgramStop.h"
#include "app/RunningGame.h"
#include "app/TkTasks.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/DownloadRecords.h"
#include "shell/WinePrefixJob.h"
#include "platform/SystemInfo.h"
#include "ui/glide/DownloadItemMgr.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QThreadPool>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

constexpr int kPoolWaitMs = 5000;
constexpr int kGlobalPoolWaitMs = 2000;

// Shortest exact form of a floating-point number: 1920 for 1920.0, 2880.5 for 2880.5.
std::string shortest(double value)
{
    return fmt::format("{}", value);
}

} // namespace

void TkUtil::initEnv()
{
    TK_ASSERT_GUI_THREAD();
    SPDLOG_INFO("init env");
    FileUtil::clearDir(tmpDir);

    Config &config = Config::instance();
    const std::wstring build = StrUtil::utf8ToWide(buildId());
    if (config.LastInteriorVersion != build) {
        // A new build drops the response cache of the old one.
        FileUtil::clearDir(cacheDir);
        config.LastInteriorVersion = build;
        Config::save(Config::Change::ProgramRecord);
    }

    QThreadPool *global = QThreadPool::globalInstance();
    const int n = std::max(global->maxThreadCount(), 4);
    global->setMaxThreadCount(n);
    threadPool()->setMaxThreadCount(n);

    DownloadMgr::create();
    TkTasks::create();

    double w = 0, h = 0, dpr = 1;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        w = screen->size().width();
        h = screen->size().height();
        dpr = screen->devicePixelRatio();
    }
    const uint16_t arch = platform::SystemInfo::processorArchitecture();
    nlohmann::json info = {
        {"maxThreadCount", global->maxThreadCount()},
        {"version", fmt::format("{}-{}", VERSION, buildId())},
        {"bit", arch == 9 || arch == 6 ? 64 : 32},
        {"kernelVersion", QSysInfo::kernelVersion().toStdString()},
        {"prettyProductName", QSysInfo::prettyProductName().toStdString()},
        {"size", fmt::format("{}*{}", shortest(w * dpr), shortest(h * dpr))},
        {"dpi", dpr},
        {"macid", ComputerUtil::getDeviceId3()},
    };
    SPDLOG_INFO("system info. {}", info.dump());
}

void TkUtil::unInitEnv()
{
    TK_ASSERT_GUI_THREAD();
    // First: a launch job waiting for the prefix then ends at once instead of making it.
    WinePrefixJob::stop();
    if (TkTasks *tasks = TkTasks::instance())
        tasks->stop();
    if (DownloadMgr *mgr = DownloadMgr::instance())
        mgr->requestStop();
    // The other background work too: a request waiting for a slow or silent service, or the
    // tidy of a large library, would otherwise hold the exit until the waits below run out.
    ProgramStop::request();
    // A game still running holds a pool thread in its launch job; ending it first lets that job
    // copy the player's configuration back before the waits below run out.
    if (RunningGame::terminate(0))
        SPDLOG_INFO("running game terminated");

    QThreadPool *global = QThreadPool::globalInstance();
    SPDLOG_INFO("pool wait for done. {}-{}", threadPool()->activeThreadCount(), global->activeThreadCount());
    PoolHandOff::waitForDone(threadPool(), kPoolWaitMs);
    PoolHandOff::waitForDone(global, kGlobalPoolWaitMs);
    // Picture requests of the pages end on their own threads; none may log past the end.
    if (!DownloadItemMgr::waitForRequests(kGlobalPoolWaitMs))
        SPDLOG_WARN("picture requests still open");
    SPDLOG_INFO("pool wait for done. done, {}-{}", threadPool()->activeThreadCount(), global->activeThreadCount());
    // Download records the library refused live in memory only: the last try before they go.
    DownloadRecords::instance().retryAtQuit();
}
