// The worker: takes the first waiting task, chooses mirrors, reads sizes, fetches every file
// into its companion file (resuming), checks and moves it into place, unpacks, and records or
// installs what it fetched.
#include "download/DownloadMgr.h"

#include "app/Handler.h"
#include "app/Reporter.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "common/Uri.h"
#include "db/DbUtil.h"
#include "db/HoldRetry.h"
#include "db/LibraryFault.h"
#include "download/FileTransfer.h"
#include "download/HttpGet.h"
#include "download/Md5File.h"
#include "download/ModuleUtil.h"
#include "download/PlainFileName.h"
#include "download/TaskStatus.h"
#include "download/ZipUtil.h"
#include "emulator/DownloadFolder.h"
#include "emulator/GameUtil.h"
#include "web/TKHttp.h"

#include <QCoreApplication>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

std::string utf8(const std::wstring &text)
{
    return StrUtil::wideToUtf8(text);
}

// The user's own decisions that a failure must not overwrite.
bool userStopped(int32_t status)
{
    return status == PAUSE || status == REMOVED;
}

bool isHttps(const std::string &url)
{
    try {
        return Uri(url).getScheme() == "https";
    } catch (const std::exception &) {
        return false;
    }
}

// The transport's error numbers of a failed TLS connection (TKHttp::errorText).
bool isTlsError(int error)
{
    return error == static_cast<int>(HttpGet::Error::SSLConnection)
           || error == static_cast<int>(HttpGet::Error::SSLLoadingCerts)
           || error == static_cast<int>(HttpGet::Error::SSLServerVerification);
}

} // namespace

bool DownloadMgr::splitUrl(const std::string &url, std::string &hostPart, std::string &path)
{
    try {
        const Uri uri(url);
        if (uri.getScheme().empty() || uri.getHost().empty())
            return false;
        const uint32_t port = uri.getPort() ? uri.getPort() : (uri.getScheme() == "https" ? 443 : 80);
        hostPart = uri.getScheme() + "://" + uri.getHost() + ":" + std::to_string(port);
        path = "/" + uri.getPath();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

std::wstring DownloadMgr::getTargetPath(const tagDownloadTaskItem &item, const tagDownloadTaskItemUrl &url)
{
    // A volume is saved under its URL's own name, reduced to a plain file name.
    const std::wstring name = item.multiFile ? plainFileName(url.url) : plainFileName(item.fileName);
    if (item.saveDir.empty() || name.empty())
        return std::wstring();
    return item.saveDir + L"/" + name;
}

void DownloadMgr::workThread()
{
    SPDLOG_DEBUG("begin");
    m_currentTaskId.store(0);
    while (!stopRequested()) {
        {
            std::unique_lock lock(m_workerMutex);
            m_workerWake.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopRequested() || m_wake; });
            m_wake = false;
        }
        if (stopRequested())
            break;
        DownloadTaskPtr task;
        {
            std::lock_guard lock(mutex);
            const auto it = std::find_if(tasks.begin(), tasks.end(), [](const DownloadTaskPtr &t) { return t->status == IDLE; });
            if (it == tasks.end())
                continue;
            task = *it;
            // Under the lock, so a removal sees at once that the worker holds the task.
            m_currentTaskId.store(task->id);
            task->startSec = SysUtil::currentSeconds();
        }
        SPDLOG_DEBUG("download task id {}, name {}", task->id, utf8(task->name));
        try {
            doDownloadTask(task);
        } catch (const std::exception &e) {
            // Whatever went wrong ends this task, never the worker.
            SPDLOG_ERROR("download task id {} error. {}", task->id, e.what());
            fail(task, tr("下载失败").toStdWString());
        }
        int32_t status;
        {
            std::lock_guard lock(mutex);
            status = task->status;
        }
        if (status == REMOVED) {
            SPDLOG_DEBUG("erase task->id:{}", task->id);
            emit itemRemoved(makeDownloadInfo(task));
            delCache(task);
            eraseTask(task->id);
        }
        m_currentTaskId.store(0);
        emitItemsChanged();
    }
}

