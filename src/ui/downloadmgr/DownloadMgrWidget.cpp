#include "ui/downloadmgr/DownloadMgrWidget.h"

#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/DownloadRecords.h"
#include "download/TaskStatus.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/SignalMgr.h"
#include "ui/base/TkUtilGui.h"
#include "ui/base/WaitOverlay.h"
#include "ui/download/DownloadWidget.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/widgets/MessageBox2.h"
#include "ui/widgets/QtPagination.h"
#include "common/StrUtil.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace {
constexpr int kPageSize = DbUtil::kPageSize;

bool lingering(int32_t status)
{
    return status == FAILED || status == FINISHED || status == REMOVED;
}

// A record with no task in the queue as its row shows it: nothing runs it, so it is paused
// unless its task had ended.
DownloadInfo withoutTask(DownloadInfo info)
{
    if (!lingering(info.status))
        info.status = PAUSE;
    return info;
}

// The failure reason the queue holds for a task of this run; the records keep none.
std::wstring queuedReason(int64_t taskId)
{
    DownloadMgr *mgr = DownloadMgr::instance();
    if (!mgr)
        return {};
    std::lock_guard lock(mgr->mutex);
    for (const auto &task : mgr->tasks)
        if (task->id == taskId)
            return task->reason;
    return {};
}
} // namespace

struct DownloadMgrWidget::Form
{
    QCheckBox *chkAll;
    QPushButton *btnStart;
    QPushButton *btnPause;
    QPushButton *btnRemove;
    QPushButton *btnClear;
    QListWidget *lstDownload;
    QtPagination *pagination;
};

DownloadMgrWidget::DownloadMgrWidget() : ui(new Form)
{
    buildForm();
    if (DownloadMgr *mgr = DownloadMgr::instance()) {
        connect(mgr, &DownloadMgr::taskStatusChanged, this, &DownloadMgrWidget::onTaskStatusChanged,
                Qt::QueuedConnection);
        connect(mgr, &DownloadMgr::itemAdded, this, &DownloadMgrWidget::onDownloadItemAdded, Qt::QueuedConnection);
    }
    connect(ui->pagination, &QtPagination::currentChanged, this, &DownloadMgrWidget::onPageChanged,
            Qt::QueuedConnection);
    // The records of every page follow the library's removals; the listed rows mark themselves.
    if (SignalMgr *hub = SignalMgr::instance()) {
        connect(hub, &SignalMgr::gameRemoved, this, [](uint64_t gameId) {
            DownloadRecords::instance().markTargetRemoved(ITEM_GAME, static_cast<int64_t>(gameId));
        });
        connect(hub, &SignalMgr::emulatorRemoved, this, [](uint64_t emuId) {
            DownloadRecords::instance().markTargetRemoved(ITEM_EMULATOR, static_cast<int64_t>(emuId));
        });
    }
    QMetaObject::connectSlotsByName(this);
}

DownloadMgrWidget::~DownloadMgrWidget()
{
    delete ui;
}

void DownloadMgrWidget::buildForm()
{
    setObjectName(QStringLiteral("DownloadMgrWidget"));
    resize(634, 636);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(9);
    verticalLayout->setContentsMargins(9, 9, 9, 9);

    auto *wigHeader = new QWidget(this);
    wigHeader->setObjectName(QStringLiteral("wigHeader"));
    wigHeader->setContentsMargins(23, 0, 23, 0);
    auto *horizontalLayout_9 = new QHBoxLayout(wigHeader);
    horizontalLayout_9->setSpacing(20);
    horizontalLayout_9->setContentsMargins(0, 0, 0, 0);
    ui->chkAll = new QCheckBox(wigHeader);
    ui->chkAll->setObjectName(QStringLiteral("chkAll"));
    horizontalLayout_9->addWidget(ui->chkAll);
    auto makeButton = [&](QPushButton *&button, const char *name) {
        button = new QPushButton(wigHeader);
        button->setObjectName(QLatin1String(name));
        horizontalLayout_9->addWidget(button);
    };
    makeButton(ui->btnStart, "btnStart");
    makeButton(ui->btnPause, "btnPause");
    makeButton(ui->btnRemove, "btnRemove");
    horizontalLayout_9->addStretch();
    makeButton(ui->btnClear, "btnClear");
    verticalLayout->addWidget(wigHeader);

    ui->lstDownload = new QListWidget(this);
    ui->lstDownload->setObjectName(QStringLiteral("lstDownload"));
    ui->lstDownload->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->lstDownload->setSpacing(8);
    ui->lstDownload->setItemAlignment(Qt::AlignLeft);
    ui->lstDownload->setContentsMargins(23, 0, 23, 0);
    verticalLayout->addWidget(ui->lstDownload, 1);

    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->addStretch();
    ui->pagination = new QtPagination(this);
    ui->pagination->setObjectName(QStringLiteral("pagination"));
    horizontalLayout->addWidget(ui->pagination);
    verticalLayout->addLayout(horizontalLayout);
    retranslateUi();
}

