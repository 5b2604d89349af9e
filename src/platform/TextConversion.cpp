#include "platform/TextConversion.h"

#include <QStringDecoder>
#include <QSysInfo>

namespace platform {
namespace {

// Stateless: each call converts a whole text; a leading U+FEFF is converted, not dropped.
constexpr auto kKeepBom = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
constexpr bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
constexpr auto kUtf16 = kLittleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;

} // namespace

QString TextConversion::fromUtf8(std::string_view utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, kKeepBom);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString TextConversion::fromWide(std::wstring_view text)
{
    // By hand: Qt's UTF-32 decoder keeps a surrogate code point, which UTF-8 output then writes
    // as '?', and makes a value beyond U+10FFFF into unrelated characters.
    static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 here");
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (const wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            out.append(QChar(QChar::ReplacementCharacter));
        else if (c > 0xFFFF)
            out.append(QChar::fromUcs4(c));
        else
            out.append(QChar(static_cast<char16_t>(c)));
    }
    return out;
}

QString TextConversion::fromUtf16(std::u16string_view text)
{
    // Also keeps a leading U+FFFE, which QString::fromUtf16 takes for a reversed byte-order mark
    // and then swaps the bytes of every character after it.
    QStringDecoder decoder(kUtf16, kKeepBom);
    return decoder.decode(QByteArrayView(reinterpret_cast<const char *>(text.data()),
                                         static_cast<qsizetype>(text.size() * sizeof(char16_t))));
}

std::string TextConversion::utf8(std::wstring_view text)
{
    return fromWide(text).toStdString();
}

std::string TextConversion::utf8(std::u16string_view text)
{
    return fromUtf16(text).toStdString();
}

std::wstring TextConversion::wide(std::string_view utf8)
{
    return fromUtf8(utf8).toStdWString();
}

std::u16string TextConversion::utf16(std::string_view utf8)
{
    return fromUtf8(utf8).toStdU16String();
}

std::string TextConversion::fold(std::string_view utf8)
{
    return fromUtf8(utf8).toLower().toStdString();
}

bool TextConversion::isUtf8(std::string_view bytes)
{
    return fromUtf8(bytes).toStdString() == bytes;
}

} // namespace platform
