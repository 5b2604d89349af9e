/*
 * The row widget for one download task: it builds its card by hand, shows DownloadInfo snapshots
 * and acts on the download queue from its buttons. setInfo first normalises a finished snapshot,
 * then picks the texts, the progress and the button states by status. The pause button's caption
 * also decides what on_btnPause_clicked does. resume checks the queue under DownloadMgr's mutex
 * and, for a game item with no addresses, fetches them on a BackgroundJob before asking the queue
 * to resume. Deleting drops the record before the queue is touched, and the library's game or
 * emulator removals mark a matching row REMOVED both on screen and in DownloadRecords.
 */
#include "ui/download/DownloadWidget.h"

#include "app/BackgroundJob.h"
#include "app/TkUtil.h"
#include "common/QtFormat.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/DownloadRecords.h"
#include "download/TaskStatus.h"
#include "records/DownloadUrl.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/SignalMgr.h"
#include "ui/gameitem/GameActions.h"
#include "web/TKHttp.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace {

QString sizeText(int64_t bytes)
{
    // A negative count is clamped to 0 before the unsigned cast, so -5 shows as zero bytes rather
    // than wrapping to a huge size.
    return QString::fromStdString(TkUtil::formatSize(static_cast<uint64_t>(std::max<int64_t>(bytes, 0))));
}

// The part of the task held, in percent of its total (0 to 100); 0 without a total.
int percentDone(const DownloadInfo &info)
{
    // Example: cachedSize 300, received 200 and totalSize 1000 give (300 + 200) * 100 / 1000 = 50;
    // the clamp keeps bytes counted past the total at 100.
    if (info.totalSize <= 0)
        return 0;
    return static_cast<int>(std::clamp<int64_t>((info.cachedSize + info.received) * 100 / info.totalSize, 0, 100));
}

// Whether a task with the id is in the queue.
bool taskQueued(int64_t taskId)
{
    // Without a manager instance no task counts as queued, so resume and delete take their
    // not-queued paths.
    DownloadMgr *mgr = DownloadMgr::instance();
    if (!mgr)
        return false;
    // The task list is read under the queue's own mutex, the same lock resume takes around the
    // item's fields.
    std::lock_guard lock(mgr->mutex);
    for (const auto &task : mgr->tasks) {
        if (task->id == taskId)
            return true;
    }
    return false;
}

// Carries the result of getDownloadUrl out of the background job: its code, the parsed addresses
// and a copy of the message string.
struct UrlReply
{
    int code = 0;
    apifox::DownloadUrl reply;
    std::string msg;
};

} // namespace

struct DownloadWidget::Form
{
    QFrame *frmCard;
    QCheckBox *chk;
    QLabel *lblIco;
    QLabel *lblName;
    QProgressBar *pb;
    QLabel *lblSize;
    QLabel *lblLossTime;
    QLabel *lblSpeed;
    QPushButton *btnPause;
    QPushButton *btnRun;
    QPushButton *btnRemove;
};

DownloadWidget::DownloadWidget() : ui(new Form)
{
    buildForm();
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_MouseTracking);
    ui->pb->setValue(0);
    if (SignalMgr *hub = SignalMgr::instance()) {
        connect(hub, &SignalMgr::gameRemoved, this, &DownloadWidget::onGameRemoved);
        connect(hub, &SignalMgr::emulatorRemoved, this, &DownloadWidget::onEmulatorRemoved);
    }
    // This relies on the object names set in buildForm: "btnPause" is what binds
    // on_btnPause_clicked, and the same holds for btnRun and btnRemove.
    QMetaObject::connectSlotsByName(this);
}

DownloadWidget::~DownloadWidget()
{
    delete ui;
}

