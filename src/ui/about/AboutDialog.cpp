#include "ui/about/AboutDialog.h"

#include "app/TkUtil.h"
#include "ui_AboutDialog.h"

#include <QDate>
#include <QPixmap>

AboutDialog::AboutDialog(QWidget *parent) : BaseDialog(parent), ui(new Ui_AboutDialog)
{
    ui->setupUi(this);
    // Set before initTitleBar, which copies the window title into the strip's title label.
    setWindowTitle(tr("关于"));
    initTitleBar(ui->wigTitleBar);
    ui->lbl->setPixmap(QPixmap(QStringLiteral(":/icon/tenrik.png")));
    applyTexts();
    adjustSize();
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::applyTexts()
{
    ui->lblVersion->setText(QStringLiteral("%1 v%2").arg(QCoreApplication::translate("TK", "Tenrik模拟器"),
                                                          QString::fromLatin1(TkUtil::VERSION)));
    ui->lblBuild->setText(tr("内部版本号 %1 %2 构建")
                              .arg(QString::fromStdString(TkUtil::buildId()), QString::fromStdString(TkUtil::buildTime())));
    // The year comes from the clock, so an old build still shows the current year.
    ui->lblCopyright->setText(tr("版权所有 © 2021-%1 Tenrik，保留所有权利。").arg(QDate::currentDate().year()));
}

void AboutDialog::retranslateUi()
{
    ui->retranslateUi(this);
    setWindowTitle(tr("关于"));
    // The form's retranslation puts back its own placeholder texts, so the composed labels are
    // filled again after it.
    applyTexts();
}