void DownloadMgrWidget::retranslateUi()
{
    setWindowTitle(tr("DownloadMgrWidget"));
    ui->btnStart->setText(tr("开始"));
    ui->btnPause->setText(tr("暂停"));
    ui->btnRemove->setText(tr("删除"));
    ui->btnClear->setText(tr("清空"));
}

void DownloadMgrWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

int DownloadMgrWidget::rowCount() const
{
    return ui->lstDownload->count();
}

DownloadWidget *DownloadMgrWidget::rowAt(int index) const
{
    QListWidgetItem *item = ui->lstDownload->item(index);
    return item ? qobject_cast<DownloadWidget *>(ui->lstDownload->itemWidget(item)) : nullptr;
}

bool DownloadMgrWidget::loadPage(int page)
{
    if (m_loading) {
        m_pendingPage = page;
        return true;
    }
    m_loading = true;
    // Painting only: a click must not reach a list being rebuilt.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const DownloadRecords::Page records = DownloadRecords::instance().page(page);
    if (records.read.failed()) {
        // The file's records are unknown, not gone: the rows shown stay with their page, the
        // records this run could not write join them, and the player is told below.
        for (const db::DownloadTask &record : records.records) {
            if (!rowOf(record.id))
                addItem(DownloadRecords::toInfo(record));
        }
        ui->pagination->current = m_shownPage + 1;
        m_lastPage = ui->pagination->current;
        ui->pagination->updatePages();
    } else {
        ui->pagination->pageSize = kPageSize;
        ui->pagination->total = records.total;
        ui->lstDownload->clear();
        ui->pagination->updatePages();
        m_shownPage = records.index;
        if (records.total > 0) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (records.index != page) {
                ui->pagination->current = records.index + 1;
                ui->pagination->updatePages();
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // Reloads asked for during the event processing above supersede this one.
            if (m_pendingPage < 0) {
                for (const db::DownloadTask &record : records.records)
                    addItem(DownloadRecords::toInfo(record));
            }
        }
    }
    m_loading = false;
    if (m_pendingPage >= 0) {
        const int pending = m_pendingPage;
        m_pendingPage = -1;
        return loadPage(pending);
    }
    std::vector<DownloadInfo> deferred;
    deferred.swap(m_deferredStatus);
    for (const DownloadInfo &info : deferred)
        onTaskStatusChanged(info);
    if (records.read.failed())
        AppUtil2::libraryFailed(tr("加载下载记录失败"), records.read.fault());
    return !records.read.failed();
}

void DownloadMgrWidget::loadPageWaiting(int page)
{
    WaitOverlay overlay(WaitOverlay::windowOf(this));
    loadPage(page);
}

DownloadWidget *DownloadMgrWidget::rowOf(int64_t taskId) const
{
    for (int i = 0; i < rowCount(); ++i) {
        if (DownloadWidget *row = rowAt(i); row && row->info().taskId == taskId)
            return row;
    }
    return nullptr;
}