bool DownloadMgr::fail(const DownloadTaskPtr &task, const std::wstring &reason)
{
    if (stopRequested())
        return leaveForNextStart(task);
    std::lock_guard lock(mutex);
    markFailed(task, reason);
    // The pause or removal kept is announced again.
    emitTaskStatusChanged(task, task->status, task->reason);
    return false;
}

bool DownloadMgr::markFailed(const DownloadTaskPtr &task, const std::wstring &reason)
{
    // A quit cuts requests and transfers short: what fails then is the quit's doing, and the
    // task stays as it was for the next start.
    if (stopRequested())
        return false;
    std::lock_guard lock(mutex);
    // A pause or removal the user asked for meanwhile is kept.
    if (!userStopped(task->status))
        setTaskStatus(task, FAILED, reason);
    return false;
}

bool DownloadMgr::leaveForNextStart(const DownloadTaskPtr &task)
{
    std::lock_guard lock(mutex);
    SPDLOG_INFO("download stopped by the quit, left for the next start. task id:{}, name:{}, status:{}", task->id,
                utf8(task->name), taskStatusName(task->status));
    return false;
}

bool DownloadMgr::advance(const DownloadTaskPtr &task, int32_t status)
{
    bool moved;
    DownloadInfo info;
    {
        std::lock_guard lock(mutex);
        moved = !userStopped(task->status);
        if (moved)
            setTaskStatus(task, status, std::wstring());
        info = makeDownloadInfo(task);
    }
    // Outside the lock, as before: a slot connected directly may call into the queue.
    emit taskStatusChanged(info);
    return moved;
}

bool DownloadMgr::doDownloadTask(const DownloadTaskPtr &task)
{
    // A pause asked between the worker taking the task and this step stops it here.
    if (!advance(task, READY))
        return false;
    std::vector<DownloadTaskItemPtr> items;
    {
        std::lock_guard lock(mutex);
        items = task->items;
    }
    for (const DownloadTaskItemPtr &item : items) {
        bool finished;
        {
            std::lock_guard lock(mutex);
            finished = item->finished;
        }
        if (!finished && !resolveItem(task, item))
            return false;
    }
    {
        // A pause or removal asked while the sizes were read is the user's: it is kept.
        std::lock_guard lock(mutex);
        if (userStopped(task->status)) {
            emitTaskStatusChanged(task, task->status, task->reason);
            return false;
        }
        emitTaskStatusChanged(task, READY_OK, std::wstring());
        emitTaskStatusChanged(task, DOWNLOADING, std::wstring());
    }

    for (const DownloadTaskItemPtr &item : items) {
        std::wstring fileName, name;
        std::size_t count;
        {
            std::lock_guard lock(mutex);
            if (item->finished) {
                SPDLOG_INFO("task item {} finished", utf8(item->fileName));
                continue;
            }
            fileName = item->fileName;
            name = task->name;
            count = item->urls.size();
        }
        std::vector<std::wstring> fetched;
        for (std::size_t i = 0; i < count; ++i) {
            std::wstring target;
            bool stoppedByUser;
            {
                std::lock_guard lock(mutex);
                // The list was refilled meanwhile: the files fetched so far are no longer the
                // item's whole set, so the item stays unfinished and the next run takes the new list.
                if (item->urls.size() != count)
                    return fail(task, tr("无效地址(-2)").toStdWString());
                target = getTargetPath(*item, item->urls[i]);
                task->currentFile = target;
                task->title = fileName == name ? name : name + L" - " + fileName;
                // A pause or removal asked during the previous item's unpacking or installing
                // takes effect here, before the next file.
                stoppedByUser = userStopped(task->status);
            }
            bool ok = !stoppedByUser;
            if (ok && target.empty())
                ok = markFailed(task, tr("打开文件失败").toStdWString());
            if (ok)
                ok = download(task, item, i, target);
            if (!ok && stopRequested())
                return leaveForNextStart(task);
            if (!ok) {
                std::lock_guard lock(mutex);
                SPDLOG_WARN("download fail. task id:{}, name:{}, status:{}, reason:{}", task->id, utf8(task->name),
                            taskStatusName(task->status), utf8(task->reason));
                emitTaskStatusChanged(task, task->status, task->reason);
                return false;
            }
            fetched.push_back(target);
        }
        if (!finishItem(task, item, fetched))
            return false;
    }

    std::lock_guard lock(mutex);
    // A removal asked while the last item was unpacked or installed is kept.
    if (task->status == REMOVED) {
        emitTaskStatusChanged(task, REMOVED, task->reason);
        return false;
    }
    // A game is recorded as installed only with everything it needs: a failed emulator or
    // module after its own item would leave it shown as playable when it cannot start. The
    // completion is handed over before FINISHED, so the library says installed by the time the
    // buttons offer the launch.
    for (const DownloadTaskItemPtr &item : items)
        if (item->itemType == ITEM_GAME && item->finished)
            completeGame(item->targetId);
    emitTaskStatusChanged(task, FINISHED, std::wstring());
    return true;
}

