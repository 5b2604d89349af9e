#include "common/FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/StrUtil.h"
#include "platform/PrivateProfile.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Paths and messages

bool isSep(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// The UTF-8 form of a wide path with every "\" turned into "/". A NUL inside the path would
// silently cut it at the operating system, so it is refused.
std::string osPath(const std::wstring &path)
{
    if (path.find(L'\0') != std::wstring::npos)
        throw fs::filesystem_error("invalid path", std::make_error_code(std::errc::invalid_argument));
    std::string out = StrUtil::wideToUtf8(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

[[noreturn]] void raise(const char *what, int err, const std::string &p1)
{
    throw fs::filesystem_error(what, fs::path(p1), std::error_code(err, std::generic_category()));
}

[[noreturn]] void raise(const char *what, int err, const std::string &p1, const std::string &p2)
{
    throw fs::filesystem_error(what, fs::path(p1), fs::path(p2),
                               std::error_code(err, std::generic_category()));
}

// One line (message, value, line end) as UTF-8 in a single write.
void printLine(FILE *stream, const wchar_t *message, const std::string &valueUtf8)
{
    std::string line = StrUtil::wideToUtf8(message);
    line += valueUtf8;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

void printLine(FILE *stream, const wchar_t *message, const std::wstring &value)
{
    printLine(stream, message, StrUtil::wideToUtf8(value));
}

// Native path helpers (UTF-8, "/" only).
std::string stripTrailingSlashes(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::string join(const std::string &dir, const std::string &name)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + '/' + name;
}

// The folder part of a path without trailing slashes: "." when there is none, "/" at the root.
std::string dirOf(const std::string &p)
{
    const auto pos = p.find_last_of('/');
    if (pos == std::string::npos)
        return ".";
    std::size_t end = pos;
    while (end > 0 && p[end - 1] == '/')
        --end;
    return end == 0 ? "/" : p.substr(0, end);
}

std::string baseOf(const std::string &p)
{
    const auto pos = p.find_last_of('/');
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

bool missing(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

// ---------------------------------------------------------------------------------------------
// Listings

// ASCII letters compared without case, ties in byte order: a total, stable order.
bool nameLess(const std::string &a, const std::string &b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto fa = static_cast<unsigned char>(a[i]);
        auto fb = static_cast<unsigned char>(b[i]);
        if (fa >= 'A' && fa <= 'Z')
            fa = static_cast<unsigned char>(fa - 'A' + 'a');
        if (fb >= 'A' && fb <= 'Z')
            fb = static_cast<unsigned char>(fb - 'A' + 'a');
        if (fa != fb)
            return fa < fb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Reads every name of an open directory stream ("." and ".." left out), sorted. Returns 0, or
// the error that ended the reading (the names read before it are kept).
int readNames(DIR *dir, std::vector<std::string> &names)
{
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e) {
            err = errno;
            break;
        }
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), nameLess);
    return err;
}

// Names inside a directory, sorted; what could be read (nothing for a missing directory).
std::vector<std::string> listNames(const std::string &dir)
{
    std::vector<std::string> names;
    if (dir.empty())
        return names;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return names;
    readNames(d, names);
    ::closedir(d);
    return names;
}

// ---------------------------------------------------------------------------------------------
// Removal (never follows a link: every directory is opened relative to its parent with
// O_NOFOLLOW, so a directory swapped for a link on the way is not entered either)

std::string showJoin(const std::string &shown, const std::string &name)
{
    return join(shown, name);
}

bool reportRemove(const char *what, int err, const std::string &shown)
{
    const fs::filesystem_error e(what, fs::path(shown), std::error_code(err, std::generic_category()));
    printLine(stderr, L"Exception caught: ", std::string(e.what()));
    return false;
}

// Removes `name` (relative to dirFd) whose lstat is `st`; `shown` names it in messages. A pipe,
// socket or device node is left in place unless `allKinds` (our own temporary folders).
bool removeAt(int dirFd, const char *name, const std::string &shown, const struct stat &st,
              bool allKinds = false)
{
    if (S_ISDIR(st.st_mode)) {
        const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return reportRemove("cannot open directory", errno, shown);
        DIR *d = ::fdopendir(fd);
        if (!d) {
            const int err = errno;
            ::close(fd);
            return reportRemove("cannot open directory", err, shown);
        }
        std::vector<std::string> names;
        if (const int err = readNames(d, names)) {
            ::closedir(d);
            return reportRemove("cannot read directory", err, shown);
        }
        const int fdOfDir = ::dirfd(d);
        for (const std::string &n : names) {
            struct stat child {};
            if (::fstatat(fdOfDir, n.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    reportRemove("cannot get file status", errno, showJoin(shown, n));
                continue;
            }
            removeAt(fdOfDir, n.c_str(), showJoin(shown, n), child, allKinds); // not examined
        }
        ::closedir(d);
        if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0)
            return reportRemove("cannot remove", errno, shown);
        return true;
    }
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || allKinds) {
        if (::unlinkat(dirFd, name, 0) != 0)
            return reportRemove("cannot remove", errno, shown);
        return true;
    }
    return true; // a pipe, socket or device node is left in place
}

enum class RemoveResult { Removed, Missing, Failed };

// FileUtil::remove on a native path.
RemoveResult removeNative(const std::string &path)
{
    std::string abs;
    try {
        if (path.empty())
            return RemoveResult::Missing;
        abs = stripTrailingSlashes(fs::absolute(fs::path(path)).string());
        const std::string last = baseOf(abs);
        if (last == "." || last == "..")
            raise("cannot remove", EINVAL, abs);
        struct stat st {};
        if (::lstat(abs.c_str(), &st) != 0) {
            if (missing(errno))
                return RemoveResult::Missing;
            raise("cannot get file status", errno, abs);
        }
        return removeAt(AT_FDCWD, abs.c_str(), abs, st) ? RemoveResult::Removed : RemoveResult::Failed;
    } catch (const std::exception &e) {
        printLine(stderr, L"Exception caught: ", std::string(e.what()));
        return RemoveResult::Failed;
    }
}

// ---------------------------------------------------------------------------------------------
// Copy

struct CopyContext
{
    bool followLinks = true;
    dev_t stagingDev = 0;
    ino_t stagingIno = 0;
    std::vector<std::pair<dev_t, ino_t>> open; // directories being copied (cycle guard)
};

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        close();
        m_fd = fd;
    }
    // Closes and reports the close's own result.
    int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void copyFileData(int in, int out, const std::string &src, const std::string &dst)
{
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return;
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                || errno == EPERM || errno == ETXTBSY) {
                kernelCopy = false;
                continue;
            }
            raise("cannot copy file", errno, src, dst);
        }
        if (buffer.empty())
            buffer.resize(std::size_t(1) << 18);
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raise("cannot copy file", errno, src, dst);
        }
        if (n == 0)
            return;
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n)))
            raise("cannot copy file", errno, src, dst);
    }
}

