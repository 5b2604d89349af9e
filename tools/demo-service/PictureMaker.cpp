/*
 * Draws a placeholder picture for a request path: the path's prefix selects the picture kind,
 * which fixes size and format, and a hash of the whole path picks the colours and where the shapes
 * go. A path whose prefix or extension does not fit a kind gives empty bytes, which the server
 * answers with 404. The picture is encoded in memory and returned as a byte string.
 */
#include "PictureMaker.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <functional>

std::string PictureMaker::picture(const std::string &path)
{
    struct Kind
    {
        const char *prefix;
        int width;
        int height;
        const char *extension;
        const char *format;
    };
    // The contact picture is the one JPEG: the program asks for it under that name.
    static const Kind kinds[] = {{"/icons/", 128, 128, ".png", "PNG"},    {"/screens/", 480, 270, ".png", "PNG"},
                                 {"/carousel/", 960, 360, ".png", "PNG"}, {"/ads/", 300, 200, ".png", "PNG"},
                                 {"/special/", 600, 200, ".png", "PNG"},  {"/images/", 258, 258, ".jpg", "JPG"}};
    const Kind *kind = nullptr;
    // The prefixes do not overlap, so at most one kind matches.
    for (const auto &k : kinds)
        if (path.rfind(k.prefix, 0) == 0)
            kind = &k;
    // The path must end with that kind's own extension.
    if (!kind || path.size() < 5 || path.compare(path.size() - 4, 4, kind->extension) != 0)
        return std::string();

    const size_t hash = std::hash<std::string>{}(path);
    const QColor back = QColor::fromHsv(static_cast<int>(hash % 360), 150, 200);
    // The foreground hue is half a turn from a value taken from other hash digits, which usually
    // sets it apart from the background.
    const QColor front = QColor::fromHsv(static_cast<int>((hash / 360 + 180) % 360), 120, 250);
    QImage image(kind->width, kind->height, QImage::Format_ARGB32);
    image.fill(back);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(front);
        const int side = std::min(kind->width, kind->height);
        // a few shapes placed by the hash: a simple, recognisable pattern per picture
        for (int i = 0; i < 3; ++i) {
            const int size = side / (3 + i);
            // The modulus keeps each shape inside the picture; for an icon (128 by 128) the sides
            // are 42, 32 and 25, so the first circle's x stays below 86.
            const int x = static_cast<int>((hash >> (i * 8)) % static_cast<size_t>(kind->width - size));
            const int y = static_cast<int>((hash >> (i * 8 + 4)) % static_cast<size_t>(kind->height - size));
            if (i % 2 == 0)
                painter.drawEllipse(x, y, size, size);
            else
                painter.drawRoundedRect(x, y, size, size, size / 5, size / 5);
        }
        painter.setBrush(Qt::NoBrush);
        // The frame is max(2, side / 32) wide, so 4 pixels for an icon and 2 for small kinds.
        painter.setPen(QPen(front.darker(150), std::max(2, side / 32)));
        painter.drawRect(image.rect().adjusted(1, 1, -2, -2));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, kind->format);
    return bytes.toStdString();
}
