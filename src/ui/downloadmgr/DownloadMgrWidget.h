#pragma once
// The download manager page ("下载管理"): the download records ten to a page, newest first, one
// row each, with ticks and header buttons to start, pause and remove the ticked tasks or clear
// every record. The page is what makes the queue persistent: from its construction it writes
// each added task and each status change of a recorded task, listed or not (progress reports
// excepted), through DownloadRecords, deletes the record of a removed task and marks removed
// the records of a game or emulator that left the library; its first opening (initIfNeed)
// turns the stored records of an earlier run back into paused tasks of the queue. A record
// whose game, emulator or table could not be read then is listed as stored, with no task, and
// restored when its row is resumed; a table not read is tried again at the next opening. So is
// listed the record of a task taken back elsewhere that the file refused to delete. Tasks
// of the program's installer are neither recorded nor listed. Records that could not be written
// are tried again at each status change (the player told once) and at the quit. A list that cannot be read keeps the rows shown and
// says so. Adopted by the main window's page stack. GUI thread.
#include "db/DownloadTask.h"
#include "db/Result.h"
#include "download/DownloadInfo.h"

#include <QWidget>

#include <cstdint>
#include <set>
#include <vector>

class DownloadWidget;

class DownloadMgrWidget : public QWidget
{
    Q_OBJECT
public:
    DownloadMgrWidget();
    ~DownloadMgrWidget() override;

    // The first opening's restore; later calls do nothing.
    void initIfNeed();

    // The row of a list position; null when there is none.
    DownloadWidget *rowAt(int index) const;
    int rowCount() const;

public slots:
    void onDownloadItemAdded(DownloadInfo info);
    // Appends a copy of the info of every ticked row, in list order.
    void getCheckedTasks(std::vector<DownloadInfo> &infos);

private slots:
    void onTaskStatusChanged(DownloadInfo info);
    void on_btnRemove_clicked();
    void on_btnStart_clicked();
    void on_btnPause_clicked();
    void on_chkAll_stateChanged(int state);
    void on_btnClear_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form;
    void buildForm();
    void retranslateUi();
    DownloadWidget *rowOf(int64_t taskId) const;
    void addItem(const DownloadInfo &info);
    // Lists the page's records; false when they could not be read (the player is told, and the
    // rows shown stay).
    bool loadPage(int page);
    // loadPage under the wait overlay.
    void loadPageWaiting(int page);
    void onPageChanged(int page);
    // Queues a paused task for a stored record of an earlier run (its status rewritten only when
    // it changes); failed, with nothing queued or written, when a row the task is built from
    // could not be read.
    db::Result restore(db::DownloadTask &record);
    // A row of a record not restored at the first opening is resumed: its task is queued now
    // and the row resumed, or the player is told why not.
    void restoreRow(DownloadWidget *row);
    // A task taken back from the queue (a tile's "就绪") whose record the file refused to delete:
    // the record is listed as the next start lists it, stored with no task and restored when
    // its row is resumed, and the player is told.
    void keepTakenBack(int64_t taskId, const db::Result &dropped);

    Form *ui;
    int m_lastPage = -1;
    // The page the rows listed are of (counted from 0).
    int m_shownPage = 0;
    // Records of an earlier run the first opening could not turn into tasks.
    std::set<int64_t> m_unrestored;
    bool m_firstLoad = true;
    // A reload asked for while one runs (its event processing delivers queued signals) is done
    // once the running one ends, instead of inside it.
    bool m_loading = false;
    int m_pendingPage = -1;
    // Status reports that arrive while a reload has the list half built, applied in order once
    // it is complete, so that none of them is lost.
    std::vector<DownloadInfo> m_deferredStatus;
};