void copyFile(const std::string &src, const std::string &dst, const CopyContext &ctx)
{
    // O_NONBLOCK: a pipe put in place of the file must not block the open.
    Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (ctx.followLinks ? 0 : O_NOFOLLOW)));
    if (in.get() < 0)
        raise("cannot copy file", errno, src, dst);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        raise("cannot copy file", errno, src, dst);
    if (!S_ISREG(st.st_mode))
        raise("cannot copy", EOPNOTSUPP, src, dst);
    Fd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        raise("cannot copy file", errno, src, dst);
    copyFileData(in.get(), out.get(), src, dst);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.get(), st.st_mode & 0777) != 0 || ::futimens(out.get(), times) != 0
        || out.close() != 0)
        raise("cannot copy file", errno, src, dst);
}

// Copies src to dst (which must not exist): files, directory trees, and links (as links when
// ctx.followLinks is off, else what they point to). Throws filesystem_error.
void copyTree(const std::string &src, const std::string &dst, CopyContext &ctx)
{
    struct stat st {};
    if ((ctx.followLinks ? ::stat(src.c_str(), &st) : ::lstat(src.c_str(), &st)) != 0)
        raise("cannot copy", errno, src);
    if (S_ISLNK(st.st_mode)) {
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlink(src.c_str(), target.data(), target.size());
        if (n < 0)
            raise("cannot copy symlink", errno, src, dst);
        if (static_cast<std::size_t>(n) >= target.size())
            raise("cannot copy symlink", ENAMETOOLONG, src, dst);
        target.resize(static_cast<std::size_t>(n));
        if (::symlink(target.c_str(), dst.c_str()) != 0)
            raise("cannot copy symlink", errno, src, dst);
        return;
    }
    if (S_ISREG(st.st_mode)) {
        copyFile(src, dst, ctx);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        raise("cannot copy", EOPNOTSUPP, src, dst); // device, pipe, socket
    if (st.st_dev == ctx.stagingDev && st.st_ino == ctx.stagingIno)
        raise("cannot copy: the source contains the destination", EINVAL, src, dst);
    for (const auto &[dev, ino] : ctx.open) {
        if (dev == st.st_dev && ino == st.st_ino)
            raise("cannot copy", ELOOP, src); // a link back to a folder being copied
    }
    if (::mkdir(dst.c_str(), 0700) != 0)
        raise("cannot create directory", errno, dst);
    DIR *d = ::opendir(src.c_str());
    if (!d)
        raise("cannot open directory", errno, src);
    std::vector<std::string> names;
    const int err = readNames(d, names);
    ::closedir(d);
    if (err)
        raise("cannot read directory", err, src);
    ctx.open.emplace_back(st.st_dev, st.st_ino);
    for (const std::string &n : names)
        copyTree(join(src, n), join(dst, n), ctx);
    ctx.open.pop_back();
    if (::chmod(dst.c_str(), st.st_mode & 0777) != 0)
        raise("cannot set permissions", errno, dst);
}

// A hidden folder beside `target` in which a copy is assembled before it is moved into place
// (same file system, so the final move is a rename). Removed with whatever it holds.
class Staging
{
public:
    explicit Staging(const std::string &target)
    {
        std::string pattern = join(dirOf(target), ".tenrik-tmp-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            raise("cannot create temporary folder", errno, pattern);
        m_path = pattern;
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0) {
            m_dev = st.st_dev;
            m_ino = st.st_ino;
        }
    }
    ~Staging()
    {
        struct stat st {};
        if (::lstat(m_path.c_str(), &st) == 0)
            removeAt(AT_FDCWD, m_path.c_str(), m_path, st, true);
    }
    Staging(const Staging &) = delete;
    Staging &operator=(const Staging &) = delete;

    std::string item(const char *name) const { return join(m_path, name); }
    dev_t dev() const { return m_dev; }
    ino_t ino() const { return m_ino; }

private:
    std::string m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

bool unsupportedRename(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// Moves `ready` to `dst`, failing when something is at dst.
void placeNew(const std::string &ready, const std::string &dst)
{
    if (::renameat2(AT_FDCWD, ready.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (!unsupportedRename(errno))
        raise("cannot copy", errno, dst);
    struct stat st {};
    if (::lstat(dst.c_str(), &st) == 0)
        raise("cannot copy", EEXIST, dst);
    if (::rename(ready.c_str(), dst.c_str()) != 0)
        raise("cannot copy", errno, dst);
}

// Puts `ready` in place of the existing `dst`; the old entry ends up inside the staging folder
// (removed with it). Never leaves dst missing or half replaced.
void placeOver(const std::string &ready, const std::string &dst, const Staging &staging)
{
    if (::renameat2(AT_FDCWD, ready.c_str(), AT_FDCWD, dst.c_str(), RENAME_EXCHANGE) == 0)
        return;
    if (errno == ENOENT) { // the destination went away meanwhile
        placeNew(ready, dst);
        return;
    }
    if (!unsupportedRename(errno))
        raise("cannot copy", errno, dst);
    // No atomic exchange on this file system: move the old entry aside, then the new one in,
    // and put the old one back when that fails.
    const std::string old = staging.item("old");
    if (::rename(dst.c_str(), old.c_str()) != 0)
        raise("cannot copy", errno, dst);
    if (::rename(ready.c_str(), dst.c_str()) != 0) {
        const int err = errno;
        ::rename(old.c_str(), dst.c_str());
        raise("cannot copy", err, dst);
    }
}

bool isInside(const std::string &inner, const std::string &outer)
{
    if (outer == "/")
        return inner != "/";
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0
        && inner[outer.size()] == '/';
}

// The destination's real location: its folder resolved, its own name kept (a link at the
// destination is replaced, not followed).
std::string resolvedDestination(const std::string &dst)
{
    const fs::path parent = fs::weakly_canonical(fs::path(dirOf(dst)));
    return (parent / baseOf(dst)).lexically_normal().string();
}

// ---------------------------------------------------------------------------------------------
// Path parts

std::size_t rootNameEnd(const std::wstring &p)
{
    if (p.size() >= 2 && p[1] == L':'
        && ((p[0] >= L'a' && p[0] <= L'z') || (p[0] >= L'A' && p[0] <= L'Z')))
        return 2;
    if (p.size() >= 3 && isSep(p[0]) && isSep(p[1]) && !isSep(p[2])) {
        std::size_t i = 2;
        while (i < p.size() && !isSep(p[i]))
            ++i;
        return i;
    }
    return 0;
}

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
        if (value > int64_t(1) << 31)
            return fallback;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return fallback;
    return static_cast<int32_t>(value);
}

thread_local std::mt19937_64 randomEngine{std::random_device{}()};

} // namespace

// =============================================================================================

std::wstring FileUtil::readFile(const std::wstring &path)
{
    try {
        const std::string p = osPath(path);
        if (p.empty())
            return {};
        Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            return {};
        std::string bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return {};
            }
            if (n == 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        std::wstring text(bytes.size(), L'\0');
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
        std::string target = osPath(path);
        if (target.empty())
            return false;

        // Follow links to the file they name (the file is replaced, the link stays).
        struct stat st {};
        bool existing = false;
        for (int hops = 0;; ++hops) {
            if (hops == 40)
                return false;
            if (::lstat(target.c_str(), &st) != 0) {
                if (errno != ENOENT)
                    return false;
                break;
            }
            if (!S_ISLNK(st.st_mode)) {
                existing = true;
                break;
            }
            std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
            const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
                return false;
            link.resize(static_cast<std::size_t>(n));
            target = link.front() == '/' ? link : join(dirOf(target), link);
        }

        if (existing && !S_ISREG(st.st_mode)) {
            // A device or pipe is written where it is (renaming over it would replace the node);
            // a directory fails to open.
            Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
            if (fd.get() < 0)
                return false;
            const int flags = ::fcntl(fd.get(), F_GETFL);
            if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
                return false;
            if (!writeAll(fd.get(), bytes.data(), bytes.size()))
                return false;
            return fd.close() == 0;
        }

        const std::string folder = dirOf(target);
        std::string temp;
        Fd fd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%016llx",
                          static_cast<unsigned long long>(randomEngine()));
            temp = join(folder, std::string(".tenrik-tmp-") + suffix);
            const int raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (raw >= 0) {
                fd.reset(raw);
                break;
            }
            if (errno != EEXIST)
                return false;
        }
        if (fd.get() < 0)
            return false;
        if (existing && ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
            // Only root may give the file to another owner; the new file stays the writer's.
        }
        bool ok = (!existing || ::fchmod(fd.get(), st.st_mode & 07777) == 0)
            && writeAll(fd.get(), bytes.data(), bytes.size()) && ::fsync(fd.get()) == 0;
        ok = (fd.close() == 0) && ok;
        ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
        if (!ok)
            ::unlink(temp.c_str());
        return ok;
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
        std::string src = osPath(source);
        std::string dst = osPath(destination);

        struct stat st {};
        if (src.empty() || ::lstat(src.c_str(), &st) != 0) {
            if (src.empty() || missing(errno)) {
                printLine(stderr, L"the source file or directory does not exist: ", source);
                return false;
            }
            raise("cannot get file status", errno, src);
        }
        bool dstExists = false;
        if (!dst.empty()) {
            if (::lstat(dst.c_str(), &st) == 0)
                dstExists = true;
            else if (!missing(errno))
                raise("cannot get file status", errno, dst);
        }
        if (dstExists && !overwrite) {
            printLine(stdout, L"dst path is exists: ", destination);
            return false;
        }

        dst = stripTrailingSlashes(dst);
        const std::string name = baseOf(dst);
        if (dst.empty() || dst == "/" || name == "." || name == "..")
            raise("cannot copy", EINVAL, src, dst);
        const std::string realSrc = fs::canonical(fs::path(src)).string();
        const std::string realDst = resolvedDestination(dst);
        if (realDst == realSrc || isInside(realDst, realSrc))
            raise("cannot copy: the destination is the source or lies inside it", EINVAL, src, dst);
        if (dstExists && isInside(realSrc, realDst))
            raise("cannot copy: the destination contains the source", EINVAL, src, dst);

        Staging staging(dst);
        CopyContext ctx;
        ctx.followLinks = true;
        ctx.stagingDev = staging.dev();
        ctx.stagingIno = staging.ino();
        const std::string ready = staging.item("new");
        copyTree(src, ready, ctx);
        if (dstExists)
            placeOver(ready, dst, staging);
        else
            placeNew(ready, dst);
        return true;
    } catch (const std::exception &e) {
        printLine(stdout, L"an error occurred while copying a file or directory: ",
                  std::string(e.what()));
        return false;
    }
}

bool FileUtil::exists(const std::wstring &path)
{
    try {
        const std::string p = osPath(path);
        struct stat st {};
        return !p.empty() && ::lstat(p.c_str(), &st) == 0;
    } catch (...) {
        return false;
    }
}

bool FileUtil::createDirs(const std::wstring &path)
{
    if (exists(path))
        return true;
    if (path.empty())
        return false;
    try {
        std::error_code ec;
        fs::create_directories(fs::path(osPath(path)), ec);
        if (!ec)
            return true;
    } catch (...) {
    }
    printLine(stderr, L"Error creating directories: ", path);
    return false;
}

bool FileUtil::remove(const std::wstring &path)
{
    std::string p;
    try {
        p = osPath(path);
    } catch (const std::exception &e) {
        printLine(stderr, L"Exception caught: ", std::string(e.what()));
        return false;
    }
    return removeNative(p) == RemoveResult::Removed;
}

bool FileUtil::clearDir(const std::wstring &directory)
{
    std::string dir;
    try {
        dir = osPath(directory);
    } catch (...) {
        return true; // lists nothing
    }
    const std::wstring prefix = directory.empty() || isSep(directory.back()) ? directory : directory + L"/";
    for (const std::string &name : listNames(dir)) {
        if (removeNative(join(dir, name)) != RemoveResult::Removed) {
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
        const std::wstring prefix =
            directory.empty() || isSep(directory.back()) ? directory : directory + L"/";
        for (const std::string &name : listNames(osPath(directory)))
            out.push_back(prefix + StrUtil::utf8ToWide(name));
    } catch (...) {
    }
    return out;
}

namespace {

std::vector<std::wstring> listKind(const std::wstring &directory, bool wantDirs)
{
    std::vector<std::wstring> out;
    try {
        const std::string dir = osPath(directory);
        const std::wstring prefix =
            directory.empty() || isSep(directory.back()) ? directory : directory + L"/";
        for (const std::string &name : listNames(dir)) {
            struct stat st {};
            const bool isDir = ::stat(join(dir, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            if (isDir == wantDirs)
                out.push_back(FileUtil::normalizeSeparators(prefix + StrUtil::utf8ToWide(name)));
        }
    } catch (...) {
    }
    return out;
}

} // namespace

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

bool FileUtil::isDirectory(const std::wstring &path)
{
    try {
        const std::string p = osPath(path);
        struct stat st {};
        return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    buffer[259] = L'\0';
    return buffer;
}

int32_t FileUtil::readIniInt(const std::wstring &key, int32_t defaultValue,
                             const std::wstring &iniPath)
{
    return parseInt32(readIniString(L"Set", key, std::to_wstring(defaultValue), iniPath),
                      defaultValue);
}

std::wstring FileUtil::getExtension(const std::wstring &path)
{
    const std::wstring name = getFileName(path);
    if (name.size() <= 1 || name == L"..")
        return {};
    const auto dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return {};
    return name.substr(dot + 1); // "file." gives "." without its dot: empty
}

std::wstring FileUtil::getFileName(const std::wstring &path)
{
    const std::size_t root = rootNameEnd(path);
    std::size_t pos = path.size();
    while (pos > root && !isSep(path[pos - 1]))
        --pos;
    return path.substr(pos);
}

std::wstring FileUtil::getBaseName(const std::wstring &path)
{
    const std::wstring name = getFileName(path);
    return name.substr(0, name.find(L'.'));
}

std::wstring FileUtil::getParentPath(const std::wstring &path)
{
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
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return StrUtil::utf8ToWide(dir);
}

uint64_t FileUtil::getFileSize(const std::wstring &path)
{
    try {
        const std::string p = osPath(path);
        struct stat st {};
        if (p.empty() || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return 0;
        return static_cast<uint64_t>(st.st_size);
    } catch (...) {
        return 0;
    }
}

bool FileUtil::rename(const std::wstring &from, const std::wstring &to)
{
    try {
        const std::string src = osPath(from);
        const std::string dst = stripTrailingSlashes(osPath(to));
        if (::rename(src.c_str(), dst.c_str()) == 0)
            return true;
        if (errno != EXDEV)
            raise("cannot rename", errno, src, dst);
        // Another file system: copy (links kept as links) beside the target, move it into
        // place with rename's own rules, then remove the source.
        {
            Staging staging(dst);
            CopyContext ctx;
            ctx.followLinks = false;
            ctx.stagingDev = staging.dev();
            ctx.stagingIno = staging.ino();
            const std::string ready = staging.item("new");
            copyTree(src, ready, ctx);
            if (::rename(ready.c_str(), dst.c_str()) != 0)
                raise("cannot rename", errno, src, dst);
        }
        if (removeNative(src) != RemoveResult::Removed)
            raise("cannot remove the source after copying it", EIO, src, dst);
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
