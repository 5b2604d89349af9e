/*
 * Collects the named shots that static Registrar objects add at start-up, along with one shared
 * list of problems that the shots and grab helpers fill in place of failing. grabWidget shows a
 * widget, waits for its ready check, notes clipped captions and grabs it. grabModal does the same
 * for a modal dialog that appears while its run call is inside the dialog's event loop, and closes
 * it afterwards. The picture helpers and encode make the image bytes that the catalogue serves
 * from the test service.
 */
#include "ShotRegistry.h"
#include "ui/UiWait.h"
#include "ui/base/CaptionFit.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace tenrik::shots {

namespace {

// A function-local static is created on first use, so Registrar objects in other files can add to
// it during their own static initialization.
std::vector<Entry> &registry()
{
    static std::vector<Entry> list;
    return list;
}

// Takes the first object name found from the widget up through its parents, or else the class
// name, and adds the class. An unnamed button inside a named list reads "lstHot (QPushButton)".
QString describe(const QWidget *w)
{
    QString path;
    for (const QObject *o = w; o; o = o->parent()) {
        if (!o->objectName().isEmpty()) {
            path = o->objectName();
            break;
        }
    }
    return QString("%1 (%2)").arg(path.isEmpty() ? QString(w->metaObject()->className()) : path,
                                 QString(w->metaObject()->className()));
}

} // namespace

QString ShotContext::text(const char *zh, const char *en) const
{
    return QString::fromUtf8(english() ? en : zh);
}

Registrar::Registrar(const char *name, Shot shot)
{
    registry().push_back(Entry{name, std::move(shot)});
}

const std::vector<Entry> &entries()
{
    return registry();
}

QStringList &problems()
{
    static QStringList list;
    return list;
}

// Visibility is judged relative to the grabbed root, so hidden children are skipped even while the
// root itself isn't shown. CaptionFit decides both the clipping and the two widths reported.
QStringList clippedCaptions(QWidget &widget)
{
    QStringList found;
    QList<QWidget *> shown = widget.findChildren<QWidget *>();
    for (QWidget *w : shown) {
        if (!w->isVisibleTo(&widget) || !CaptionFit::clipped(*w))
            continue;
        found << QString("%1: \"%2\" needs %3 px, has %4")
                     .arg(describe(w), w->property("text").toString())
                     .arg(CaptionFit::needed(*w))
                     .arg(CaptionFit::room(*w));
    }
    return found;
}

// The widget is shown, the events of 50 ms are run, and then the ready check is waited on up to
// timeoutMs. A further 50 ms lets the last changes lay out before captions are checked and the
// widget grabbed. An empty ready skips the wait. A timeout logs a problem and returns a null
// image.
QImage grabWidget(QWidget &widget, const std::function<bool()> &ready, int timeoutMs)
{
    widget.show();
    test::spin(50);
    if (ready && !test::waitUntil(ready, timeoutMs)) {
        problems() << QString("%1: never got ready").arg(describe(&widget));
        return QImage();
    }
    test::spin(50);
    for (const QString &p : clippedCaptions(widget))
        problems() << p;
    return widget.grab().toImage();
}

// The timer fires only from the event loop that run() enters once the dialog opens. After the
// grab, reject closes the dialog so run() can return. If no visible modal dialog appears before
// the timeout, polling stops with a null image and no problem logged. Readiness is checked again
// after the timeout, so a late dialog still gets its problem.
QImage grabModal(const std::function<void()> &run, const std::function<bool(QDialog *)> &ready, int timeoutMs)
{
    QImage image;
    QElapsedTimer started;
    started.start();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        const bool timedOut = started.elapsed() > timeoutMs;
        if (!dialog || !dialog->isVisible()) {
            if (timedOut)
                poll.stop();
            return;
        }
        if (ready && !ready(dialog) && !timedOut)
            return;
        poll.stop();
        if (ready && !ready(dialog)) {
            problems() << QString("%1: never got ready").arg(describe(dialog));
        } else {
            test::spin(50);
            for (const QString &p : clippedCaptions(*dialog))
                problems() << p;
            image = dialog->grab().toImage();
        }
        dialog->reject();
    });
    poll.start();
    run();
    poll.stop();
    return image;
}

// The gradient runs from hue to hue + 40, wrapped at 360. The title is drawn at the lower left,
// wrapped, with a pixel size of at least 10; a 170-pixel cover gets 24.
QImage coverPicture(const QString &title, QSize size, int hue)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(hue, 170, 230));
    g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QPoint(size.width() * 3 / 4, size.height() / 3), size.width() / 3, size.width() / 3);
    QFont font;
    font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC"});
    font.setPixelSize(std::max(10, size.height() / 7));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect().adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, title);
    return image;
}

// For 480 × 320 the ground begins at y 256 and blocks are 26 pixels.
QImage screenPicture(QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    sky.setColorAt(1, QColor::fromHsv(hue, 60, 255));
    p.fillRect(image.rect(), sky);
    // Ground, blocks and a hero, as in a platform game.
    const int ground = size.height() * 4 / 5;
    p.fillRect(QRect(0, ground, size.width(), size.height() - ground), QColor("#8b5a2b"));
    p.fillRect(QRect(0, ground, size.width(), 8), QColor("#3fa34d"));
    const int block = size.height() / 12;
    for (int i = 0; i < 5; ++i)
        p.fillRect(QRect(size.width() / 3 + i * (block + 2), ground - 4 * block, block, block), QColor("#e0a030"));
    p.setBrush(QColor("#d23c3c"));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(size.width() / 5, ground - 2 * block, block, 2 * block), 4, 4);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPoint(size.width() * 4 / 5, size.height() / 5), block * 2, block);
    return image;
}

// A fixed seed draws the same 29 × 29 cell pattern on every run. Three nested squares mark the
// corners, and the pattern is scaled into size with a margin of size / 12, so 258 gives 21.
QImage qrPicture(int size)
{
    const int cells = 29;
    QImage image(cells, cells, QImage::Format_RGB32);
    image.fill(Qt::white);
    QRandomGenerator random(20240601);
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x)
            if (random.bounded(2))
                image.setPixel(x, y, qRgb(0, 0, 0));
    QPainter p(&image);
    for (QPoint corner : {QPoint(0, 0), QPoint(cells - 7, 0), QPoint(0, cells - 7)}) {
        p.fillRect(QRect(corner, QSize(7, 7)), Qt::black);
        p.fillRect(QRect(corner + QPoint(1, 1), QSize(5, 5)), Qt::white);
        p.fillRect(QRect(corner + QPoint(2, 2), QSize(3, 3)), Qt::black);
    }
    p.end();
    QImage framed(size, size, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter f(&framed);
    const int margin = size / 12;
    f.drawImage(QRect(margin, margin, size - 2 * margin, size - 2 * margin), image);
    return framed;
}

// The image is saved into an in-memory buffer in the given format, and the buffer's bytes are
// returned as a string.
std::string encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

} // namespace tenrik::shots
