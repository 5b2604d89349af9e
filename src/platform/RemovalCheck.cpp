/*
 * Checks whether a path and everything under it could be unlinked, without removing anything.
 * removalBlocker makes the path absolute, opens its parent folder and passes the last component to
 * blockerAt. blockerAt checks each entry against its folder through folderBlocks and walks into
 * folders depth first through directory descriptors, so every lookup is relative to an already
 * opened folder and links are not followed. The first blocker found ends the walk and becomes the
 * answer; an empty string means none was found.
 */
#include "platform/RemovalCheck.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// statx of `name` relative to dirFd, links not followed.
bool statEntry(int dirFd, const char *name, struct statx &out)
{
    return ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_UID, &out) == 0;
}

bool locked(const struct statx &st)
{
    return (st.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
}

std::string why(const char *what, const std::string &path)
{
    return std::string(what) + ": " + path;
}

std::string why(const char *what, int err, const std::string &path)
{
    return std::string(what) + " (" + std::strerror(err) + "): " + path;
}

// Whether the folder open as dirFd (statx `dir`) lets its entry `entry` be unlinked.
std::string folderBlocks(int dirFd, const struct statx &dir, const struct statx &entry, const std::string &shown)
{
    if (locked(dir))
        return why("its folder is immutable or append-only", shown);
    // Write and search on the folder; a read-only file system answers EROFS here.
    if (::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return why("its folder is not writable", errno, shown);
    const uid_t me = ::geteuid();
    // In a sticky folder only root, the folder's owner or the entry's owner may unlink; for
    // example euid 1000 in a root-owned sticky folder may remove only entries it owns.
    if ((dir.stx_mode & S_ISVTX) && me != 0 && me != dir.stx_uid && me != entry.stx_uid)
        return why("its folder is sticky and it is another user's", shown);
    return {};
}

// The entry `name` of the folder open as dirFd (statx `dir`), and everything inside it.
std::string blockerAt(int dirFd, const struct statx &dir, const char *name, const std::string &shown)
{
    struct statx st {};
    if (!statEntry(dirFd, name, st))
        return errno == ENOENT ? std::string() : why("cannot get file status", errno, shown);
    if (std::string blocked = folderBlocks(dirFd, dir, st, shown); !blocked.empty())
        return blocked;
    if (locked(st))
        return why("immutable or append-only", shown);
    const mode_t type = st.stx_mode & S_IFMT;
    if (type == S_IFREG || type == S_IFLNK)
        return {};
    if (type != S_IFDIR)
        return why("neither a file, a link nor a folder", shown);
    // A folder on a different device than its parent counts as a mount point even when the kernel
    // does not flag it.
    if ((st.stx_attributes & STATX_ATTR_MOUNT_ROOT) || st.stx_dev_major != dir.stx_dev_major ||
        st.stx_dev_minor != dir.stx_dev_minor)
        return why("a mount point", shown);

    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return why("cannot open directory", errno, shown);
    DIR *d = ::fdopendir(fd);
    if (!d) {
        const int err = errno;
        ::close(fd);
        return why("cannot open directory", err, shown);
    }
    std::string blocked;
    // Avoids a doubled separator when shown is "/", the only path kept with a trailing slash.
    const std::string inside = shown.back() == '/' ? shown : shown + '/';
    for (;;) {
        // errno is cleared so that a null from readdir can tell the end of the folder from a read
        // error.
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            if (errno != 0)
                blocked = why("cannot read directory", errno, shown);
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // Each child is judged against this folder's status st, so the recursion goes down one
        // level per folder.
        blocked = blockerAt(::dirfd(d), st, e->d_name, inside + e->d_name);
        if (!blocked.empty())
            break;
    }
    ::closedir(d);
    return blocked;
}

} // namespace

namespace platform {

std::string removalBlocker(const std::string &path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    std::string abs = fs::absolute(fs::path(path), ec).string();
    if (ec)
        return why("cannot resolve", ec.value(), path);
    // Trailing slashes are dropped so the last component is the name; for example "/a/b/" gives
    // parent "/a" and name "b", while "/" keeps its slash and yields an empty name.
    while (abs.size() > 1 && abs.back() == '/')
        abs.pop_back();
    const auto slash = abs.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : abs.substr(0, slash);
    const std::string name = abs.substr(slash + 1);
    // fs::absolute does not collapse dot components, so "x/.." arrives here with the name ".." and
    // is refused.
    if (name.empty() || name == "." || name == "..")
        return why("cannot remove", path);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT || errno == ENOTDIR ? std::string() : why("cannot open directory", errno, parent);
    struct statx dir {};
    std::string blocked;
    if (!statEntry(parentFd, ".", dir))
        blocked = why("cannot get file status", errno, parent);
    else
        blocked = blockerAt(parentFd, dir, name.c_str(), abs);
    ::close(parentFd);
    return blocked;
}

} // namespace platform
