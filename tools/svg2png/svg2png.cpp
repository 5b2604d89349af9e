// tenrik_svg2png <in.svg> <out.png>: renders an SVG picture at its own size into a PNG with a
// transparent background. Used by the build for the theme files.
// The PNG is written here rather than by Qt's writer: Qt's writer picks a row filter per row,
// mostly Paeth, which this machine's libpng undoes byte by byte, and the screens decode these
// pictures on their way to the first paint (a 544 x 416 picture took three times as long to
// read). Unfiltered rows at the strongest compression are as small and read fast.
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

uint32_t crc32(const QByteArray &bytes)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<uint8_t>(byte)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(uint32_t value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian(static_cast<uint32_t>(data.size())) + typed + bigEndian(crc32(typed));
}

// 8-bit RGBA with straight alpha, every row unfiltered.
QByteArray encodePng(const QImage &picture)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const qsizetype rowBytes = static_cast<qsizetype>(rgba.width()) * 4;
    QByteArray rows;
    rows.reserve((rowBytes + 1) * rgba.height());
    for (int y = 0; y < rgba.height(); ++y) {
        rows.append('\0');
        rows.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), rowBytes);
    }
    QByteArray header = bigEndian(static_cast<uint32_t>(rgba.width())) + bigEndian(static_cast<uint32_t>(rgba.height()));
    header.append(char(8)); // bit depth
    header.append(char(6)); // colour type: RGBA
    header.append(3, '\0'); // deflate, adaptive filtering method, no interlace
    // qCompress puts the length before the zlib stream.
    const QByteArray idat = qCompress(rows, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", {});
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tenrik_svg2png <in.svg> <out.png>\n");
        return 2;
    }
    // Fonts for text in pictures, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "tenrik_svg2png: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    const QByteArray png = encodePng(image);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit()) {
        std::fprintf(stderr, "tenrik_svg2png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
