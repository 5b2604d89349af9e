#pragma once
// The QR picture for buying a gamepad, fetched through the image cache (shown when it arrives,
// from the cache at later openings) above the caption "微信扫一扫". Runs modally on the stack of
// its caller. GUI thread.
#include "ui/base/BaseDialog.h"

#include <string>

class Ui_QrDialog;

class QrDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit QrDialog(QWidget *parent = nullptr);
    ~QrDialog() override;

    void retranslateUi() override;

    // The picture's address on the client host.
    static std::string qrUrl();

private:
    Ui_QrDialog *ui;
};