void DownloadMgrWidget::addItem(const DownloadInfo &stored)
{
    // A row rebuilt from its record still says why its task failed.
    DownloadInfo info = stored;
    if (info.status == FAILED && info.reason.empty())
        info.reason = queuedReason(info.taskId);
    const bool unrestored = m_unrestored.count(info.taskId) > 0;
    // Nothing runs the task of a record not restored: it shows as paused, its record as stored.
    if (unrestored)
        info = withoutTask(info);
    auto *item = new QListWidgetItem;
    auto *row = new DownloadWidget;
    row->setUnrestored(unrestored);
    row->setInfo(info);
    if (!info.icon.empty()) {
        QPointer<QLabel> icon(row->iconLabel());
        DownloadItemMgr::load(StrUtil::wideToUtf8(info.icon))->into([icon](QString path) {
            if (!icon)
                return;
            const QPixmap cropped = TkUtil::cropPixmap(icon->size(), QPixmap(path));
            icon->setPixmap(AppUtil2::roundPixmap(cropped, icon->size(), 8));
        });
    }
    connect(row, &DownloadWidget::recordDropped, this, [this] { loadPageWaiting(ui->pagination->current - 1); });
    connect(row, &DownloadWidget::restoreWanted, this, [this, row] { restoreRow(row); });
    item->setSizeHint(row->sizeHint());
    ui->lstDownload->addItem(item);
    ui->lstDownload->setItemWidget(item, row);
}

void DownloadMgrWidget::onDownloadItemAdded(DownloadInfo info)
{
    if (info.itemType == ITEM_INSTALLER)
        return;
    SPDLOG_DEBUG("onDownloadItemAdded");
    DownloadRecords::instance().store(DownloadRecords::toRecord(info));
    loadPage(ui->pagination->current - 1);
}

void DownloadMgrWidget::onTaskStatusChanged(DownloadInfo info)
{
    if (info.itemType == ITEM_INSTALLER)
        return;
    if (m_loading) {
        m_deferredStatus.push_back(info);
        return;
    }
    QListWidget *list = ui->lstDownload;
    for (int i = 0; i < list->count(); ++i) {
        DownloadWidget *row = rowAt(i);
        if (!row || row->info().taskId != info.taskId)
            continue;
        if (info.status == REMOVED) {
            if (const db::Result dropped = DownloadRecords::instance().drop(info.taskId); !dropped.ok()) {
                keepTakenBack(info.taskId, dropped);
                return;
            }
            QListWidgetItem *item = list->item(i);
            list->removeItemWidget(item);
            delete item;
            loadPageWaiting(ui->pagination->current - 1);
            return;
        }
        row->setInfo(info);
        if (info.status != DOWNLOADING)
            DownloadRecords::instance().store(DownloadRecords::toRecord(info));
        return;
    }
    // A task listed on no shown row (another page, or added while another page was shown): its
    // record follows all the same, so that its row shows the truth once its page is shown. A
    // record deleted or cleared stays so. Progress reports change no record: they would write
    // (or retry kept records while the disk is still full) every second.
    DownloadRecords &records = DownloadRecords::instance();
    if (info.status == DOWNLOADING)
        return;
    if (info.status != REMOVED) {
        records.update(DownloadRecords::toRecord(info));
    } else if (!records.contains(info.taskId).missing()) {
        // A record not read may be there all the same: its deletion is asked for.
        if (const db::Result dropped = records.drop(info.taskId); !dropped.ok()) {
            keepTakenBack(info.taskId, dropped);
            return;
        }
        // The records after it move up by one, perhaps onto the shown page. No overlay: the
        // player took the task back elsewhere, most likely on another page of the window.
        loadPage(ui->pagination->current - 1);
    } else if (records.hasKept()) {
        records.retry();
    }
}

void DownloadMgrWidget::keepTakenBack(int64_t taskId, const db::Result &dropped)
{
    // Once: the queue may announce the removal again.
    if (!m_unrestored.insert(taskId).second)
        return;
    if (DownloadWidget *row = rowOf(taskId)) {
        row->setUnrestored(true);
        row->setInfo(withoutTask(row->info()));
    }
    AppUtil2::libraryFailed(tr("下载已取消，但下载记录未能删除"), dropped.fault());
}

void DownloadMgrWidget::onPageChanged(int page)
{
    if (page == m_lastPage)
        return;
    m_lastPage = page;
    loadPageWaiting(page - 1);
}

