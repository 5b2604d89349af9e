#pragma once
// The download manager page ("下载管理"): the download records ten to a page, newest first, one
// row each, with ticks and header buttons to start, pause and remove the ticked tasks or clear
// every record. The page is what makes the queue persistent: from its construction it writes
// each added task and each status change of a recorded task, listed or not (progress reports
// excepted), through DownloadRecords, deletes the record of a removed task and marks removed
// the records of a game or emulator that left the library; its first opening (initIfNeed)
// turns the stored records of an earlier run back into paused tasks of the queue. Tasks of the
// program's installer are neither recorded nor listed. Records that could not be written are
// tried again at each status change. Adopted by the main window's page stack. GUI thread.
#include "download/DownloadInfo.h"

#include <QWidget>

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
    void addItem(const DownloadInfo &info);
    void loadPage(int page);
    // loadPage under the wait overlay.
    void loadPageWaiting(int page);
    void onPageChanged(int page);

    Form *ui;
    int m_lastPage = -1;
    bool m_firstLoad = true;
    // A reload asked for while one runs (its event processing delivers queued signals) is done
    // once the running one ends, instead of inside it.
    bool m_loading = false;
    int m_pendingPage = -1;
    // Status reports that arrive while a reload has the list half built, applied in order once
    // it is complete, so that none of them is lost.
    std::vector<DownloadInfo> m_deferredStatus;
};
