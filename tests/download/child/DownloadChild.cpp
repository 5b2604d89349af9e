// A program that downloads one file through the engine, for the test that kills it on purpose
// and for the download benchmark:
//   tenrik_download_child <url> <folder> <file name> [<md5>]
// Runs the process-wide queue with one task (a program-installer item: no library, no
// completion step; the MD5, when given, is the item's) and ends with 0 when the task ends
// FINISHED, 1 when it fails (its reason on the standard error stream). With "-" as the URL it
// only sets the queue up and ends: the engine's idle size.
#include <QCoreApplication>
#include <QTimer>
#include <spdlog/spdlog.h>

#include <cstdio>

#include "app/Handler.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <url> <folder> <file name> [<md5>]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    spdlog::set_level(spdlog::level::warn);
    const std::string url = argv[1];
    const std::string folder = argv[2];
    TkUtil::appDir = StrUtil::utf8ToWide(folder + "/app");
    TkUtil::tmpDir = TkUtil::appDir + L"/tmp";
    Handler handler;
    DownloadMgr *mgr = DownloadMgr::create();
    if (url == "-") {
        QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
        return app.exec();
    }

    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = StrUtil::utf8ToWide(argv[3]);
    auto item = std::make_shared<tagDownloadTaskItem>();
    item->id = 1;
    item->itemType = ITEM_INSTALLER;
    item->saveDir = StrUtil::utf8ToWide(folder);
    item->fileName = StrUtil::utf8ToWide(argv[3]);
    item->md5 = argc == 5 ? argv[4] : "";
    item->urls.push_back({StrUtil::utf8ToWide(url)});
    task->items.push_back(item);

    QObject::connect(mgr, &DownloadMgr::taskStatusChanged, &app, [mgr](DownloadInfo info) {
        if (info.status == FINISHED || info.status == FAILED) {
            if (info.status == FAILED)
                std::fprintf(stderr, "failed: %s\n", StrUtil::wideToUtf8(info.reason).c_str());
            mgr->requestStop();
            QCoreApplication::exit(info.status == FINISHED ? 0 : 1);
        }
    }, Qt::QueuedConnection);
    QTimer::singleShot(0, [task] { DownloadMgr::insertTask(task); });
    const int code = app.exec();
    mgr->waitForWorker(10000);
    return code;
}
