#pragma once
// The pictures of a game enlarged, one at a time, with arrows and keys to step through them.
// Sized from the first picture: 600 pixels wide, as high as its aspect asks, limited to the
// screen. Runs modally on the stack of its caller. GUI thread.
#include "ui/base/BaseDialog.h"
#include "ui/widgets/BannerItem.h"

#include <QList>

class Ui_PictureDialog;

class PictureDialog : public BaseDialog
{
    Q_OBJECT
public:
    // index: the picture shown first (0-based; limited to the list).
    PictureDialog(const QString &title, const QList<BannerItem> &pictures, int index, QWidget *parent = nullptr);
    ~PictureDialog() override;

    void retranslateUi() override;

    // The dialog's size for a first picture of that size with the given available screen
    // height; a picture without a width or height gets 600 x 400.
    static QSize sizeFor(const QSize &picture, int availableHeight);

private:
    Ui_PictureDialog *ui;
    QString m_title;
};