void DownloadMgr::completeGame(int32_t gameId)
{
    Handler::runInMain([this, gameId] {
        auto game = std::make_shared<db::Game>();
        // Read again at each try: the row may have changed on this thread meanwhile.
        HoldRetry::run(
            this,
            [gameId, game] {
                db::Result done = DbUtil::getById(gameId, *game);
                if (done.found()) {
                    game->update_time = SysUtil::currentSeconds();
                    game->installed = true;
                    GameUtil::fillGameNames(*game);
                    done = DbUtil::replace(*game);
                }
                return done;
            },
            [this, game](const db::Result &done) {
                if (done.ok()) {
                    emit dbGameFinished(static_cast<uint64_t>(game->id));
                    return;
                }
                // The files stay in place; the player learns that the library does not hold the
                // game, and why when the file said.
                const QString unrecorded = QCoreApplication::translate("DownloadMgr", "游戏已下载，但无法记入游戏库");
                Reporter::error(done.failed() ? LibraryFault::text(unrecorded, done.fault())
                                              : QCoreApplication::translate("DownloadMgr", "游戏已下载，但无法记入游戏库（%1）")
                                                    .arg(QString::fromStdString(DbUtil::filePath())));
            });
    });
}

bool DownloadMgr::resolveItem(const DownloadTaskPtr &task, const DownloadTaskItemPtr &item)
{
    bool multiFile, secureInstaller;
    std::vector<std::string> candidates;
    {
        std::lock_guard lock(mutex);
        multiFile = item->multiFile;
        for (const tagDownloadTaskItemUrl &url : item->urls)
            candidates.push_back(utf8(url.url));
        // An update's installer at an https address is no mirror to choose: it is the one
        // address the update service gave, and the mirror probe speaks plain http only. It is
        // taken as it is; its size request below (over TLS) tells whether it answers.
        secureInstaller = item->itemType == ITEM_INSTALLER && candidates.size() == 1 && isHttps(candidates.front());
    }
    std::string chosen;
    const bool probe = !multiFile && !secureInstaller;
    if (probe)
        chosen = TKHttp::getUrlEffective(candidates);

    std::vector<tagDownloadTaskItemUrl> urls;
    {
        std::lock_guard lock(mutex);
        if (probe) {
            item->urls.clear();
            if (!chosen.empty()) {
                tagDownloadTaskItemUrl record;
                record.url = StrUtil::utf8ToWide(chosen);
                item->urls.push_back(record);
            }
        }
        for (tagDownloadTaskItemUrl &url : item->urls)
            url.totalSize = url.received = url.cachedSize = 0;
        item->urls.erase(std::remove_if(item->urls.begin(), item->urls.end(),
                                        [](const tagDownloadTaskItemUrl &u) { return u.url.empty(); }),
                         item->urls.end());
        // Volumes in URL order: the first volume first.
        std::sort(item->urls.begin(), item->urls.end(),
                  [](const tagDownloadTaskItemUrl &a, const tagDownloadTaskItemUrl &b) { return a.url < b.url; });
        urls = item->urls;
    }
    if (urls.empty()) {
        SPDLOG_ERROR("download fail. id:{}, name:{}, urls is empty", task->id, utf8(task->name));
        return fail(task, tr("无效地址(-2)").toStdWString());
    }
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (stopRequested())
            return leaveForNextStart(task);
        const std::string url = utf8(urls[i].url);
        std::string hostPart, path;
        int error = 0;
        const uint64_t size = splitUrl(url, hostPart, path) ? TKHttp::getContentLength(hostPart, path, &error) : 0;
        if (size == 0) {
            SPDLOG_ERROR("download fail. name:{}, invalid url:{}", utf8(task->name), url);
            // A secure connection that failed (a certificate that does not verify) says so.
            if (isTlsError(error))
                return fail(task, tr("网络错误").toStdWString() + L" (" + StrUtil::utf8ToWide(TKHttp::errorText(error)) + L")");
            return fail(task, tr("无效地址(-3)").toStdWString());
        }
        SPDLOG_DEBUG("url {} total size {}", url, size);
        std::lock_guard lock(mutex);
        tagDownloadTaskItemUrl &record = item->urls[i];
        record.totalSize = static_cast<int64_t>(size);
        const std::wstring target = getTargetPath(*item, record);
        record.cachedSize = target.empty() ? 0 : static_cast<int64_t>(FileUtil::getFileSize(target + L".cache"));
        SPDLOG_DEBUG("url {} cache size {}", url, record.cachedSize);
    }
    return true;
}

