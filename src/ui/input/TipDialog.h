#pragma once
// A hint with a "do not remind again" box; the caller reads the box after exec, however the
// dialog was closed. Runs modally on the stack of its caller. GUI thread.
#include "ui/base/BaseDialog.h"

class Ui_TipDialog;

class TipDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit TipDialog(const QString &message, QWidget *parent = nullptr);
    ~TipDialog() override;

    bool isNoTipChecked() const;

private:
    Ui_TipDialog *ui;
};
