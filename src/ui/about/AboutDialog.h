#pragma once
// The program's icon, name and version, its build identification and the copyright notice up
// to the current year. Runs modally on the stack of its caller. GUI thread.
#include "ui/base/BaseDialog.h"

class Ui_AboutDialog;

class AboutDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    void retranslateUi() override;

private:
    void applyTexts();

    Ui_AboutDialog *ui;
};
