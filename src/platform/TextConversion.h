#pragma once
// The text conversions of the platform layer: between UTF-8, wide (UTF-32) and UTF-16 text and
// Qt's strings, keeping every character. Qt's own (QString::fromUtf8, fromStdString,
// fromStdWString, fromStdU16String) take a leading U+FEFF for a byte-order mark and drop it,
// which would make the registry name "<U+FEFF>A" the name "A", and cut the character from an
// argument, a path or a window title; here it is text like any other. Otherwise they convert as
// Qt's do (a sequence that is not text becomes U+FFFD). Pure functions, any thread.
#include <QString>

#include <string>
#include <string_view>

namespace platform {

class TextConversion
{
public:
    TextConversion() = delete;

    static QString fromUtf8(std::string_view utf8);
    static QString fromWide(std::wstring_view text);
    static QString fromUtf16(std::u16string_view text);
    static std::string utf8(std::wstring_view text);
    static std::string utf8(std::u16string_view text);
    static std::wstring wide(std::string_view utf8);
    static std::u16string utf16(std::string_view utf8);
    // A name as the registry compares it: in lower case, ignoring case.
    static std::string fold(std::string_view utf8);
    // Whether the bytes are UTF-8 text (they read back the same).
    static bool isUtf8(std::string_view bytes);
};

} // namespace platform
