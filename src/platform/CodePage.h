#pragma once
// Text in the ANSI code page of the program's Windows side (936, as Wine runs it: see Wine.h).
// Windows programs read and write INI files without a BOM and REGEDIT4 files in that code page,
// so our INI and .reg layers do the same.
// Bytes that are not text in the code page decode to U+DC00 + byte (U+DC80..U+DCFF), and those
// code points encode back to the same byte, so a file that is not text keeps its bytes.
// Pure functions, any thread.
#include <string>
#include <string_view>

namespace platform {

class CodePage
{
public:
    CodePage() = delete;

    static std::wstring decodeAnsi(std::string_view bytes);
    // Characters the code page lacks become '?', as WideCharToMultiByte does by default.
    static std::string encodeAnsi(std::wstring_view text);
    // Whether every character of the text has a form in the code page.
    static bool representable(std::wstring_view text);
};

} // namespace platform
