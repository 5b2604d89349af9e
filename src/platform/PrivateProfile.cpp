#include "platform/PrivateProfile.h"

#include "platform/FileSystem.h"
#include "platform/ProfileDocument.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using platform::ProfileDocument;

namespace {

std::string utf8Path(const wchar_t *file)
{
    return ProfileDocument::encodeUtf8(file);
}

// The whole file; false with errno when it cannot be read (ENOENT when it does not exist).
bool readFile(const std::string &path, std::string &out, struct stat *info = nullptr)
{
    out.clear();
    // O_NONBLOCK: a FIFO in place of the file must not hang the caller; regular files ignore it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st{};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // Only regular files: replacing a device or a folder is never what an edit means.
        const int err = !statted ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        errno = err;
        return false;
    }
    if (info)
        *info = st;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        if (n == 0)
            break;
        out.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

ProfileDocument loadDocument(const wchar_t *file)
{
    std::string bytes;
    if (file && *file)
        readFile(utf8Path(file), bytes);
    return ProfileDocument::parse(bytes);
}

uint32_t copyString(const std::wstring &text, wchar_t *buf, uint32_t size)
{
    if (!buf || size == 0)
        return 0;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.data(), n, buf);
    buf[n] = L'\0';
    return static_cast<uint32_t>(n);
}

// Names each followed by NUL, then one more NUL; cut to the buffer with two NULs at its end.
uint32_t copyList(const std::vector<std::wstring> &names, wchar_t *buf, uint32_t size)
{
    if (!buf || size == 0)
        return 0;
    std::wstring all;
    for (const auto &name : names) {
        all += name;
        all += L'\0';
    }
    if (all.size() + 1 <= size) {
        std::copy_n(all.data(), all.size(), buf);
        buf[all.size()] = L'\0';
        if (all.empty() && size >= 2)
            buf[1] = L'\0';
        return static_cast<uint32_t>(all.size());
    }
    if (size < 2) {
        buf[0] = L'\0';
        return 0;
    }
    std::copy_n(all.data(), size - 2, buf);
    buf[size - 2] = L'\0';
    buf[size - 1] = L'\0';
    return size - 2;
}

std::wstring trimTrailingBlanks(const wchar_t *text)
{
    std::wstring s = text ? text : L"";
    while (!s.empty() && (s.back() == L' ' || s.back() == L'\t'))
        s.pop_back();
    return s;
}

// One mutex per file (by its resolved path), so edits of one file in this process never
// interleave their read-modify-replace. Entries stay for the life of the process.
std::mutex &fileMutex(const std::string &path)
{
    static std::mutex mapMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
    std::lock_guard lock(mapMutex);
    auto &slot = mutexes[path];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

// The file a write replaces: a symbolic link's target (the link stays), as an absolute path
// with a resolved folder. Empty with errno when its folder does not exist.
std::string resolveTarget(const std::string &path)
{
    char resolved[PATH_MAX];
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
        if (::realpath(path.c_str(), resolved))
            return resolved;
        return {};
    }
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return {};
    }
    if (!::realpath(dir.c_str(), resolved))
        return {};
    std::string out = resolved;
    if (out.back() != '/')
        out += '/';
    return out + base;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Whether the document's encoding holds every character the edit writes.
bool carried(const ProfileDocument &doc, const platform::ProfileEdit &edit)
{
    return doc.carries(edit.section) && (!edit.key || doc.carries(*edit.key)) &&
           (!edit.value || doc.carries(*edit.value));
}

bool isValid(const platform::ProfileEdit &edit)
{
    if (!ProfileDocument::isWritableSection(edit.section))
        return false;
    if (edit.key && !ProfileDocument::isWritableKey(*edit.key))
        return false;
    return !(edit.key && edit.value && !ProfileDocument::isWritableValue(*edit.value));
}

} // namespace

