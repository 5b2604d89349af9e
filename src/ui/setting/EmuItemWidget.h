#pragma once
// One emulator package of the library on the settings dialog's emulator page: its name,
// platform, version, description and install state. Not installed, it offers the download
// (which brings missing runtime modules along); installed, it offers to reset the user's key
// and pad configuration, to uninstall (the package folder is emptied, only when it is a folder
// of its own below the platform's folder), to open its folder, and to run the emulator alone so
// that the user changes its own settings (the configuration is copied in and back as for a
// game). GUI thread; the emulator run waits on the pool while the window keeps answering.
#include "db/Emulator.h"

#include <QWidget>

#include <functional>
#include <memory>

class ProgressButton;

class EmuItemWidget : public QWidget
{
    Q_OBJECT
public:
    EmuItemWidget(const db::Emulator &emulator, QWidget *parent = nullptr);
    ~EmuItemWidget() override;

    void initView();
    // Shows the install state of the row's record (tool buttons or the download button).
    void updateStatus();

    const db::Emulator &emulator() const { return m_emulator; }
    void setEmulator(const db::Emulator &emulator) { m_emulator = emulator; }
    ProgressButton *downloadButton() const;

    // The run of the emulator alone (EmulatorUtil::runEmulator on the pool); a test seam. An
    // empty function restores the real one.
    using Runner = std::function<bool(const db::Emulator &row)>;
    static void setRunner(Runner runner);

public slots:
    void on_tbReset_clicked();
    void on_tbRemove_clicked();
    void on_tbOpen_clicked();
    void on_tbSetting_clicked();
    // Queues the emulator's download, bound to the row's button.
    void onDownloadClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form;
    void buildForm();
    void retranslateUi();
    bool confirm(const QString &text);

    std::unique_ptr<Form> ui;
    db::Emulator m_emulator;
    bool m_running = false;
};