void DownloadMgrWidget::getCheckedTasks(std::vector<DownloadInfo> &infos)
{
    for (int i = 0; i < rowCount(); ++i) {
        if (DownloadWidget *row = rowAt(i); row && row->isChecked())
            infos.push_back(row->info());
    }
}

void DownloadMgrWidget::on_chkAll_stateChanged(int state)
{
    for (int i = 0; i < rowCount(); ++i) {
        if (DownloadWidget *row = rowAt(i))
            row->setChecked(state == Qt::Checked);
    }
}

void DownloadMgrWidget::on_btnStart_clicked()
{
    // By position: resuming may wait for a download address, during which the list may change.
    std::vector<QPointer<DownloadWidget>> rows;
    for (int i = 0; i < rowCount(); ++i) {
        if (DownloadWidget *row = rowAt(i); row && row->isChecked() && !lingering(row->info().status))
            rows.emplace_back(row);
    }
    for (const auto &row : rows) {
        if (row)
            row->resume();
    }
}

void DownloadMgrWidget::on_btnPause_clicked()
{
    std::vector<DownloadInfo> infos;
    getCheckedTasks(infos);
    for (const DownloadInfo &info : infos) {
        if (info.status != PAUSE && !lingering(info.status))
            DownloadMgr::pause(static_cast<int32_t>(info.taskId));
    }
}

void DownloadMgrWidget::on_btnRemove_clicked()
{
    std::vector<int64_t> ids;
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (DownloadWidget *row = rowAt(i); row && row->isChecked())
            ids.push_back(row->info().taskId);
    }
    ui->chkAll->setChecked(false);
    // Nothing ticked, nothing deleted: nothing to tell.
    if (ids.empty())
        return;
    // A record the file keeps keeps its task too: the row stays as the file holds it.
    db::Result refused = db::Result::ofDone();
    bool anyDropped = false;
    for (int64_t id : ids) {
        if (const db::Result dropped = DownloadRecords::instance().drop(id); !dropped.ok()) {
            refused = dropped;
            continue;
        }
        anyDropped = true;
        DownloadMgr::remove(static_cast<int32_t>(id));
    }
    // Nothing left the file when every deletion was refused: the rows shown are still true.
    if (anyDropped)
        loadPageWaiting(ui->pagination->current - 1);
    if (!refused.ok())
        AppUtil2::libraryFailed(tr("删除失败"), refused.fault());
    else
        AppUtil2::success(tr("删除成功"));
}

void DownloadMgrWidget::on_btnClear_clicked()
{
    // An empty list may be one the file could not give: asked again, a list truly empty asks
    // nothing, and one the file cannot give is told and stays.
    if (rowCount() == 0) {
        const DownloadRecords::Page records = DownloadRecords::instance().page(0);
        if (records.read.failed()) {
            AppUtil2::libraryFailed(tr("清空失败"), records.read.fault());
            return;
        }
        if (records.total == 0)
            return;
    }
    QPointer<DownloadMgrWidget> self(this);
    const auto answer = MessageBox2::showMessageBox(this, tr("提示"), tr("确认清空下载记录？"), QMessageBox::Warning,
                                                     QMessageBox::Ok, QMessageBox::Cancel);
    if (!self || answer != QMessageBox::Ok)
        return;
    WaitOverlay overlay(WaitOverlay::windowOf(this));
    const db::Result cleared = DownloadRecords::instance().clear();
    if (!cleared.ok()) {
        // The file keeps every record: so does the list.
        AppUtil2::libraryFailed(tr("清空失败"), cleared.fault());
        return;
    }
    loadPage(0);
}

