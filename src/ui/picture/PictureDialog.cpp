/*
 * Builds the enlarged-picture dialog. The size comes from the first picture, checked against the
 * primary screen's available height. The carousel runs without looping or autoplay and starts one
 * step before the wanted picture. The title given to the constructor is set again after each
 * retranslation, so it replaces the form's own title.
 */
#include "ui/picture/PictureDialog.h"

#include "ui/widgets/QtCarousel.h"
#include "ui_PictureDialog.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

PictureDialog::PictureDialog(const QString &title, const QList<BannerItem> &pictures, int index, QWidget *parent)
    : BaseDialog(parent), ui(new Ui_PictureDialog), m_title(title)
{
    ui->setupUi(this);
    setWindowTitle(title);

    const QSize first = pictures.isEmpty() ? QSize() : pictures.first().picture.size();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, an available height of 1080 pixels is assumed.
    const int available = screen ? screen->availableGeometry().height() : 1080;
    resize(sizeFor(first, available));

    QtCarousel *banner = ui->wigBanner;
    banner->loop = false;
    banner->indicatorPosition = 1;
    banner->arrowMode = 0;
    banner->layoutMode = 1;
    banner->autoPlay = false;
    const int last = static_cast<int>(pictures.size()) - 1;
    // With an empty list, last is -1 and the upper bound becomes 0, so start is 0. With 5
    // pictures, index 7 gives 4 and index -2 gives 0.
    const int start = std::clamp(index, 0, std::max(0, last));
    // The first advance (10 ms after setItems) moves on to the picture at index.
    banner->setCurrentIndex(start - 1);
    banner->setItems(pictures);

    initTitleBar(ui->wigTitleBar);
    banner->setFocus();
}

PictureDialog::~PictureDialog()
{
    delete ui;
}

QSize PictureDialog::sizeFor(const QSize &picture, int availableHeight)
{
    // The products below are taken in 64 bits so that large pictures cannot overflow an int.
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (w <= 0 || h <= 0)
        return QSize(600, 400);
    // For example, a 1920 x 1080 picture gives a height of 1080 * 600 / 1920 = 337 and a width of
    // 600.
    qint64 height = h * 600 / w;
    qint64 width = 600;
    // A 1000 x 3000 picture with 1000 available would want a height of 1800. Since 1850 is over
    // 1000, the height becomes 950 and the width becomes 1000 * 950 / 3000 = 316.
    if (height + 50 > availableHeight) {
        height = availableHeight - 50;
        width = w * height / h;
    }
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

void PictureDialog::retranslateUi()
{
    ui->retranslateUi(this);
    // The form's title is a placeholder; the game's name stays.
    setWindowTitle(m_title);
}