bool DownloadMgr::finishItem(const DownloadTaskPtr &task, const DownloadTaskItemPtr &item,
                             const std::vector<std::wstring> &fetched)
{
    bool multiFile, unzip;
    int32_t itemType, itemId, targetId;
    std::wstring saveDir;
    std::optional<db::Emulator> emulatorRow;
    {
        std::lock_guard lock(mutex);
        SPDLOG_INFO("download success. filename {}", utf8(item->fileName));
        multiFile = item->multiFile;
        unzip = item->unzip;
        itemType = item->itemType;
        itemId = item->id;
        targetId = item->targetId;
        saveDir = item->saveDir;
        emulatorRow = item->emulator;
    }
    if ((multiFile || unzip) && fetched.empty())
        return fail(task, tr("无效地址(-2)").toStdWString());
    // The files are here: a pause asked now lets the unpacking finish and stops before the next
    // item (the status stays the user's).
    if (multiFile || unzip)
        advance(task, UNZIPING);
    // A quit cancels the unpacking: the item stays unfinished and its files stay, so the next
    // start takes the task up as after a pause.
    const std::function<bool()> stopped = stopCheck();
    // A full disk is the user's to mend, as for the download: the reason names the folder.
    const std::wstring noRoomReason = tr("磁盘空间不足").toStdWString() + L" (" + saveDir + L")";
    bool noRoom = false;
    if (multiFile) {
        SPDLOG_DEBUG("extract1 file {}", utf8(fetched.front()));
        if (!ZipUtil::extract(fetched.front(), saveDir, stopped, &noRoom)) {
            if (stopped())
                return leaveForNextStart(task);
            SPDLOG_ERROR("id {} unzip1 {} fail.", task->id, utf8(fetched.front()));
            return fail(task, noRoom ? noRoomReason : tr("解压缩失败1").toStdWString());
        }
    }
    if (unzip) {
        if (!ZipUtil::extract(fetched.front(), saveDir, stopped, &noRoom)) {
            if (stopped())
                return leaveForNextStart(task);
            SPDLOG_ERROR("id {} unzip2 {} fail.", task->id, utf8(fetched.front()));
            return fail(task, noRoom ? noRoomReason : tr("解压缩失败2").toStdWString());
        }
        for (const std::wstring &file : fetched)
            FileUtil::remove(file);
    }

    // A game item is completed with its task (doDownloadTask).
    if (itemType == ITEM_EMULATOR) {
        Handler::runInMain([this, targetId, emulatorRow] {
            HoldRetry::run(
                this,
                [targetId, emulatorRow] {
                    db::Emulator emulator;
                    db::Result done = DbUtil::getById(targetId, emulator);
                    // A row the library lost meanwhile (the program removes none: the file was
                    // changed under it) is written again as the item was made from it.
                    const bool lost = done.missing() && emulatorRow;
                    if (lost)
                        emulator = *emulatorRow;
                    if (done.found() || lost) {
                        emulator.installed = true;
                        done = DbUtil::replace(emulator);
                    }
                    return done;
                },
                [](const db::Result &done) {
                    // Unrecorded, the next launch would fetch it again: the player learns why.
                    if (done.failed())
                        Reporter::error(LibraryFault::text(QCoreApplication::translate("DownloadMgr", "模拟器已下载，但无法记入游戏库"), done.fault()));
                });
        });
    } else if (itemType == ITEM_MODULE) {
        advance(task, INSTALLING);
        const std::shared_ptr<RuntimeModule> module = ModuleUtil::findModule(itemId - 10000);
        if (!module) {
            SPDLOG_ERROR("id {} not exist module id {}", task->id, itemId - 10000);
            return fail(task, tr("安装组件失败1").toStdWString());
        }
        std::wstring why;
        if (!ModuleUtil::installModule(*module, &why, stopped)) {
            if (stopped())
                return leaveForNextStart(task);
            SPDLOG_ERROR("id {} install module {} fail", task->id, module->record().name);
            return fail(task, why.empty() ? tr("安装组件失败2").toStdWString() : tr("安装组件失败2").toStdWString() + L" (" + why + L")");
        }
    }

    std::lock_guard lock(mutex);
    item->finished = true;
    if (task->status == UNZIPING || task->status == INSTALLING)
        setTaskStatus(task, DOWNLOADING, task->reason);
    return true;
}

