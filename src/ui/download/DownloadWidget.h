#pragma once
// One row of the download manager page: the task's icon, name, a thin progress bar, bytes done
// against the total, the elapsed time and the speed or a state text, and the buttons pause /
// resume / retry, run (a downloaded game) and delete. The page gives it the task's snapshots;
// the row talks to the queue when its buttons are pressed, and marks itself removed when its
// game or emulator leaves the library. GUI thread.
#include "download/DownloadInfo.h"

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class DownloadWidget : public QWidget
{
    Q_OBJECT
public:
    DownloadWidget();
    ~DownloadWidget() override;

    // Stores and shows a snapshot of the row's task (a finished one under the task's name, with
    // all of its bytes).
    void setInfo(const DownloadInfo &snapshot);
    const DownloadInfo &info() const { return m_info; }

    // The row's record, of an earlier run, has no task: the page could not restore it. A resume
    // then asks the page for the task (restoreWanted) instead of refusing.
    void setUnrestored(bool unrestored);

    bool isChecked() const;
    void setChecked(bool checked);
    QLabel *iconLabel() const;

signals:
    // The row's task was no longer queued, so its record was deleted here (DownloadRecords): the
    // page reloads.
    void recordDropped(int64_t taskId);
    // A resume of a row set unrestored: the page queues the record's task and resumes the row,
    // or tells the player why it cannot.
    void restoreWanted(int64_t taskId);

public slots:
    // Resumes the task (a failed one is retried), fetching a restored game's download address
    // first. Refused with a message when the task is no longer queued; handed to the page when
    // the row is unrestored.
    void resume();

private slots:
    void on_btnPause_clicked();
    void on_btnRemove_clicked();
    void on_btnRun_clicked();
    void onGameRemoved(uint64_t gameId);
    void onEmulatorRemoved(uint64_t emuId);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form;
    void buildForm();
    void retranslateUi();
    void markRemoved();

    Form *ui;
    DownloadInfo m_info;
    bool m_unrestored = false;
};