void DownloadWidget::buildForm()
{
    setObjectName(QStringLiteral("DownloadWidget"));
    resize(690, 92);
    auto *horizontalLayout_3 = new QHBoxLayout(this);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    ui->frmCard = new QFrame(this);
    ui->frmCard->setObjectName(QStringLiteral("frmCard"));
    ui->frmCard->setFrameShape(QFrame::StyledPanel);
    ui->frmCard->setFrameShadow(QFrame::Raised);
    auto *horizontalLayout_2 = new QHBoxLayout(ui->frmCard);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    ui->chk = new QCheckBox(ui->frmCard);
    ui->chk->setObjectName(QStringLiteral("chk"));
    horizontalLayout_2->addWidget(ui->chk);
    ui->lblIco = new QLabel(ui->frmCard);
    ui->lblIco->setObjectName(QStringLiteral("lblIco"));
    ui->lblIco->setFixedSize(90, 90);
    ui->lblIco->setScaledContents(true);
    horizontalLayout_2->addWidget(ui->lblIco);

    auto *verticalLayout = new QVBoxLayout;
    ui->lblName = new QLabel(ui->frmCard);
    ui->lblName->setObjectName(QStringLiteral("lblName"));
    ui->lblName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout->addWidget(ui->lblName);
    ui->pb = new QProgressBar(ui->frmCard);
    ui->pb->setObjectName(QStringLiteral("pb"));
    ui->pb->setFixedHeight(6);
    ui->pb->setTextVisible(false);
    verticalLayout->addWidget(ui->pb);
    auto *horizontalLayout = new QHBoxLayout;
    ui->lblSize = new QLabel(ui->frmCard);
    ui->lblSize->setObjectName(QStringLiteral("lblSize"));
    ui->lblSize->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout->addWidget(ui->lblSize, 1);
    ui->lblLossTime = new QLabel(ui->frmCard);
    ui->lblLossTime->setObjectName(QStringLiteral("lblLossTime"));
    ui->lblLossTime->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(ui->lblLossTime, 1);
    ui->lblSpeed = new QLabel(ui->frmCard);
    ui->lblSpeed->setObjectName(QStringLiteral("lblSpeed"));
    ui->lblSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout->addWidget(ui->lblSpeed, 1);
    verticalLayout->addLayout(horizontalLayout);
    horizontalLayout_2->addLayout(verticalLayout, 1);

    auto *horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setContentsMargins(16, 0, 0, 0);
    auto makeButton = [&](QPushButton *&button, const char *name) {
        button = new QPushButton(ui->frmCard);
        button->setObjectName(QLatin1String(name));
        button->setFixedWidth(75);
        horizontalLayout_4->addWidget(button);
    };
    makeButton(ui->btnPause, "btnPause");
    makeButton(ui->btnRun, "btnRun");
    makeButton(ui->btnRemove, "btnRemove");
    ui->btnPause->setIconSize(QSize(32, 32));
    ui->btnRun->setIconSize(QSize(32, 32));
    horizontalLayout_2->addLayout(horizontalLayout_4);
    horizontalLayout_3->addWidget(ui->frmCard);
    retranslateUi();
}

void DownloadWidget::retranslateUi()
{
    setWindowTitle(tr("DownloadWidget"));
    // The size, time and speed placeholders below stand until the next setInfo, which is why
    // changeEvent reapplies the snapshot after retranslating.
    ui->lblName->setText(tr("游戏名"));
    ui->lblSize->setText(QStringLiteral("0KB"));
    ui->lblLossTime->setText(QStringLiteral("00:00:00"));
    ui->lblSpeed->setText(QStringLiteral("0KB/S"));
    ui->btnPause->setText(tr("暂停"));
    ui->btnRun->setText(tr("运行"));
    ui->btnRemove->setText(tr("删除"));
}

void DownloadWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // retranslateUi has just reset every label to its placeholder, so the stored snapshot is
        // shown again to restore the real texts.
        const DownloadInfo info = m_info;
        setInfo(info);
    }
}

bool DownloadWidget::isChecked() const
{
    return ui->chk->isChecked();
}

void DownloadWidget::setChecked(bool checked)
{
    ui->chk->setChecked(checked);
}

void DownloadWidget::setUnrestored(bool unrestored)
{
    m_unrestored = unrestored;
}

QLabel *DownloadWidget::iconLabel() const
{
    return ui->lblIco;
}

