#pragma once
// One runtime module (such as the DirectX 9 runtime) on the settings dialog's module page: its
// name, description and install state, and the button that downloads and installs it into the
// program's Wine prefix (after a warning for the Visual C++ runtimes). GUI thread.
#include "records/ModuleResp.h"

#include <QWidget>

#include <memory>

class ProgressButton;

class ModuleItemWidget : public QWidget
{
    Q_OBJECT
public:
    // The record's `status`: 1 installed, 0 (or none) not.
    ModuleItemWidget(const apifox::ModuleItem &module, QWidget *parent = nullptr);
    ~ModuleItemWidget() override;

    void initView();
    void setStatus(int status);

    const apifox::ModuleItem &module() const { return m_module; }
    ProgressButton *installButton() const;

signals:
    // Emitted by the settings dialog when the row's task has finished.
    void installFinished();

public slots:
    // Queues the module's download (after asking, for one that restarts the system), bound to
    // the row's button.
    void onInstallClicked();
    void onInstallFinished();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Form;
    void buildForm();
    void retranslateUi();

    apifox::ModuleItem m_module;
    std::unique_ptr<Form> ui;
};
