#pragma once
// The text of one INI file as a list of lines, with the lookups and edits of the private-profile
// functions. A line that is not edited keeps its bytes, its own line ending included; an edit
// touches only the line it concerns. Not thread-safe: one owner at a time.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ProfileDocument
{
public:
    // A file starting with FF FE is UTF-16LE, one starting with the UTF-8 BOM is UTF-8, any other
    // is in the Windows side's ANSI code page (CodePage.h). Bytes that are not text in the
    // file's encoding become the code points U+DC80..U+DCFF and are written back as the same
    // bytes.
    static ProfileDocument parse(const std::string &bytes);
    std::string serialize() const;

    // Whether the file's encoding has a form for every character of the text (UTF-8 and UTF-16
    // always; the code page only for the characters it has).
    bool carries(std::wstring_view text) const;
    // Re-encodes a file in the code page as UTF-8 with a BOM, line by line: every character keeps
    // its meaning, a byte that was not text stays the same byte. Files with a BOM stay as they are.
    void convertToUtf8();

    // The value of the first matching key of the first matching section; nullopt when the
    // section or the key is missing or the key's line has no '='.
    std::optional<std::wstring> value(std::wstring_view section, std::wstring_view key) const;
    // Section names in file order, a name as often as it has a header (as Windows lists them);
    // the part before the first header and "[]" are not listed.
    std::vector<std::wstring> sectionNames() const;
    // Key names of the first matching section in file order, duplicates included; empty when
    // the section is missing. Lines without '=' are not keys to Windows and are left out.
    std::vector<std::wstring> keyNames(std::wstring_view section) const;

    void setValue(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    void removeKey(std::wstring_view section, std::wstring_view key);
    void removeSection(std::wstring_view section);

    // Text that cannot be written without changing the structure of the file.
    static bool isWritableSection(std::wstring_view section);
    static bool isWritableKey(std::wstring_view key);
    static bool isWritableValue(std::wstring_view value);

    // The conversions between wide text and UTF-8 used here (with the byte escapes above).
    static std::wstring decodeUtf8(std::string_view bytes);
    static std::string encodeUtf8(std::wstring_view text);

private:
    enum class Kind { Blank, Comment, Header, Entry };
    struct Line
    {
        std::string raw; // the line's bytes without its ending, in the file's encoding
        std::string eol; // "", CR, LF or CRLF in the file's encoding
        Kind kind = Kind::Blank;
        std::wstring name; // section or key name, trimmed
        std::optional<std::wstring> value; // an entry's value, trimmed and unquoted
        size_t valueOffset = std::string::npos; // byte offset of the value in raw
    };
    struct Range
    {
        size_t header; // index of the header line; npos for the part before the first header
        size_t end;    // one past the section's last line
    };

    bool isUtf8() const;
    std::wstring decode(std::string_view raw) const;
    std::string encode(std::wstring_view text) const;
    void classify(Line &line) const;
    Line makeLine(std::string raw, std::string eol) const;
    std::string defaultEol() const;
    std::optional<Range> findSection(std::wstring_view section) const;
    std::optional<size_t> findKey(const Range &range, std::wstring_view key) const;
    size_t rangeBegin(const Range &range) const;
    void insertLine(size_t pos, Line line);

    bool m_utf16 = false;
    std::string m_bom;
    std::vector<Line> m_lines;
    std::string m_tail; // a last odd byte of a UTF-16 file
};

} // namespace platform