void DownloadWidget::setInfo(const DownloadInfo &snapshot)
{
    m_info = snapshot;
    // A finished task is the whole of what it fetched under its own name, not its last file.
    if (m_info.status == FINISHED) {
        // A finished task with an empty name keeps the title it already had.
        m_info.title = m_info.name.empty() ? m_info.title : m_info.name;
        m_info.cachedSize = m_info.totalSize;
        m_info.received = 0;
    }
    const DownloadInfo &info = m_info;
    ui->lblName->setText(QString::fromStdWString(info.title));
    ui->lblSize->setText(sizeText(info.cachedSize + info.received) + "/" + sizeText(info.totalSize));
    // Only a finished game can be run; an emulator row never shows the run button.
    const bool runnable = info.status == FINISHED && info.itemType == ITEM_GAME;
    ui->btnRun->setVisible(runnable);
    // A finished task has nothing to pause: its row says it succeeded and offers no caption.
    ui->btnPause->setVisible(info.status != FINISHED);

    // This also re-enables the button, because the UNZIPING, FINISHED and REMOVED snapshots
    // disable it and a later snapshot must undo that.
    auto pauseCaption = [this](const QString &caption) {
        ui->btnPause->setText(caption);
        ui->btnPause->setEnabled(true);
    };
    // A stopped task shows the part it holds, which a resume or retry continues after.
    auto keptProgress = [this, &info] {
        if (info.totalSize > 0)
            ui->pb->setValue(percentDone(info));
    };
    switch (info.status) {
    case IDLE:
        ui->lblSpeed->setText(tr("就绪"));
        pauseCaption(tr("暂停"));
        break;
    case READY:
    case READY_OK:
        ui->lblSpeed->setText(tr("准备下载"));
        pauseCaption(tr("暂停"));
        break;
    case DOWNLOADING: {
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        const int64_t elapsed = now - info.startSec;
        // A start in the future (the clock was set back) is no time yet either.
        if (elapsed <= 0 || info.totalSize == 0)
            return;
        ui->lblLossTime->setText(QString::fromStdString(
            TkUtil::formatDuration(static_cast<uint64_t>(info.startSec), static_cast<uint64_t>(now))));
        // The speed counts only received, not cachedSize, so bytes held from before do not inflate
        // it. For example, 10 MB received over 5 s shows 2 MB/S.
        ui->lblSpeed->setText(sizeText(info.received / elapsed) + "/S");
        ui->pb->setValue(percentDone(info));
        pauseCaption(tr("暂停"));
        break;
    }
    case PAUSE:
        ui->lblSpeed->setText(tr("已暂停"));
        pauseCaption(tr("恢复"));
        keptProgress();
        break;
    case UNZIPING:
        ui->lblSpeed->setText(tr("解压中"));
        ui->btnPause->setEnabled(false);
        break;
    case FAILED:
        // A task failed in an earlier run is restored without its reason: it still says it failed.
        ui->lblSpeed->setText(info.reason.empty() ? tr("下载失败") : QString::fromStdWString(info.reason));
        pauseCaption(tr("重试"));
        keptProgress();
        break;
    case FINISHED:
        ui->lblSpeed->setText(tr("下载成功"));
        ui->btnPause->setEnabled(false);
        ui->lblLossTime->clear();
        ui->pb->setValue(100);
        break;
    // An installing snapshot changes no text or button; the row keeps what the previous snapshot
    // showed.
    case INSTALLING:
        break;
    case REMOVED:
        ui->lblSpeed->setText(tr("已删除"));
        ui->btnPause->setEnabled(false);
        break;
    default:
        break;
    }
    // With no known total there is nothing to compare against, so the size and elapsed-time labels
    // are hidden.
    ui->lblSize->setVisible(info.totalSize != 0);
    ui->lblLossTime->setVisible(info.totalSize != 0);
}

void DownloadWidget::on_btnPause_clicked()
{
    // The caption stands for the state: "暂停" appears only while the task can be paused, and "恢复"
    // or "重试" route to resume. Both sides use the same tr call, so the check holds in any
    // language.
    if (ui->btnPause->text() == tr("暂停"))
        DownloadMgr::pause(static_cast<int32_t>(m_info.taskId));
    else
        resume();
}