bool DownloadMgr::download(const DownloadTaskPtr &task, const DownloadTaskItemPtr &item, std::size_t index,
                           const std::wstring &target)
{
    // The URL record is reached by its index under the lock each time: the screens may refill
    // an item's URL list while it is fetched.
    auto withUrl = [&](auto f) {
        std::lock_guard lock(mutex);
        if (index < item->urls.size())
            f(item->urls[index]);
    };
    std::wstring saveDir, fileName, urlText;
    std::string md5;
    int32_t itemId, itemType;
    int64_t totalSize, cachedSize, itemTotal;
    {
        std::lock_guard lock(mutex);
        itemType = item->itemType;
        saveDir = item->saveDir;
        fileName = item->fileName;
        md5 = item->md5;
        itemId = item->id;
        itemTotal = item->totalSize();
        if (index >= item->urls.size())
            return false;
        urlText = item->urls[index].url;
        totalSize = item->urls[index].totalSize;
        cachedSize = item->urls[index].cachedSize;
    }
    SPDLOG_INFO("save filepath {}, url {}", utf8(target), utf8(urlText));
    // A game's download folder that the library holds games in, or that the library could not
    // answer for, is never made again: renamed away or on a drive that is not mounted, the game
    // would land where the library is not. A file in the place of that folder or of one below
    // it on the way to the game's (put there while the task waited) is named as such, not as a
    // game file that cannot be opened.
    if (itemType == ITEM_GAME) {
        if (const QString refusal = DownloadFolder::refusalOfGameDir(saveDir, tr("下载失败")); !refusal.isEmpty()) {
            SPDLOG_WARN("download refused, task id {}: {}", task->id, refusal.toStdString());
            return markFailed(task, refusal.toStdWString());
        }
    }
    FileUtil::createDirs(saveDir);

    if (!md5.empty()) {
        const std::string digest = fileMd5(saveDir + L"/" + plainFileName(fileName), stopCheck());
        if (!digest.empty() && digest == md5) {
            SPDLOG_DEBUG("task item {}, md5 ok {}", itemId, md5);
            return true;
        }
        // A quit during the check: nothing is decided about the file.
        if (stopRequested())
            return false;
    }
    const std::wstring companion = target + L".cache";
    if (cachedSize == totalSize)
        return placeCompanion(task, *item, totalSize, target);
    if (cachedSize > totalSize) {
        cachedSize = 0;
        withUrl([](tagDownloadTaskItemUrl &url) { url.cachedSize = 0; });
    }

    std::string hostPart, path;
    if (!splitUrl(utf8(urlText), hostPart, path))
        return markFailed(task, tr("无效地址(-3)").toStdWString());
    SPDLOG_DEBUG("download. filename {} total size {}", utf8(fileName), itemTotal);
    FileTransfer::Request request;
    request.hostPart = hostPart;
    request.path = path;
    request.companion = utf8(companion);
    request.offset = cachedSize;
    request.expectedSize = totalSize;
    request.readTimeoutSec = readTimeoutSec.load();
    request.progress = [&](uint64_t current, uint64_t total) { return onProgress(task, item, index, current, total); };
    request.restarted = [&] {
        withUrl([](tagDownloadTaskItemUrl &url) { url.cachedSize = url.received = 0; });
    };
    const FileTransfer::Result result = FileTransfer::run(request);
    // A quit cancels the transfer or cuts its connection: no failure of the task.
    if (stopRequested() && result.outcome != FileTransfer::Outcome::Complete)
        return false;

    // A reason the task holds already (set while the transfer ran) is kept.
    auto heldReasonOr = [&](const std::wstring &reason) {
        std::lock_guard lock(mutex);
        return task->reason.empty() ? reason : task->reason;
    };
    auto dropCompanion = [&] {
        FileUtil::remove(companion);
        withUrl([](tagDownloadTaskItemUrl &url) { url.cachedSize = url.received = 0; });
    };

    switch (result.outcome) {
    case FileTransfer::Outcome::Complete:
        return placeCompanion(task, *item, totalSize, target);
    case FileTransfer::Outcome::Cancelled:
        return false;
    case FileTransfer::Outcome::OpenFailed:
        // Named, so that the player can see what is wrong with it (a file in a folder's place).
        return markFailed(task, tr("打开文件失败").toStdWString() + L" (" + saveDir + L")");
    case FileTransfer::Outcome::NoRoom:
    case FileTransfer::Outcome::WriteFailed: {
        SPDLOG_ERROR("write error. errno {}, task->id {}, file {}", result.writeErrno, task->id, utf8(companion));
        // The bytes written so far stay, and a retry continues after them: the task shows them.
        const int64_t kept = result.companionSize;
        withUrl([kept](tagDownloadTaskItemUrl &url) { url.received = std::max<int64_t>(kept - url.cachedSize, 0); });
        // A full disk is the user's to mend: the reason names the folder to make room in.
        if (result.outcome == FileTransfer::Outcome::NoRoom)
            return markFailed(task, tr("磁盘空间不足").toStdWString() + L" (" + saveDir + L")");
        return markFailed(task, tr("写入文件失败").toStdWString());
    }
    case FileTransfer::Outcome::WrongRange:
        // The mirror mishandles ranges: the next run asks for the whole file.
        SPDLOG_ERROR("request error. wrong range, task->id {}, url {}, headers {}", task->id, utf8(urlText), result.headers);
        dropCompanion();
        return markFailed(task, tr("服务器返回的数据范围错误").toStdWString());
    case FileTransfer::Outcome::WrongLength:
    case FileTransfer::Outcome::TooLong:
        SPDLOG_ERROR("request error. length differs from {}, task->id {}, url {}, headers {}", totalSize, task->id,
                     utf8(urlText), result.headers);
        if (result.outcome == FileTransfer::Outcome::TooLong)
            dropCompanion();
        return markFailed(task, tr("文件大小不符").toStdWString());
    case FileTransfer::Outcome::HttpError: {
        SPDLOG_ERROR("header: {}location: {}", result.headers, result.location);
        {
            std::lock_guard lock(mutex);
            SPDLOG_ERROR("request error. http code:{}, reason:{}, task->id {}, name:{}, status:{}", result.status,
                         result.reasonPhrase, task->id, utf8(task->name), taskStatusName(task->status));
        }
        if (result.status == 416)
            dropCompanion(); // the kept bytes do not fit the file the mirror has now
        return markFailed(task, heldReasonOr(StrUtil::utf8ToWide(result.reasonPhrase + "(" + std::to_string(result.status) + ")")));
    }
    case FileTransfer::Outcome::NetworkError:
        break;
    }
    if (result.error == 0)
        return false;
    const std::string text = TKHttp::errorText(result.error);
    {
        std::lock_guard lock(mutex);
        SPDLOG_ERROR("request error. code:{}, reason:{}, task->id {}, name:{}, status:{}", result.error, text, task->id,
                     utf8(task->name), taskStatusName(task->status));
    }
    return markFailed(task, heldReasonOr(tr("网络错误").toStdWString() + L" (" + StrUtil::utf8ToWide(text) + L")"));
}

