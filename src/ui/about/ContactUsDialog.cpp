/*
 * Shows the contact data handed in by the caller: e-mail, QQ and QQ group in labels, and the web
 * site as a button caption. Each of the three values is copied to the clipboard by its copy
 * button's slot or by a left press on its label, both through copy, which confirms with an info
 * toast. The site button hands its caption to DesktopOpen::webPage.
 */
#include "ui/about/ContactUsDialog.h"

#include "ui/base/AppUtil2.h"
#include "ui/base/DesktopOpen.h"
#include "ui_ContactUsDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QUrl>

ContactUsDialog::ContactUsDialog(const apifox::ContactUs &contact, QWidget *parent)
    : BaseDialog(parent), ui(new Ui_ContactUsDialog)
{
    ui->setupUi(this);
    setWindowTitle(tr("联系我们"));
    initTitleBar(ui->wigTitleBar);

    // The strings are copied into the widgets, and the dialog keeps no reference to the contact
    // record.
    ui->lblEmail->setText(QString::fromStdString(contact.email));
    ui->lblQQ->setText(QString::fromStdString(contact.qq));
    ui->lblQQGroup->setText(QString::fromStdString(contact.qq_group));
    ui->btnWebSite->setText(QString::fromStdString(contact.website));

    const QIcon copyIcon(QStringLiteral(":/icon/ic_copy_24px.svg"));
    for (QToolButton *button : {ui->tbCopyQQGroup, ui->tbCopyQQ, ui->tbCopyEmail})
        button->setIcon(copyIcon);
    for (QLabel *value : {ui->lblQQ, ui->lblEmail, ui->lblQQGroup})
        value->installEventFilter(this);
}

ContactUsDialog::~ContactUsDialog()
{
    delete ui;
}

void ContactUsDialog::copy(const QLabel *value)
{
    QGuiApplication::clipboard()->setText(value->text(), QClipboard::Clipboard);
    AppUtil2::info(tr("复制成功"));
}

void ContactUsDialog::on_tbCopyEmail_clicked()
{
    copy(ui->lblEmail);
}

void ContactUsDialog::on_tbCopyQQ_clicked()
{
    copy(ui->lblQQ);
}

void ContactUsDialog::on_tbCopyQQGroup_clicked()
{
    copy(ui->lblQQGroup);
}

void ContactUsDialog::on_btnWebSite_clicked()
{
    // The address comes from the service: only a web address goes to the browser.
    DesktopOpen::webPage(QUrl(ui->btnWebSite->text()), this);
}

bool ContactUsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left press copies, and every event still goes on to BaseDialog's filter, which
    // follows the title strip's height.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->lblQQ)
            copy(ui->lblQQ);
        else if (watched == ui->lblEmail)
            copy(ui->lblEmail);
        else if (watched == ui->lblQQGroup)
            copy(ui->lblQQGroup);
    }
    return BaseDialog::eventFilter(watched, event);
}
