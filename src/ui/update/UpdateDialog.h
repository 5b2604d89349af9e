#pragma once
// Offers a newer version of the program: its release notes, "更新" which downloads the installer
// through the download queue (progress, pause and resume on the button), and a box that stops
// the automatic check from offering this version again. An https address is downloaded over
// TLS (the download engine verifies the server's certificate). A failed download is shown with
// its reason (once, over this dialog) and leaves the queue, so "更新" can start a new one; so
// does a download taken back by a click while it waited in the queue. Once the download has
// finished the installer is started (under Wine for a Windows program) and the program ends
// with 0 - but only when the installer really started; otherwise the dialog says why and the
// program keeps running. Closing the dialog removes an unfinished update download. Opened by
// the update check (TkUtil::needUpdate), modally on the stack. GUI thread.
#include "download/DownloadInfo.h"
#include "records/UpdateInfo.h"
#include "ui/base/BaseDialog.h"

#include <functional>
#include <memory>
#include <string>

class UpdateDialog : public BaseDialog
{
    Q_OBJECT
public:
    UpdateDialog(apifox::UpdateInfo info, QWidget *parent = nullptr);
    ~UpdateDialog() override;

    void retranslateUi() override;

    // The update check's way of offering a version: runs the dialog and answers its result.
    static int run(const apifox::UpdateInfo &info, QWidget *parent);

    // Where the installer is saved: a plain installer in the scratch folder, the contents of a
    // zip archive in a folder of their own inside it.
    static std::wstring saveDir(bool unzip);
    // The program to start once the download has finished: the downloaded file itself, complete
    // (as many bytes as the download announced); for a zip archive the one Windows program at
    // the top of what it unpacked. Empty, with the reason in `why`, when there is none.
    static std::wstring installerOf(const DownloadInfo &info, bool unzip, std::string &why);

    // How the program ends once the installer runs (QCoreApplication::exit by default); a seam
    // for tests.
    std::function<void(int code)> exitProgram;

public slots:
    // Starts the download of the installer, bound to the "更新" button.
    void onUpdateClicked();
    void onTaskStatusChanged(DownloadInfo info);
    void on_cbSkipVersion_clicked();

private:
    struct Form;
    void buildForm();
    int boundTaskId() const;

    std::unique_ptr<Form> ui;
    apifox::UpdateInfo m_info;
    bool m_unzip = false;
};