void DownloadWidget::resume()
{
    const int64_t taskId = m_info.taskId;
    // A task that is not queued cannot be resumed here; only an unrestored row hands the work to
    // the page.
    if (!taskQueued(taskId)) {
        if (m_unrestored) {
            // The task was not restored for want of a library read: the page tries again.
            emit restoreWanted(taskId);
            return;
        }
        SPDLOG_WARN("resume refused, task not queued. id {}", taskId);
        AppUtil2::error(tr("下载任务已不存在，请重新获取"));
        return;
    }
    if (m_info.itemType == ITEM_GAME) {
        // The row's own task's item: an earlier task of the same game (finished, or got again
        // after a removal) may still be queued with its own.
        DownloadTaskItemPtr item = DownloadMgr::taskItem(taskId, m_info.targetId);
        if (!item) {
            SPDLOG_WARN("resume refused, game item gone. task id {}, game id {}", taskId, m_info.targetId);
            AppUtil2::error(tr("下载任务已不存在，请重新获取"));
            return;
        }
        // finished and urls are read under the queue's mutex because the worker shares the item.
        bool needsUrls;
        {
            std::lock_guard lock(DownloadMgr::instance()->mutex);
            needsUrls = !item->finished && item->urls.empty();
        }
        // A task restored from its record knows no address yet (a game fetched already needs
        // none: the worker skips it).
        if (needsUrls) {
            const auto gameId = static_cast<uint64_t>(m_info.targetId);
            // The request runs off the GUI thread while this call waits. Without a result, the
            // resume stops and shows no message.
            const auto reply = BackgroundJob::wait(this, [gameId] {
                UrlReply r;
                auto msg = std::make_shared<std::string>();
                // getDownloadUrl reports its message through a shared string, which is copied into
                // the reply so it outlives the job.
                r.code = TKHttp::getDownloadUrl(gameId, r.reply, msg);
                r.msg = *msg;
                return r;
            });
            if (!reply)
                return;
            if (reply->code != TKHttp::RESULT_OK) {
                AppUtil2::error(QString::fromStdString(reply->msg));
                return;
            }
            bool filled;
            {
                std::lock_guard lock(DownloadMgr::instance()->mutex);
                // setItemUrls is called under the queue's lock, like the read above; a false
                // return leaves the item without addresses and stops the resume.
                filled = DownloadMgr::setItemUrls(item, reply->reply);
            }
            if (!filled) {
                AppUtil2::error(tr("获取下载地址失败"));
                return;
            }
        }
    }
    // A retry whose game the library would not read or let move to the download folder now set
    // stays failed: the files would land where the library does not look.
    if (const db::Fault fault = DownloadMgr::resume(static_cast<int32_t>(taskId)); fault != db::Fault::None)
        AppUtil2::libraryFailed(tr("重试失败"), fault);
}

void DownloadWidget::on_btnRemove_clicked()
{
    // If the drop fails, the row and its queued task are left untouched.
    const int64_t taskId = m_info.taskId;
    // The record first: one the file keeps keeps its task and its row.
    if (const db::Result dropped = DownloadRecords::instance().drop(taskId); !dropped.ok()) {
        AppUtil2::libraryFailed(tr("删除失败"), dropped.fault());
        return;
    }
    // No queued task means nothing else will report the removal, so the page is told to reload
    // through recordDropped.
    if (!taskQueued(taskId)) {
        AppUtil2::success(tr("删除成功"));
        emit recordDropped(taskId);
        return;
    }
    DownloadMgr::remove(static_cast<int32_t>(taskId));
    AppUtil2::success(tr("删除成功"));
}

void DownloadWidget::on_btnRun_clicked()
{
    db::Game game;
    // The read has three outcomes: it failed (library error shown), it found nothing (the game is
    // gone), or it found the game, which is launched.
    const db::Result read = DbUtil::getById(m_info.targetId, game);
    if (read.failed()) {
        AppUtil2::libraryFailed(tr("启动失败"), read.fault());
        return;
    }
    if (!read.found()) {
        AppUtil2::error(tr("不存在该游戏"));
        return;
    }
    GameActions::launchGame(game);
}

void DownloadWidget::markRemoved()
{
    // The row shows REMOVED through a modified copy; m_info.taskId is unchanged by setInfo, so the
    // record marked is the row's own.
    DownloadInfo info = m_info;
    info.status = REMOVED;
    setInfo(info);
    DownloadRecords::instance().markRemoved(m_info.taskId);
}

void DownloadWidget::onGameRemoved(uint64_t gameId)
{
    // targetId is cast through int64_t to unsigned so it can be compared with the signal's
    // uint64_t id; the item type keeps game and emulator ids apart.
    if (m_info.itemType == ITEM_GAME && static_cast<uint64_t>(static_cast<int64_t>(m_info.targetId)) == gameId)
        markRemoved();
}

void DownloadWidget::onEmulatorRemoved(uint64_t emuId)
{
    if (m_info.itemType == ITEM_EMULATOR && static_cast<uint64_t>(static_cast<int64_t>(m_info.targetId)) == emuId)
        markRemoved();
}