bool DownloadMgr::placeCompanion(const DownloadTaskPtr &task, const tagDownloadTaskItem &item, int64_t expectedSize,
                                 const std::wstring &target)
{
    const std::wstring companion = target + L".cache";
    std::string md5;
    bool mainFile;
    {
        std::lock_guard lock(mutex);
        md5 = item.md5;
        mainFile = !item.multiFile && target == getTargetPath(item, tagDownloadTaskItemUrl());
    }
    const auto size = static_cast<int64_t>(FileUtil::getFileSize(companion));
    if (size != expectedSize) {
        SPDLOG_ERROR("download fail. {} has {} bytes of {}", utf8(companion), size, expectedSize);
        // A short file is continued next time; a longer one is not this file.
        if (size > expectedSize) {
            FileUtil::remove(companion);
            return markFailed(task, tr("文件大小不符").toStdWString());
        }
        return markFailed(task, tr("文件不完整").toStdWString());
    }
    if (mainFile && !md5.empty()) {
        const std::string digest = fileMd5(companion, stopCheck());
        // A quit during the check keeps the fetched bytes: the next start checks them again.
        if (digest.empty() && stopRequested())
            return false;
        if (digest != md5) {
            SPDLOG_ERROR("download fail. {} md5 {}, expected {}", utf8(companion), digest, md5);
            FileUtil::remove(companion);
            return markFailed(task, tr("文件校验失败").toStdWString());
        }
    }
    if (!FileUtil::rename(companion, target))
        return markFailed(task, tr("移动文件失败").toStdWString());
    return true;
}

bool DownloadMgr::onProgress(const DownloadTaskPtr &task, const DownloadTaskItemPtr &item, std::size_t index,
                             uint64_t current, uint64_t total)
{
    const int64_t now = SysUtil::currentSeconds();
    std::lock_guard lock(mutex);
    if (static_cast<uint64_t>(now - task->lastProgressSec) < 1 && current != total)
        return true;
    task->lastProgressSec = now;
    if (index < item->urls.size())
        item->urls[index].received = static_cast<int64_t>(current);
    const int32_t status = task->status;
    if (status == DOWNLOADING)
        emitTaskStatusChanged(task, status, task->reason);
    // A quit cancels the transfer and leaves the task as it is (doDownloadTask).
    return status == DOWNLOADING && !stopRequested();
}
