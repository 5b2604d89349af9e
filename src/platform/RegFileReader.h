#pragma once
// Reads a .reg file the way regedit does, measured against Wine's regedit (whose behaviour its
// conformance tests hold to Windows'):
// - A file starting with the UTF-16LE BOM is Unicode, any other is in the ANSI code page
//   (CodePage.h). The first line, after blanks, is exactly "Windows Registry Editor Version
//   5.00" or "REGEDIT4" (either one in either encoding); anything else refuses the file.
// - Lines end with CRLF, LF or a CR alone. Leading blanks are skipped; lines starting with
//   anything but '[', '@' or '"' (comments with ';' among them) are ignored.
// - "[key]": the text up to the last ']' names the key (hive names in full, any case; text after
//   ']' is ignored). "[-key]" deletes it. A '[' followed by a blank is ignored and the previous
//   key stays current; a key that cannot be opened (unknown hive, a second separator right
//   after the hive) or was deleted takes no values.
// - Values: "name" (with \\, \", \n, \r escapes; \0 refuses the value; another escaped character
//   stands for itself; the closing quote is on the same line) or @, blanks, '=', blanks, then
//   "-" (deletion), a quoted string, dword: (1 to 8 hex digits), hex: or hex(type): with bytes
//   separated by commas. The type and the bytes are numbers as wcstoul reads them in base 16
//   (blanks, a sign, "0x", digits; a type at most 32 bits, a byte at most ff), except that a
//   type may not start with "0x". Each may be followed by blanks and a ";comment". The type
//   prefixes are case-sensitive.
// - Hex data continues after a ',' and a '\' at the end of a line (a ";comment" may follow the
//   backslash); blank and comment lines inside the continuation are skipped; a continuation line
//   that does not start with a hex digit drops the value (and is itself consumed).
// - hex(1), hex(2) and hex(7) data get a final NUL when they lack one; in an ANSI file their
//   bytes are ANSI text.
// A value that does not parse is dropped and the rest of the file still counts.
// The store's own file is read the same way, except that string data in a Unicode file is taken
// byte for byte: the store writes exactly what it holds, and data without its final NUL or of
// an odd size would otherwise come back longer after every start. Pure function, any thread.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/RegTypes.h"

namespace platform {

class RegFileReader
{
public:
    RegFileReader() = delete;

    // Regedit: a file to import, read as regedit reads it. Store: the store's own file.
    enum class Reading { Regedit, Store };

    // The changes in file order; false when the file has no header it knows. Keys deeper than
    // kMaxKeyDepth levels are skipped and counted in `tooDeep`.
    static bool parse(const std::string &bytes, std::vector<RegChange> &changes, size_t &tooDeep,
                      Reading reading = Reading::Regedit);
};

} // namespace platform
