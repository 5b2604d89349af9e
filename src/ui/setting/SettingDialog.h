#pragma once
// The settings window: general options (start with the session, closing to the tray, control
// mode, language, download folder, update check, theme), the installed-emulator and runtime-
// module pages and the open-source licences. The general options are stored in tenrik.cfg
// whenever the dialog closes and when the user leaves for another page; a download folder that
// cannot be used is refused with a message over the dialog, which then stays open, and the last
// usable one stays stored. A settings file that cannot be written is told (once a session, see
// Config::save). A confirmed language or theme change ends the program with the restart code,
// unless the file did not take it. GUI thread.
#include "download/DownloadInfo.h"
#include "ui/base/BaseDialog.h"

#include <functional>
#include <memory>

class SettingDialog : public BaseDialog
{
    Q_OBJECT
public:
    // The exit code that makes the program start itself again.
    static constexpr int kRestartCode = 773;
    // The name of the session's autostart entry.
    static constexpr const char *kAutostartName = "tenrik";

    explicit SettingDialog(QWidget *parent = nullptr);
    ~SettingDialog() override;

    void retranslateUi() override;
    // Stores the settings, then closes with the result; stays open when the download folder
    // was refused (the field then shows the folder in use again, and a second close closes).
    void done(int result) override;

    // Stores the general options, the download folder when it can be used, and the autostart
    // entry. False when the download folder was refused. closing: the dialog goes away once the
    // folder is taken, so a file that cannot be written is told over the main window then.
    bool saveIni(bool closing = false);
    // Fills the form from the settings (the constructor calls it once).
    void initView();
    // Once the dialog shows: tells the player that the stored download folder cannot be used
    // and names it (the dialog opened on its own at start), the field focused.
    void explainUnusableFolder();

    // Seams for tests: the folder chooser (QFileDialog by default) and the end of the program
    // (QCoreApplication::exit by default).
    std::function<QString()> pickFolder;
    std::function<void(int code)> exitProgram;

public slots:
    void on_btnRoutine_clicked();
    void on_btnEmu_clicked();
    void on_btnPathChange_clicked();
    void on_btnPathOpen_clicked();
    void on_btnUpdate_clicked();
    void on_btnModule_clicked();
    void on_btnLicense_clicked();
    void initEmuViewIfNeed();
    void initModuleViewIfNeed();
    void on_stack_currentChanged(int index);
    void onTaskStatusChanged(DownloadInfo info);
    void on_bgLanguage_idClicked(int id);
    void on_bgTheme_idClicked(int id);

private:
    struct Form;
    void buildForm();
    void askRestart(const QString &text);

    std::unique_ptr<Form> ui;
    // Whether the last saveIni reached the settings file.
    bool m_settingsWritten = true;
    bool emuViewInited = false;
    bool moduleViewInited = false;
};
