/*
 * Carries out FileUtil's static operations over the platform layer. Most functions that reach the
 * disk turn their wide path into UTF-8 with "/" separators through osPath, call one platform or
 * std::filesystem operation, and turn an exception into a false, empty or zero result. Where the
 * header says so, they also print a UTF-8 line through printLine. Listings work on the raw names
 * read from disk and widen them only for results. Path-part functions work on the text alone, and
 * the INI functions go through the private-profile calls.
 */
#include "common/FileUtil.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/StrUtil.h"
#include "platform/FileSystem.h"
#include "platform/PrivateProfile.h"
#include "platform/RemovalCheck.h"

namespace fs = std::filesystem;

namespace {

bool isSep(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// The UTF-8 form of a wide path with every "\\" turned into "/". A NUL inside the path would
// silently cut it at the operating system, so it is refused.
std::string osPath(const std::wstring &path)
{
    // The check comes before the conversion, so every caller that catches exceptions also rejects
    // such a path; exists, for example, then gives false.
    if (path.find(L'\0') != std::wstring::npos)
        throw fs::filesystem_error("invalid path", std::make_error_code(std::errc::invalid_argument));
    std::string out = StrUtil::wideToUtf8(path);
    // Done after encoding, so a "\" in any path becomes a separator; renameInFolder converts its
    // names without this function so that a "\" there stays literal.
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// One line (message, value, line end) as UTF-8 in a single write. Not through the wide
// streams: a wide write would fix the C stream's orientation and silence the log's narrow
// console output, and the C locale cannot convert Chinese text.
void printLine(FILE *stream, const wchar_t *message, const std::string &valueUtf8)
{
    std::string line = StrUtil::wideToUtf8(message);
    line += valueUtf8;
    line += '\n';
    // One fwrite of the whole line keeps message and value together, and the flush shows the line
    // at once even on a buffered stream.
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

void printLine(FILE *stream, const wchar_t *message, const std::wstring &value)
{
    printLine(stream, message, StrUtil::wideToUtf8(value));
}

// The folder text with the separator a join needs (none when it already ends in one).
std::wstring joinPrefix(const std::wstring &directory)
{
    // Example: "dir" and "dir/" both join as "dir/name", and "" stays empty, which leaves a bare
    // "name".
    return directory.empty() || isSep(directory.back()) ? directory : directory + L"/";
}

std::vector<std::wstring> listKind(const std::wstring &directory, bool wantDirs)
{
    std::vector<std::wstring> out;
    // Any failure in the conversion, the listing or a type check ends the list with whatever was
    // gathered so far, possibly nothing.
    try {
        const std::string dir = osPath(directory);
        const std::wstring prefix = joinPrefix(directory);
        for (const std::string &name : platform::listDirectoryNames(dir)) {
            // The type is checked with the UTF-8 name read from disk, not its wide form, so a name
            // that is not valid UTF-8 is still checked on the right entry; only the returned text
            // carries U+FFFD.
            if (platform::isDirectoryEntry(dir + '/' + name) == wantDirs)
                out.push_back(FileUtil::normalizeSeparators(prefix + StrUtil::utf8ToWide(name)));
        }
    } catch (...) {
    }
    return out;
}

// A drive name ("D:") or two separators and a server name.
std::size_t rootNameEnd(const std::wstring &p)
{
    // A letter followed by ":" is a two-character drive name, whatever comes after it.
    if (p.size() >= 2 && p[1] == L':'
        && ((p[0] >= L'a' && p[0] <= L'z') || (p[0] >= L'A' && p[0] <= L'Z')))
        return 2;
    // Example: "//server/share" scans from index 2 to the next separator and returns 8, so
    // "//server" is the root; "///x" has a third separator and is not a server root.
    if (p.size() >= 3 && isSep(p[0]) && isSep(p[1]) && !isSep(p[2])) {
        std::size_t i = 2;
        while (i < p.size() && !isSep(p[i]))
            ++i;
        return i;
    }
    return 0;
}

// Follows the readIniInt rule by hand. It skips the white space isspace knows in the C locale,
// takes one optional sign, then requires a digit, so "abc" and "-" give the fallback.
int parseInt32(const std::wstring &text, int32_t fallback)
{
    std::size_t i = 0;
    while (i < text.size()
           && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\n' || text[i] == L'\v'
               || text[i] == L'\f' || text[i] == L'\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9')
        return fallback;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Stopping once the magnitude passes 2^31 keeps the int64 from overflowing on long digit
        // runs, yet admits 2147483648. For "-2147483648" the negation below brings that to
        // INT32_MIN, while "2147483648" fails the range check.
        if (value > int64_t(1) << 31)
            return fallback;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return fallback;
    return static_cast<int32_t>(value);
}

} // namespace

std::wstring FileUtil::readFile(const std::wstring &path)
{
    try {
        std::string bytes;
        if (!platform::readWholeFile(osPath(path), bytes))
            return {};
        std::wstring text(bytes.size(), L'\0');
        // Each byte becomes the character of the same value, so 0xE9 gives U+00E9, and writeFile
        // turns such text back into the same bytes.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
        return text;
    } catch (...) {
        return {};
    }
}

bool FileUtil::writeFile(const std::wstring &content, const std::wstring &path)
{
    try {
        std::string bytes(content.size(), '\0');
        for (std::size_t i = 0; i < content.size(); ++i) {
            if (content[i] < 0 || content[i] > 0xFF)
                return false; // one byte per character: refuse rather than store something else
            bytes[i] = static_cast<char>(content[i]);
        }
        return platform::writeWholeFile(osPath(path), bytes);
    } catch (...) {
        return false;
    }
}

std::wstring FileUtil::getCurrentDir()
{
    return normalizeSeparators(StrUtil::utf8ToWide(fs::current_path().string()));
}

std::wstring FileUtil::getAbsolutePath(const std::wstring &path)
{
    return normalizeSeparators(StrUtil::utf8ToWide(fs::absolute(fs::path(osPath(path))).string()));
}

bool FileUtil::copy(const std::wstring &source, const std::wstring &destination, bool overwrite)
{
    try {
        const std::string src = osPath(source);
        const std::string dst = osPath(destination);
        // Checked first so that a missing source gets its own message on the error stream, not the
        // generic copy error.
        if (!platform::entryExists(src)) {
            printLine(stderr, L"the source file or directory does not exist: ", source);
            return false;
        }
        const bool dstExists = platform::entryExists(dst);
        if (dstExists && !overwrite) {
            printLine(stdout, L"dst path is exists: ", destination);
            return false;
        }
        // Built beside the destination and swapped in when complete: a failure never leaves the
        // destination removed or half copied.
        platform::copyEntry(src, dst, dstExists);
        return true;
    } catch (const std::exception &e) {
        printLine(stdout, L"an error occurred while copying a file or directory: ",
                  std::string(e.what()));
        return false;
    }
}

bool FileUtil::isOwnTemporary(const std::wstring &path)
{
    return platform::isTemporaryName(StrUtil::wideToUtf8(getFileName(path)));
}

bool FileUtil::removeLeftoverTemporary(const std::wstring &path)
{
    // A minute: far longer than between a temporary's making and its writer taking hold of it.
    constexpr int kMinAgeSeconds = 60;
    try {
        return platform::removeLeftoverTemporary(osPath(path), kMinAgeSeconds);
    } catch (const std::exception &e) {
        printLine(stderr, L"Exception caught: ", std::string(e.what()));
        return false;
    }
}

bool FileUtil::sameContent(const std::wstring &a, const std::wstring &b)
{
    try {
        return platform::sameFileBytes(osPath(a), osPath(b));
    } catch (...) {
        return false;
    }
}

bool FileUtil::exists(const std::wstring &path)
{
    try {
        return platform::entryExists(osPath(path));
    } catch (...) {
        return false;
    }
}

bool FileUtil::createDirs(const std::wstring &path)
{
    // An existing path succeeds before the empty check, whether it is a directory or not.
    if (exists(path))
        return true;
    if (path.empty())
        return false;
    try {
        std::error_code ec;
        // The error_code overload reports failure without throwing; only osPath can throw here,
        // and both paths lead to the same message.
        fs::create_directories(fs::path(osPath(path)), ec);
        if (!ec)
            return true;
    } catch (...) {
    }
    printLine(stderr, L"Error creating directories: ", path);
    return false;
}

namespace {

platform::RemoveResult removeReporting(const std::string &path)
{
    return platform::removeEntry(path, [](const std::string &text) {
        printLine(stderr, L"Exception caught: ", text);
    });
}

} // namespace

bool FileUtil::remove(const std::wstring &path)
{
    // The conversion is done apart from the removal, so a bad path is reported and gives false
    // before removeEntry runs; removal errors are printed by removeReporting's callback instead.
    std::string p;
    try {
        p = osPath(path);
    } catch (const std::exception &e) {
        printLine(stderr, L"Exception caught: ", std::string(e.what()));
        return false;
    }
    return removeReporting(p) == platform::RemoveResult::Removed;
}

std::string FileUtil::removalBlocker(const std::wstring &path)
{
    try {
        return platform::removalBlocker(osPath(path));
    } catch (const std::exception &e) {
        return e.what();
    }
}

bool FileUtil::clearDir(const std::wstring &directory)
{
    std::string dir;
    try {
        dir = osPath(directory);
    } catch (...) {
        return true; // lists nothing
    }
    // By the names read from the folder, so that any name on disk can be removed.
    const std::wstring prefix = joinPrefix(directory);
    // Entries go in listing order and the loop stops at the first failure, so earlier entries stay
    // removed; prefix serves only the message.
    for (const std::string &name : platform::listDirectoryNames(dir)) {
        if (removeReporting(dir + '/' + name) != platform::RemoveResult::Removed) {
            printLine(stderr, L"Failed to delete file: ", prefix + StrUtil::utf8ToWide(name));
            return false;
        }
    }
    return true;
}

std::vector<std::wstring> FileUtil::listEntries(const std::wstring &directory)
{
    std::vector<std::wstring> out;
    try {
        const std::wstring prefix = joinPrefix(directory);
        // Unlike listKind, these joined paths are not normalised: the directory text keeps any "\"
        // it was given.
        for (const std::string &name : platform::listDirectoryNames(osPath(directory)))
            out.push_back(prefix + StrUtil::utf8ToWide(name));
    } catch (...) {
    }
    return out;
}

std::vector<std::wstring> FileUtil::listFiles(const std::wstring &directory)
{
    if (!exists(directory))
        return {};
    return listKind(directory, false);
}

std::vector<std::wstring> FileUtil::listDirs(const std::wstring &directory)
{
    return listKind(directory, true);
}

std::vector<std::wstring> FileUtil::listNames(const std::wstring &directory)
{
    std::vector<std::wstring> out;
    try {
        for (const std::string &name : platform::listDirectoryNames(osPath(directory)))
            out.push_back(StrUtil::utf8ToWide(name));
    } catch (...) {
    }
    return out;
}

bool FileUtil::renameInFolder(const std::wstring &directory, const std::wstring &name, const std::wstring &newName)
{
    // Refusing "/" and NUL keeps each name to one entry of the directory. A "\" passes because the
    // names go through wideToUtf8 directly, not osPath.
    if (name.empty() || newName.empty() || name.find(L'/') != std::wstring::npos
        || newName.find(L'/') != std::wstring::npos || name.find(L'\0') != std::wstring::npos
        || newName.find(L'\0') != std::wstring::npos)
        return false;
    try {
        const std::string dir = osPath(directory) + '/';
        const std::string to = dir + StrUtil::wideToUtf8(newName);
        // Checked before the move, so an existing entry of that name is never replaced.
        if (platform::entryExists(to))
            return false;
        platform::moveEntry(dir + StrUtil::wideToUtf8(name), to);
        return true;
    } catch (const std::exception &e) {
        printLine(stderr, L"error renaming file/directory: ", std::string(e.what()));
        return false;
    }
}

bool FileUtil::isDirectory(const std::wstring &path)
{
    try {
        return platform::isDirectoryEntry(osPath(path));
    } catch (...) {
        return false;
    }
}

bool FileUtil::sameFile(const std::wstring &a, const std::wstring &b)
{
    try {
        std::error_code ec;
        // The error_code form turns a missing path or any other failure into false instead of an
        // exception.
        const bool same = fs::equivalent(fs::path(osPath(a)), fs::path(osPath(b)), ec);
        return !ec && same;
    } catch (...) {
        return false;
    }
}

void FileUtil::writeIniInt(const std::wstring &key, int32_t value, const std::wstring &iniPath)
{
    const std::wstring text = std::to_wstring(value);
    const std::wstring file = normalizeSeparators(iniPath);
    WritePrivateProfileStringW(L"Set", key.c_str(), text.c_str(), file.c_str());
}

std::wstring FileUtil::readIniString(const std::wstring &section, const std::wstring &key,
                                     const std::wstring &defaultValue, const std::wstring &iniPath)
{
    wchar_t buffer[260] = {};
    const std::wstring file = normalizeSeparators(iniPath);
    GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(), buffer, 260,
                             file.c_str());
    // The last slot is forced to NUL, so the buffer always ends as a string of at most 259
    // characters.
    buffer[259] = L'\0';
    return buffer;
}

int32_t FileUtil::readIniInt(const std::wstring &key, int32_t defaultValue,
                             const std::wstring &iniPath)
{
    // The default is also passed as text, so a missing key parses back to the default; a stored
    // value with no leading number falls back to it through parseInt32.
    return parseInt32(readIniString(L"Set", key, std::to_wstring(defaultValue), iniPath),
                      defaultValue);
}

std::wstring FileUtil::getExtension(const std::wstring &path)
{
    const std::wstring name = getFileName(path);
    // Names of one character, "." among them, and ".." have no extension.
    if (name.size() <= 1 || name == L"..")
        return {};
    const auto dot = name.rfind(L'.');
    // A dot only at the start, as in ".bashrc", gives no extension; "a.tar.gz" gives "gz".
    if (dot == std::wstring::npos || dot == 0)
        return {};
    return name.substr(dot + 1); // "file." gives "." without its dot: empty
}

std::wstring FileUtil::getFileName(const std::wstring &path)
{
    const std::size_t root = rootNameEnd(path);
    std::size_t pos = path.size();
    // Scans back to the last separator but never into the root name: "C:file" gives "file",
    // "//server" gives "" and "a/b/" gives "".
    while (pos > root && !isSep(path[pos - 1]))
        --pos;
    return path.substr(pos);
}

std::wstring FileUtil::getBaseName(const std::wstring &path)
{
    const std::wstring name = getFileName(path);
    // Cuts at the first dot, so "a.tar.gz" gives "a" and ".bashrc" gives "".
    return name.substr(0, name.find(L'.'));
}

std::wstring FileUtil::getParentPath(const std::wstring &path)
{
    // The root name and its leading separators are kept whole. Trace: for "D:/dir/file.txt", start
    // is 3; end backs up past "file.txt" to 7 and past "/" to 6, giving "D:/dir". "/file" and
    // "D:/file" give "/" and "D:/".
    std::size_t start = rootNameEnd(path);
    while (start < path.size() && isSep(path[start]))
        ++start;
    std::size_t end = path.size();
    while (end > start && !isSep(path[end - 1]))
        --end;
    while (end > start && isSep(path[end - 1]))
        --end;
    return path.substr(0, end);
}

std::wstring FileUtil::getTempDir()
{
    std::string dir = fs::temp_directory_path().string();
    // Example: "/tmp/" becomes "/tmp".
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return StrUtil::utf8ToWide(dir);
}

uint64_t FileUtil::getFileSize(const std::wstring &path)
{
    try {
        return platform::regularFileSize(osPath(path));
    } catch (...) {
        return 0;
    }
}

bool FileUtil::rename(const std::wstring &from, const std::wstring &to)
{
    try {
        platform::moveEntry(osPath(from), osPath(to));
        return true;
    } catch (const std::exception &e) {
        printLine(stderr, L"error renaming file/directory: ", std::string(e.what()));
        return false;
    }
}

std::wstring FileUtil::normalizeSeparators(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

std::wstring FileUtil::normalizedFolder(const std::wstring &path)
{
    std::wstring folder = normalizeSeparators(path);
    // Example: "a\b//" becomes "a/b", while "/" and "//" shrink no further than "/".
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    return folder;
}
