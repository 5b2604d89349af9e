/*
 * Drives the tile button from the download queue's status signals. onTaskStatusChanged filters by
 * target id and item type, binds to a task the queue still holds, sets the caption and fill, and
 * unbinds on finish, failure or removal. onClicked chooses its action by comparing the caption
 * with the same translated texts the status handler sets, so those texts must stay identical.
 * start records the target before queueing, so the first status signal already matches the button.
 */
#include "ui/gameitem/ProgressButton.h"

#include "app/Config.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"

#include <QStyle>

#include <mutex>

#include <spdlog/spdlog.h>

ProgressButton::ProgressButton(QWidget *parent) : QProgressButton(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    m_launchText = tr("启动");
    m_getText = tr("获取");
    // Theme 1 takes the lighter track colour; the theme is read only here, at construction.
    m_trackColor = QColor(Config::instance().Theme == 1 ? "#AEB2E3" : "#4A4A5C");
    m_progressColor = QColor("#956BFF");
    if (DownloadMgr *mgr = DownloadMgr::instance())
        connect(mgr, &DownloadMgr::taskStatusChanged, this, &ProgressButton::onTaskStatusChanged);
    connect(this, &QPushButton::clicked, this, &ProgressButton::onClicked);
    // The caption in the accent colour would vanish on the progress fill: while a fill is shown
    // the style sheet gives it the theme's text colour ("filling").
    connect(this, &QProgressButton::progressChange, this, [this](float progress) {
        const bool filling = progress > 0 && progress < 100;
        // Restyling happens only when the state flips; for example, ticks from 10 to 11 percent do
        // nothing, while 0 and 100 count as not filling.
        if (property("filling").toBool() == filling)
            return;
        setProperty("filling", filling);
        style()->unpolish(this);
        style()->polish(this);
    });
}

bool ProgressButton::start(std::shared_ptr<DownloadTask> task)
{
    if (!task)
        return false;
    if (task->items.empty()) {
        SPDLOG_WARN("task {} items is empty. id {}", StrUtil::wideToUtf8(task->name), task->id);
        return false;
    }
    // A bound button refuses a second task.
    if (taskId != 0) {
        SPDLOG_WARN("the task id neq 0 at start");
        return false;
    }
    taskId = static_cast<uint64_t>(task->id);
    targetId = task->items.front()->targetId;
    itemType = task->items.front()->itemType;
    task->status = IDLE;
    if (DownloadMgr::insertTask(task))
        return true;
    // Another task has the id: this button stands for no task.
    SPDLOG_WARN("task refused by the queue. id {}", task->id);
    taskId = 0;
    return false;
}

bool ProgressButton::bindable(int64_t id)
{
    DownloadMgr *mgr = DownloadMgr::instance();
    if (!mgr)
        return false;
    // The queue's task list is read under its mutex; the first task with the id decides.
    std::lock_guard lock(mgr->mutex);
    for (const auto &task : mgr->tasks)
        if (task->id == id)
            return task->status != REMOVED;
    return false;
}

void ProgressButton::showGameAction(bool launch)
{
    setText(launch ? m_launchText : m_getText);
    m_face = launch ? Face::Launch : Face::Get;
}

void ProgressButton::setCaptions(const QString &finished, const QString &idle)
{
    m_launchText = finished;
    m_getText = idle;
}

void ProgressButton::onTaskStatusChanged(DownloadInfo info)
{
    // Signals for other targets or item types are ignored, which lets many buttons share one
    // queue.
    if (info.targetId != targetId || info.itemType != itemType)
        return;
    // The bound task is followed to its end; another only while the queue holds it (an
    // announcement delivered late may speak of a task removed meanwhile).
    if (static_cast<int64_t>(taskId) != info.taskId && !bindable(info.taskId))
        return;
    // Binds to the announced task, or rebinds if another task for the same target now runs.
    taskId = static_cast<uint64_t>(info.taskId);
    const bool ends = info.status == FAILED || info.status == REMOVED || info.status == FINISHED;
    // READY and READY_OK keep the current face and caption.
    if (!ends && info.status != READY && info.status != READY_OK)
        m_face = Face::Task;
    switch (info.status) {
    case IDLE:
        setProgress(0);
        setText(tr("就绪"));
        break;
    case READY:
    case READY_OK:
        break;
    case DOWNLOADING: {
        uint64_t percent = 0;
        // For example, cached 40 plus received 10 of total 200 gives (50 × 100) / 200 = 25
        // percent, truncated by integer division. A total of 0 leaves the percentage at 0 rather
        // than dividing by zero.
        if (info.totalSize != 0)
            percent = (static_cast<uint64_t>(info.cachedSize) + static_cast<uint64_t>(info.received)) * 100
                      / static_cast<uint64_t>(info.totalSize);
        setProgress(static_cast<float>(percent));
        setText(tr("暂停"));
        break;
    }
    case PAUSE:
        setText(tr("恢复"));
        break;
    case UNZIPING:
        setText(tr("解压中"));
        break;
    case FAILED:
    case REMOVED:
        setProgress(0);
        setText(m_getText);
        m_face = Face::Get;
        // Unbound again, so the next click goes to the owner's get flow.
        taskId = 0;
        if (info.status == FAILED)
            emit taskFailed(QString::fromStdWString(info.reason));
        break;
    case FINISHED:
        setProgress(0);
        setText(m_launchText);
        m_face = Face::Launch;
        taskId = 0;
        break;
    case INSTALLING:
        setText(tr("安装中"));
        break;
    default:
        break;
    }
}

void ProgressButton::onClicked()
{
    // An unbound click is left entirely to the owner.
    if (taskId == 0) {
        emit clickHandled(Click::Unbound);
        return;
    }
    SPDLOG_DEBUG("on clicked. taskId {}, text {}", taskId, text().toStdString());
    const QString caption = text();
    const auto id = static_cast<int32_t>(taskId);
    Click what = Click::Ignored;
    // A click on "就绪" removes the waiting task and unbinds at once, without waiting for a REMOVED
    // signal. Captions such as unpacking or installing stay Ignored.
    if (caption == tr("暂停")) {
        DownloadMgr::pause(id);
        what = Click::Paused;
    } else if (caption == tr("恢复")) {
        DownloadMgr::resume(id);
        what = Click::Resumed;
    } else if (caption == tr("就绪")) {
        DownloadMgr::remove(id);
        taskId = 0;
        what = Click::TakenBack;
    }
    emit clickHandled(what);
}
