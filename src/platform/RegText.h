#pragma once
// Text conversions of the registry code that keep a leading U+FEFF. Qt's own (QString::fromUtf8,
// fromStdWString, fromStdU16String) take it for a byte-order mark and drop it, which would make
// the key or value name "<U+FEFF>A" the name "A" and cut the character from a string; in a name
// or a value it is text like any other. Otherwise they convert as Qt's do (a sequence that is
// not text becomes U+FFFD). Pure functions, any thread.
#include <QString>

#include <string>
#include <string_view>

namespace platform {

class RegText
{
public:
    RegText() = delete;

    static QString fromUtf8(std::string_view utf8);
    static QString fromWide(std::wstring_view text);
    static QString fromUtf16(std::u16string_view text);
    static std::string utf8(std::wstring_view text);
    static std::string utf8(std::u16string_view text);
    // A name as the registry compares it: in lower case, ignoring case.
    static std::string fold(std::string_view utf8);
    // Whether the bytes are UTF-8 text (they read back the same).
    static bool isUtf8(std::string_view bytes);
};

} // namespace platform
