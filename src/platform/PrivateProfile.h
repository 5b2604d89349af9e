#pragma once
// Our stand-in for the Windows private-profile functions (INI files), named and shaped like the
// originals so callers read like the Windows code they stand for. Not QSettings: an edit
// changes only the bytes of the one line it concerns and keeps every other byte of the file.
//
// File format and encoding
// - A file starting with the UTF-16LE BOM (FF FE) is read and written as UTF-16LE and keeps its
//   BOM; one starting with the UTF-8 BOM is read and written as UTF-8. Any other file is in the
//   ANSI code page of the program's Windows side (936, see Wine.h and CodePage.h), as Windows
//   programs under Wine read and write it. A byte that is not text in the file's encoding is
//   read as the code point U+DC00 + byte (U+DC80..U+DCFF) and such code points are written back
//   as the same byte, so lines and values keep their bytes. Characters the code page lacks are
//   written as '?', as Windows does.
// - Lines end with LF or CRLF (a lone CR also ends a line); each line keeps its own ending. A
//   line added to a file uses the file's first line ending (CRLF for a new or one-line file).
// - "[name]" starts a section (blanks around the brackets and the name are ignored; text after
//   ']' is ignored). "key=value" is an entry: key and value are trimmed of blanks (space, tab)
//   and one pair of matching quotes ('"' or '\'') around the value is removed when reading.
//   A line without '=' is no key to Windows: it is not listed and reading it gives the default
//   (a write to it adds "=value"). Blank lines are neither; a line starting with ';' is not
//   listed, though Windows finds ";name=value" when asked for the key ";name". Section
//   "" is not listed among the section names. Section "" (the empty name) is the part before the
//   first header (written entries go there, at the top of the file, never into a "[]" header).
// - Section and key names compare case-insensitively (Unicode simple case folding, independent
//   of the locale); the first matching section and the first matching key in it win.
//
// Buffers (GetPrivateProfileStringW)
// - size is counted in wchar_t and includes the terminating NUL. A value longer than size-1
//   characters is cut to size-1 characters and NUL-terminated; the return value is the number
//   of characters copied, not counting the NUL (size-1 when cut). size 0 copies nothing and
//   returns 0. The program's buffers hold 260 characters, so at most 259 come back.
// - section == nullptr: the names of all sections, each NUL-terminated, the list ending with a
//   second NUL. key == nullptr: the names of the keys of the section, same format. A name is
//   listed as often as the file has it. When the list does not fit, it is cut at the last
//   whole-or-partial name that fits, ending in two NULs, and the return value is size-2 (as
//   Windows does). When the section is missing or has no keys (or its first key has no name),
//   the default is copied instead, blanks and all, as Windows does.
// - def == nullptr counts as "". The default is copied (trimmed of trailing blanks) when the
//   file, the section or the key is missing.
//
// Writing (WritePrivateProfileStringW)
// - value != nullptr: the first matching key's value is replaced in place (the line keeps its
//   bytes up to the value: the key's spelling, the blanks around '=', and its own ending);
//   otherwise a line "key=value" is added after the section's last non-blank line. The value
//   is written as given: surrounding blanks or quotes in it are dropped again when it is read.
//   A missing section is added at the end of the file (a blank line is not inserted); a
//   missing file is created in the ANSI code page without BOM (unless the caller created it
//   empty with a BOM).
// - value == nullptr deletes the key's line; key == nullptr deletes the section, its header and
//   all its lines. Deleting what is not there succeeds without touching the file.
// - section == nullptr or file == nullptr fails. A key or value containing CR, LF or NUL, a key
//   containing '=' or starting with '[' or ';', or a section name containing ']', is refused
//   (returns false): such text would add lines to the file. Callers that store free text encode
//   it first.
// - Writing the same text that is already there does not touch the file.
// - The file is replaced atomically: the new contents go into a temporary sibling, every write,
//   the flush to disk and the close are checked, the file's owner and permission bits are
//   copied, then it is renamed over the original (a symbolic link is followed and stays a link).
//   On failure the original file is unchanged, the temporary file is removed, false is returned
//   and errno tells why: among the failures are a missing folder (ENOENT), a file we may not
//   write (EACCES), and a path that is a folder, device or FIFO (EISDIR, EINVAL). Writes to one
//   file (by its resolved path) are serialised within the process; a reader sees either the
//   old or the new file. A missing or unreadable file reads as empty.
//
// Thread affinity: any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

uint32_t GetPrivateProfileStringW(const wchar_t *section, const wchar_t *key, const wchar_t *def,
                                  wchar_t *buf, uint32_t size, const wchar_t *file);

// The value as an integer: leading blanks, an optional sign and a base prefix (0x, 0o, 0b)
// are accepted and conversion stops at the first non-digit ("12abc" gives 12, "abc" gives 0).
// The default when the key is missing or its value is empty. Negative values come back as their
// two's complement, so `int(GetPrivateProfileIntW(...))` gives them back.
uint32_t GetPrivateProfileIntW(const wchar_t *section, const wchar_t *key, int def,
                               const wchar_t *file);

bool WritePrivateProfileStringW(const wchar_t *section, const wchar_t *key, const wchar_t *value,
                                const wchar_t *file);

// The names of all sections: same as GetPrivateProfileStringW with a null section.
uint32_t GetPrivateProfileSectionNamesW(wchar_t *buf, uint32_t size, const wchar_t *file);

namespace platform {

// One edit of a batch: no value = delete the key; no key = delete the section.
struct ProfileEdit
{
    std::wstring section;
    std::optional<std::wstring> key;
    std::optional<std::wstring> value;
};

// What a write does with text that the file's encoding cannot carry.
enum class ProfileText
{
    // As the Windows side writes INI files that its programs read (the emulators' own): a new
    // file in the code page, and '?' for a character the code page lacks.
    CodePage,
    // The program's own files, where every character must come back: a new (or empty) file is
    // UTF-8 with a BOM, which the Windows profile functions read and keep as well; a file in the
    // code page is kept as it is until an edit brings a character the code page lacks, and is
    // then rewritten whole in UTF-8 with a BOM.
    Unicode,
};

// Applies the edits in order, with the semantics of WritePrivateProfileStringW, and replaces the
// file once: either every edit reaches the file or none does (a refused edit fails the whole
// batch before anything is written). Used where several keys must change together (Config::save).
bool writePrivateProfileStrings(const wchar_t *file, const std::vector<ProfileEdit> &edits,
                                ProfileText text = ProfileText::CodePage);

} // namespace platform
