#pragma once
// The service's contact data: the web site as a link (opened only when it is an http or https
// address), and the QQ group, customer-service QQ and e-mail, each copied to the clipboard by its
// copy button or a click on the value, confirmed by a toast. Runs modally on the stack of its
// caller. GUI thread.
#include "ui/base/BaseDialog.h"
#include "records/ContactUs.h"

class QLabel;
class Ui_ContactUsDialog;

class ContactUsDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit ContactUsDialog(const apifox::ContactUs &contact, QWidget *parent = nullptr);
    ~ContactUsDialog() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_tbCopyEmail_clicked();
    void on_tbCopyQQ_clicked();
    void on_tbCopyQQGroup_clicked();
    void on_btnWebSite_clicked();

private:
    void copy(const QLabel *value);

    Ui_ContactUsDialog *ui;
};
