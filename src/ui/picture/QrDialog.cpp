/*
 * Shows the gamepad QR picture. The constructor asks the download cache for the image and puts it
 * into the label when its file arrives, scaled to the label's size with 8-pixel rounded corners. A
 * retranslation keeps both the picture and the title.
 */
#include "ui/picture/QrDialog.h"

#include "ui/base/AppUtil2.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui_QrDialog.h"
#include "web/ServiceUrls.h"

#include <QPointer>

QrDialog::QrDialog(QWidget *parent) : BaseDialog(parent), ui(new Ui_QrDialog)
{
    ui->setupUi(this);
    setWindowTitle(tr("购买手柄"));
    initTitleBar(ui->wigTitleBar);

    // The guard lets the callback drop a file that arrives after the label has been deleted.
    QPointer<QLabel> label(ui->lblQr);
    DownloadItemMgr::load(qrUrl())->into([label](QString file) {
        if (!label)
            return;
        const QPixmap picture(file);
        label->setPixmap(AppUtil2::roundPixmap(picture, label->size(), 8));
    });
}

QrDialog::~QrDialog()
{
    delete ui;
}

std::string QrDialog::qrUrl()
{
    return CLIENT_URL + "/images/tksbnew.jpg";
}

void QrDialog::retranslateUi()
{
    // The form's texts clear the picture label: keep the picture and the real title.
    const QPixmap picture = ui->lblQr->pixmap();
    ui->retranslateUi(this);
    setWindowTitle(tr("购买手柄"));
    ui->lblQr->setPixmap(picture);
}
