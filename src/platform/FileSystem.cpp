/*
 * Filesystem operations on UTF-8 paths: sorted listings, existence and size tests, whole-file
 * reading, comparing and replacing, and removing, copying and moving trees. Copies are built
 * inside a Staging folder next to the destination and then renamed into place, so the destination
 * holds either its old entry or a complete copy. Removal walks directories through descriptors
 * opened relative to their parent and reports problems through an ErrorReport callback. Copy and
 * move throw std::filesystem::filesystem_error with the errno as a generic-category code.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The errno becomes a generic-category error_code, so callers can compare it with std::errc
// values.
[[noreturn]] void raise(const char *what, int err, const std::string &p1)
{
    throw fs::filesystem_error(what, fs::path(p1), std::error_code(err, std::generic_category()));
}

[[noreturn]] void raise(const char *what, int err, const std::string &p1, const std::string &p2)
{
    throw fs::filesystem_error(what, fs::path(p1), fs::path(p2),
                               std::error_code(err, std::generic_category()));
}

// Native path helpers (UTF-8, "/" only).
std::string stripTrailingSlashes(std::string p)
{
    // "/a//" becomes "/a", while "/" alone stays as it is.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// A folder that already ends in '/' is not given a second one: join("/", "x") is "/x".
std::string join(const std::string &dir, const std::string &name)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + '/' + name;
}

// The folder part of a path without trailing slashes: "." when there is none, "/" at the root.
std::string dirOf(const std::string &p)
{
    // Examples: "a//b" gives "a", "/x" gives "/" and "x" gives ".".
    const auto pos = p.find_last_of('/');
    if (pos == std::string::npos)
        return ".";
    std::size_t end = pos;
    while (end > 0 && p[end - 1] == '/')
        --end;
    return end == 0 ? "/" : p.substr(0, end);
}

// A path ending in '/' gives an empty name, so callers strip trailing slashes first.
std::string baseOf(const std::string &p)
{
    const auto pos = p.find_last_of('/');
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

// ENOTDIR counts as missing because a file in the middle of the path means the entry cannot exist.
bool missing(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

// ---------------------------------------------------------------------------------------------
// Listings

// ASCII letters compared without case, ties in byte order: a total, stable order.
bool nameLess(const std::string &a, const std::string &b)
{
    // Example: "apple" sorts before "Banana", "A" before "a" (same when folded, so byte order
    // decides), and "ab" before "ABC" (shorter first).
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
        // readdir returns null both at the end and on an error, so errno is cleared first and read
        // back afterwards to tell them apart.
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
    // The names are sorted even when reading stopped early, so a partial listing keeps the same
    // order.
    std::sort(names.begin(), names.end(), nameLess);
    return err;
}

// Names inside a directory, sorted; what could be read (nothing for a missing directory).
std::vector<std::string> listNames(const std::string &dir)
{
    std::vector<std::string> names;
    if (dir.empty())
        return names;
    // An unreadable directory and a missing one both give an empty list.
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

// Always returns false, so callers can return its result straight away.
bool reportRemove(const platform::ErrorReport &report, const char *what, int err,
                  const std::string &shown)
{
    if (report) {
        const fs::filesystem_error e(what, fs::path(shown), std::error_code(err, std::generic_category()));
        report(e.what());
    }
    return false;
}

// Removes `name` (relative to dirFd) whose lstat is `st`; `shown` names it in messages. A pipe,
// socket or device node is left in place unless `allKinds` (our own temporary folders).
bool removeAt(int dirFd, const char *name, const std::string &shown, const struct stat &st,
              const platform::ErrorReport &report, bool allKinds = false)
{
    // The directory is opened relative to dirFd. Its children are checked with fstatat on that
    // descriptor, removed depth first, and then the directory itself goes.
    if (S_ISDIR(st.st_mode)) {
        const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return reportRemove(report, "cannot open directory", errno, shown);
        DIR *d = ::fdopendir(fd);
        if (!d) {
            const int err = errno;
            ::close(fd);
            return reportRemove(report, "cannot open directory", err, shown);
        }
        std::vector<std::string> names;
        if (const int err = readNames(d, names)) {
            ::closedir(d);
            return reportRemove(report, "cannot read directory", err, shown);
        }
        const int fdOfDir = ::dirfd(d);
        for (const std::string &n : names) {
            struct stat child {};
            // A child that disappeared since the listing is skipped without a report.
            if (::fstatat(fdOfDir, n.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    reportRemove(report, "cannot get file status", errno, showJoin(shown, n));
                continue;
            }
            removeAt(fdOfDir, n.c_str(), showJoin(shown, n), child, report, allKinds); // not examined
        }
        ::closedir(d);
        // If a child could not be removed, this unlinkat fails (usually ENOTEMPTY) and the failure
        // is reported for the folder too.
        if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0)
            return reportRemove(report, "cannot remove", errno, shown);
        return true;
    }
    // A link is unlinked as a link; what it points to is untouched.
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || allKinds) {
        if (::unlinkat(dirFd, name, 0) != 0)
            return reportRemove(report, "cannot remove", errno, shown);
        return true;
    }
    return true; // a pipe, socket or device node is left in place
}

// ---------------------------------------------------------------------------------------------
// Copy

struct CopyContext
{
    bool followLinks = true;
    dev_t stagingDev = 0;
    ino_t stagingIno = 0;
    // The stack holds the device and inode of every folder on the path being copied, so a followed
    // link that leads back into it can be found.
    std::vector<std::pair<dev_t, ino_t>> open; // directories being copied (cycle guard)
};

// Owns one descriptor. close() returns the close result, because some write errors only show up
// when the file is closed.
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
        // A write that returns 0 would otherwise loop forever, so it is turned into EIO.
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
            // copy_file_range moves up to 1 GiB per call through both descriptors' own offsets; 0
            // means the source is exhausted.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return;
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                || errno == EPERM || errno == ETXTBSY) {
                // The kernel copy cannot serve these descriptors. The loop switches to 256 KiB
                // reads and writes for good, going on from the offsets the kernel copy left.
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
    // fstat on the opened descriptor checks the very file that was opened, not whatever is at the
    // path now.
    if (::fstat(in.get(), &st) != 0)
        raise("cannot copy file", errno, src, dst);
    if (!S_ISREG(st.st_mode))
        raise("cannot copy", EOPNOTSUPP, src, dst);
    // O_EXCL refuses an existing entry. Mode 0600 limits access to the owner until the source's
    // permissions are applied after the data.
    Fd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        raise("cannot copy file", errno, src, dst);
    copyFileData(in.get(), out.get(), src, dst);
    // Times are set after the data has been written, so the writes do not overwrite the copied
    // modification time.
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
        // One byte more than the link's stated size lets a target longer than expected be
        // detected. With st_size 10 the buffer holds 11, and a result of 11 is too long.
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
    // The staging folder sits beside the destination. If the source tree reaches it, copying would
    // go on copying its own output.
    if (st.st_dev == ctx.stagingDev && st.st_ino == ctx.stagingIno)
        raise("cannot copy: the source contains the destination", EINVAL, src, dst);
    for (const auto &[dev, ino] : ctx.open) {
        if (dev == st.st_dev && ino == st.st_ino)
            raise("cannot copy", ELOOP, src); // a link back to a folder being copied
    }
    // The folder starts as 0700 so its children can be created even when the source folder is
    // read-only. Its real mode is set only after they are in.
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
    // The folder stays on the cycle stack only while its own children are being copied.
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
    // mkdtemp replaces the X's with a unique name and creates the folder as 0700. Its device and
    // inode are kept for copyTree's self-containment check.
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
    // Whatever is left inside, the unused copy or the replaced old entry, is removed with all
    // kinds of entries and no reporting.
    ~Staging()
    {
        struct stat st {};
        if (::lstat(m_path.c_str(), &st) == 0)
            removeAt(AT_FDCWD, m_path.c_str(), m_path, st, {}, true);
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

// Errors that mean the file system does not offer the renameat2 flag, as opposed to a real
// failure.
bool unsupportedRename(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// Moves `ready` to `dst`, failing when something is at dst.
void placeNew(const std::string &ready, const std::string &dst)
{
    // RENAME_NOREPLACE fails with EEXIST instead of overwriting, in one step.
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
    // RENAME_EXCHANGE swaps the two entries, so the old destination ends up at `ready` inside the
    // staging folder and is removed with it.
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
    // The old entry is parked in the staging folder under "old" so it can be put back.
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
    // Every path except "/" itself lies inside the root.
    if (outer == "/")
        return inner != "/";
    // The separator check keeps sibling names apart: "/a/bc" is not inside "/a/b", while "/a/b/c"
    // is.
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0
        && inner[outer.size()] == '/';
}

// The destination's real location: its folder resolved, its own name kept (a link at the
// destination is replaced, not followed).
std::string resolvedDestination(const std::string &dst)
{
    // Only the folder is resolved. A link at the destination's own name is compared as itself,
    // matching what placeOver and placeNew replace.
    const fs::path parent = fs::weakly_canonical(fs::path(dirOf(dst)));
    return (parent / baseOf(dst)).lexically_normal().string();
}

// Each thread seeds its own engine once, for the temporary file names in writeWholeFile.
thread_local std::mt19937_64 randomEngine{std::random_device{}()};

} // namespace

namespace platform {

std::vector<std::string> listDirectoryNames(const std::string &dir)
{
    return listNames(dir);
}

// Uses lstat, so a dangling symbolic link counts as existing.
bool entryExists(const std::string &path)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Uses stat, so a link to a folder counts as a folder.
bool isDirectoryEntry(const std::string &path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing path, a non-regular file and an empty file all give 0.
uint64_t regularFileSize(const std::string &path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool readWholeFile(const std::string &path, std::string &bytes)
{
    bytes.clear();
    if (path.empty())
        return false;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // On a read error the partly read contents are discarded, so the caller never gets
            // half a file.
            bytes.clear();
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

namespace {

// Fills the buffer as far as the file allows; the number of bytes read, -1 on an error.
ssize_t readFull(int fd, char *buffer, size_t size)
{
    // Fills the whole buffer unless the end comes first, so chunks of the two files being compared
    // always line up.
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

bool sameFileBytes(const std::string &a, const std::string &b)
{
    Fd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    Fd fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sa {}, sb {};
    // Both files must be regular and of equal size before any byte is read.
    if (fa.get() < 0 || fb.get() < 0 || ::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0
        || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        const ssize_t na = readFull(fa.get(), ba.data(), ba.size());
        const ssize_t nb = readFull(fb.get(), bb.data(), bb.size());
        if (na < 0 || na != nb || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0)
            return false;
        // Both files reached their end together with every chunk equal.
        if (na == 0)
            return true;
    }
}

bool writeWholeFile(const std::string &path, const std::string &bytes)
{
    std::string target = path;
    if (target.empty())
        return false;

    // Follow links to the file they name (the file is replaced, the link stays).
    struct stat st {};
    bool existing = false;
    // Links are followed by hand, up to 40 steps, so the final file is replaced and the links
    // stay. A relative target is taken from the link's folder: "/d/l" pointing to "x" gives
    // "/d/x".
    for (int hops = 0;; ++hops) {
        if (hops == 40) {
            errno = ELOOP;
            return false;
        }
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
        // An empty or truncated link target ends the write with false.
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return false;
        link.resize(static_cast<std::size_t>(n));
        target = link.front() == '/' ? link : join(dirOf(target), link);
    }

    if (existing && !S_ISREG(st.st_mode)) {
        // A device or pipe is written where it is (renaming over it would replace the node);
        // a folder fails to open.
        Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
        // O_NONBLOCK keeps the open of a pipe with no reader from blocking; it is cleared again so
        // the writes block normally.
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
    // Up to 100 random 16-hex-digit names are tried; O_EXCL makes each try fail with EEXIST
    // instead of reusing an entry.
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
    // The old file's full mode, special bits included, is applied first. fsync puts the data on
    // disk before the rename makes the name point at it.
    bool ok = (!existing || ::fchmod(fd.get(), st.st_mode & 07777) == 0)
        && writeAll(fd.get(), bytes.data(), bytes.size()) && ::fsync(fd.get()) == 0;
    // The close runs even after an earlier failure, so the descriptor is always released.
    ok = (fd.close() == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // errno is kept across the unlink so the caller sees the error that failed the write.
        const int err = errno;
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    // Make the rename itself durable; a failure here no longer loses data.
    Fd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0)
        (void)::fsync(dirFd.get());
    return true;
}

RemoveResult removeEntry(const std::string &path, const ErrorReport &report)
{
    try {
        if (path.empty())
            return RemoveResult::Missing;
        // The path is made absolute and stripped of trailing slashes so its last name can be
        // checked. fs::absolute may throw, which is caught below.
        const std::string abs = stripTrailingSlashes(fs::absolute(fs::path(path)).string());
        const std::string last = baseOf(abs);
        // Removing "." or ".." would remove a folder that contains the path itself, so these are
        // refused.
        if (last == "." || last == "..") {
            reportRemove(report, "cannot remove", EINVAL, abs);
            return RemoveResult::Failed;
        }
        struct stat st {};
        if (::lstat(abs.c_str(), &st) != 0) {
            if (missing(errno))
                return RemoveResult::Missing;
            reportRemove(report, "cannot get file status", errno, abs);
            return RemoveResult::Failed;
        }
        // removeAt reports each problem it meets, and any failure makes the whole result Failed.
        return removeAt(AT_FDCWD, abs.c_str(), abs, st, report) ? RemoveResult::Removed
                                                                : RemoveResult::Failed;
    } catch (const std::exception &e) {
        if (report)
            report(e.what());
        return RemoveResult::Failed;
    }
}

void copyEntry(const std::string &src, const std::string &destination, bool replace)
{
    const std::string dst = stripTrailingSlashes(destination);
    const std::string name = baseOf(dst);
    // An empty path, the root, "." and ".." give no usable name in a folder, so they are refused.
    if (dst.empty() || dst == "/" || name == "." || name == "..")
        raise("cannot copy", EINVAL, src, dst);
    // fs::canonical throws when the source does not exist; the error reaches the caller.
    const std::string realSrc = fs::canonical(fs::path(src)).string();
    const std::string realDst = resolvedDestination(dst);
    if (realDst == realSrc || isInside(realDst, realSrc))
        raise("cannot copy: the destination is the source or lies inside it", EINVAL, src, dst);
    // Replacing a folder that holds the source would remove the source together with the old
    // destination.
    if (replace && isInside(realSrc, realDst))
        raise("cannot copy: the destination contains the source", EINVAL, src, dst);

    // The staging folder goes when this function ends, whether it returns or throws, taking any
    // unused or replaced entry with it.
    Staging staging(dst);
    CopyContext ctx;
    ctx.followLinks = true;
    ctx.stagingDev = staging.dev();
    ctx.stagingIno = staging.ino();
    const std::string ready = staging.item("new");
    copyTree(src, ready, ctx);
    if (replace)
        placeOver(ready, dst, staging);
    else
        placeNew(ready, dst);
}

void moveEntry(const std::string &from, const std::string &target)
{
    const std::string to = stripTrailingSlashes(target);
    // A plain rename is tried first; only a move across file systems (EXDEV) is done by copying.
    if (::rename(from.c_str(), to.c_str()) == 0)
        return;
    if (errno != EXDEV)
        raise("cannot rename", errno, from, to);
    {
        Staging staging(to);
        CopyContext ctx;
        ctx.followLinks = false;
        ctx.stagingDev = staging.dev();
        ctx.stagingIno = staging.ino();
        const std::string ready = staging.item("new");
        // Links are copied as links, since a move must keep them as they are.
        copyTree(from, ready, ctx);
        // The staging block closes here, so the temporary folder is gone before the source is
        // removed.
        if (::rename(ready.c_str(), to.c_str()) != 0)
            raise("cannot rename", errno, from, to);
    }
    std::string firstError;
    // Only the first reported message is kept, to name the cause in the exception.
    const RemoveResult removed = removeEntry(from, [&](const std::string &text) {
        if (firstError.empty())
            firstError = text;
    });
    if (removed != RemoveResult::Removed) {
        std::string what = "copied, but cannot remove the source";
        if (!firstError.empty())
            what += " (" + firstError + ")";
        throw fs::filesystem_error(what, fs::path(from), fs::path(to),
                                   std::make_error_code(std::errc::io_error));
    }
}

} // namespace platform