uint32_t GetPrivateProfileStringW(const wchar_t *section, const wchar_t *key, const wchar_t *def,
                                  wchar_t *buf, uint32_t size, const wchar_t *file)
{
    if (!buf || size == 0)
        return 0;
    const ProfileDocument doc = loadDocument(file);
    if (!section)
        return copyList(doc.sectionNames(), buf, size);
    if (!key) {
        // No key list to give (no such section, no keys, or a first key without a name):
        // Windows copies the default instead.
        const std::vector<std::wstring> names = doc.keyNames(section);
        if (names.empty() || names.front().empty())
            return copyString(def ? def : L"", buf, size);
        return copyList(names, buf, size);
    }
    const auto value = doc.value(section, key);
    return copyString(value ? *value : trimTrailingBlanks(def), buf, size);
}

uint32_t GetPrivateProfileIntW(const wchar_t *section, const wchar_t *key, int def,
                               const wchar_t *file)
{
    wchar_t buf[64] = {};
    if (GetPrivateProfileStringW(section, key, L"", buf, 64, file) == 0)
        return static_cast<uint32_t>(def);
    const wchar_t *p = buf;
    while (*p && *p <= L' ')
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    uint32_t base = 10;
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == L'0' && (p[1] == L'o' || p[1] == L'O')) {
        base = 8;
        p += 2;
    } else if (p[0] == L'0' && (p[1] == L'b' || p[1] == L'B')) {
        base = 2;
        p += 2;
    }
    uint32_t result = 0;
    for (;; ++p) {
        uint32_t digit;
        if (*p >= L'0' && *p <= L'9')
            digit = static_cast<uint32_t>(*p - L'0');
        else if (*p >= L'a' && *p <= L'z')
            digit = static_cast<uint32_t>(*p - L'a' + 10);
        else if (*p >= L'A' && *p <= L'Z')
            digit = static_cast<uint32_t>(*p - L'A' + 10);
        else
            break;
        if (digit >= base)
            break;
        result = result * base + digit; // wraps like the 32-bit original
    }
    return negative ? 0u - result : result;
}

bool WritePrivateProfileStringW(const wchar_t *section, const wchar_t *key, const wchar_t *value,
                                const wchar_t *file)
{
    if (!section) {
        errno = EINVAL;
        return false;
    }
    platform::ProfileEdit edit;
    edit.section = section;
    if (key)
        edit.key = key;
    if (value)
        edit.value = value;
    return platform::writePrivateProfileStrings(file, {edit});
}

uint32_t GetPrivateProfileSectionNamesW(wchar_t *buf, uint32_t size, const wchar_t *file)
{
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, size, file);
}

namespace platform {

bool writePrivateProfileStrings(const wchar_t *file, const std::vector<ProfileEdit> &edits,
                                ProfileText text)
{
    if (!file || !*file) {
        errno = EINVAL;
        return false;
    }
    for (const ProfileEdit &edit : edits) {
        if (!isValid(edit)) {
            errno = EINVAL;
            return false;
        }
    }
    const std::string target = resolveTarget(utf8Path(file));
    if (target.empty())
        return false;

    std::lock_guard lock(fileMutex(target));
    std::string before;
    struct stat info{};
    const bool exists = readFile(target, before, &info);
    if (!exists && errno != ENOENT)
        return false;
    // A file we may not write stays as it is, although its folder would let us replace it.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return false;

    const bool unicode = text == ProfileText::Unicode;
    ProfileDocument doc = ProfileDocument::parse(before.empty() && unicode ? std::string(kUtf8Bom) : before);
    if (unicode && !std::all_of(edits.begin(), edits.end(), [&doc](const ProfileEdit &edit) { return carried(doc, edit); }))
        doc.convertToUtf8();
    for (const ProfileEdit &edit : edits) {
        if (!edit.key)
            doc.removeSection(edit.section);
        else if (!edit.value)
            doc.removeKey(edit.section, *edit.key);
        else
            doc.setValue(edit.section, *edit.key, *edit.value);
    }
    const std::string after = doc.serialize();
    // A missing file stays missing when nothing was added to it (only its BOM).
    if (after == before || (before.empty() && after == kUtf8Bom))
        return true;
    // The target is a regular file or absent here: written beside it and renamed over it, so
    // readers and a crash see the old file or the new one, never a part of it.
    return writeWholeFile(target, after);
}

} // namespace platform
