/*
 * Fills the generated form with the message and the title, then sizes the dialog to the text; the
 * box's state is read from the form itself whenever it is asked for.
 */
#include "ui/input/TipDialog.h"

#include "ui_TipDialog.h"

TipDialog::TipDialog(const QString &message, QWidget *parent) : BaseDialog(parent), ui(new Ui_TipDialog)
{
    ui->setupUi(this);
    ui->lblMessage->setText(message);
    setWindowTitle(tr("提示"));
    initTitleBar(ui->wigTitleBar);
    adjustSize();
}

TipDialog::~TipDialog()
{
    delete ui;
}

bool TipDialog::isNoTipChecked() const
{
    return ui->cbNoTip->isChecked();
}