void DownloadMgrWidget::initIfNeed()
{
    if (!m_firstLoad)
        return;
    // Before the overlay, whose painting runs events: a click on the page's entry then does not
    // restore twice.
    m_firstLoad = false;
    WaitOverlay overlay(WaitOverlay::windowOf(this));
    db::Result read = db::Result::ofDone();
    std::vector<db::DownloadTask> records = DownloadRecords::instance().all(&read);
    if (read.failed()) {
        // Nothing is restored from a table not read: the next opening tries again. The list
        // says so itself when it cannot be read either.
        ui->pagination->current = 1;
        const bool listed = loadPage(0);
        m_firstLoad = true;
        if (listed)
            AppUtil2::libraryFailed(tr("加载下载记录失败"), read.fault());
        return;
    }
    if (records.empty())
        return;

    // Tasks of this run (started before this first opening) are queued already: their records
    // stay as they are and no second task takes their id. Only the GUI thread queues tasks, and
    // nothing below processes events, so the queue seen here is the one appended to.
    std::set<int64_t> queued;
    if (DownloadMgr *mgr = DownloadMgr::instance()) {
        std::lock_guard lock(mgr->mutex);
        for (const auto &task : mgr->tasks)
            queued.insert(task->id);
    }
    db::Result unread = db::Result::ofDone();
    for (db::DownloadTask &record : records) {
        if (queued.count(record.id)) {
            SPDLOG_INFO("restore skipped, task queued. id {}", record.id);
            continue;
        }
        if (const db::Result restored = restore(record); restored.failed()) {
            m_unrestored.insert(record.id);
            unread = restored;
        }
    }
    ui->pagination->current = 1;
    // The list is read again from the table: rows of this run's tasks are there already.
    const bool listed = loadPage(0);
    // Told once for all records not restored, unless the list said the file failed already:
    // the records were read and are listed, their games or emulators were not.
    if (unread.failed() && listed)
        AppUtil2::libraryFailed(tr("部分下载的游戏或模拟器读取失败"), unread.fault());
}

db::Result DownloadMgrWidget::restore(db::DownloadTask &record)
{
    const db::DownloadTask stored = record;
    // The status first: the task is built for it (one that can run again gets its missing
    // emulator and modules), and none is queued to be taken by the worker.
    bool paused = false;
    if (record.status != REMOVED) {
        // Only a row the library answers it does not hold is gone; one that cannot be read
        // leaves the record as stored and queues nothing.
        db::Result target = db::Result::ofDone();
        if (record.item_type == ITEM_GAME) {
            db::Game game;
            target = DbUtil::getById(record.tid, game);
        } else if (record.item_type == ITEM_EMULATOR) {
            db::Emulator emulator;
            target = DbUtil::getById(record.tid, emulator);
        }
        if (target.failed()) {
            SPDLOG_WARN("restore skipped, target of task {} not read", record.id);
            return target;
        }
        if (!lingering(record.status)) {
            record.status = PAUSE;
            paused = true;
        }
        if (target.missing())
            record.status = REMOVED;
    }
    db::Result built = db::Result::ofDone();
    const DownloadTaskPtr task = DownloadMgr::createTaskFromDb(record, built);
    // A removed task runs no more: it needs nothing that could not be read.
    if (built.failed() && record.status != REMOVED) {
        SPDLOG_WARN("restore skipped, rows of task {} not read", record.id);
        record = stored;
        return built;
    }
    // A task the quit cut off holds more than its record counted at its last change.
    if (paused)
        record.downloaded_size = std::max(record.downloaded_size, DownloadMgr::heldBytes(task));
    // Only a change is written: a record already as restored is left untouched.
    if (record.status != stored.status || record.downloaded_size != stored.downloaded_size)
        DownloadRecords::instance().store(record);
    // One by one under the queue's lock, no signal, the worker not started: a task rebuilt
    // after this one shares its emulator or module item, as tasks queued by a get do.
    if (DownloadMgr::instance())
        DownloadMgr::appendTasks({task});
    return db::Result::ofDone();
}

void DownloadMgrWidget::restoreRow(DownloadWidget *row)
{
    const int64_t taskId = row->info().taskId;
    db::DownloadTask record;
    db::Result read = DbUtil::getById(taskId, record);
    if (read.found())
        read = restore(record);
    if (read.failed()) {
        AppUtil2::libraryFailed(tr("恢复失败"), read.fault());
        return;
    }
    m_unrestored.erase(taskId);
    row->setUnrestored(false);
    if (read.missing()) {
        // Deleted meanwhile: the row says its task is gone.
        row->resume();
        return;
    }
    row->setInfo(DownloadRecords::toInfo(record));
    if (record.status == PAUSE || record.status == FAILED)
        row->resume();
}
