/*
 * Converts between FILETIME ticks and POSIX times and applies or reads an archive's attribute word
 * on a file. The word keeps the Windows bits in its low half; with kAttributeUnixExtension set,
 * its high 16 bits are a POSIX st_mode. processUmask reads the mask once from /proc and caches it,
 * and applyFileAttributes takes it off every mode it sets.
 */
#include "platform/FileAttributes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// Times before the epoch round the seconds down so tv_nsec stays in 0..999999999. For one tick
// before the epoch: before is 1, seconds is 1, tv_sec is -1 and tv_nsec is 9999999 * 100 =
// 999999900.
timespec toTimespec(uint64_t fileTime)
{
    timespec ts{};
    if (fileTime >= kUnixEpochAsFileTime) {
        const uint64_t since = fileTime - kUnixEpochAsFileTime;
        ts.tv_sec = static_cast<time_t>(since / 10000000ULL);
        ts.tv_nsec = static_cast<long>((since % 10000000ULL) * 100);
    } else {
        const uint64_t before = kUnixEpochAsFileTime - fileTime;
        const uint64_t seconds = (before + 9999999ULL) / 10000000ULL;
        ts.tv_sec = -static_cast<time_t>(seconds);
        ts.tv_nsec = static_cast<long>((seconds * 10000000ULL - before) * 100);
    }
    return ts;
}

// Example: 1 s and 500 ns make 10000000 + 5 ticks, added to the epoch offset. Nanoseconds under
// 100 are dropped.
uint64_t toFileTime(int64_t seconds, uint32_t nanoseconds)
{
    const int64_t ticks = seconds * 10000000LL + nanoseconds / 100;
    return static_cast<uint64_t>(ticks + static_cast<int64_t>(kUnixEpochAsFileTime));
}

unsigned readUmask()
{
    // /proc keeps the mask since Linux 4.7; calling umask() to read it would race with other
    // threads creating files.
    if (FILE *f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 022;
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                // The value after the tag is parsed in octal. "Umask:\t0027" gives 027; leading
                // whitespace is skipped by strtoul.
                mask = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(f);
        return mask & 0777;
    }
    return 022;
}

} // namespace

bool setFileTimes(const std::string &path, const uint64_t *accessTime, const uint64_t *writeTime)
{
    // Without a path or any time to set, nothing is done and false is returned.
    if (path.empty() || (!accessTime && !writeTime))
        return false;
    timespec times[2];
    // UTIME_OMIT leaves that timestamp as it is.
    times[0] = accessTime ? toTimespec(*accessTime) : timespec{0, UTIME_OMIT};
    times[1] = writeTime ? toTimespec(*writeTime) : timespec{0, UTIME_OMIT};
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

unsigned processUmask()
{
    // Read on first use only. A umask changed later in the run is not seen.
    static const unsigned mask = readUmask();
    return mask;
}

bool applyFileAttributes(const std::string &path, uint32_t attributes)
{
    if (path.empty())
        return false;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    const bool folder = S_ISDIR(st.st_mode);
    // Links, pipes, sockets and devices count as done, so callers do not treat them as failures.
    if (!folder && !S_ISREG(st.st_mode))
        return true;
    mode_t mode;
    if (attributes & kAttributeUnixExtension) {
        // Example: a stored mode of 0100755 gives 0755, and the file-type and special bits are
        // masked away.
        mode = static_cast<mode_t>((attributes >> 16) & 0777);
    } else {
        mode = st.st_mode & 0777;
        if (!folder && (attributes & kAttributeReadOnly))
            mode &= static_cast<mode_t>(~0222);
    }
    // With umask 022, a read-only 0644 file becomes 0444 and stays 0444.
    mode &= static_cast<mode_t>(~processUmask());
    // The owner's rwx is added after the umask is taken off, so even a 0 mode or a 077 umask
    // leaves the folder usable.
    if (folder)
        mode |= S_IRWXU;
    return fchmodat(AT_FDCWD, path.c_str(), mode, 0) == 0;
}

bool readFileAttributes(const std::string &path, bool followLinks, FileAttributeData &data)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    struct statx st{};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    // The full stx_mode, file type included, goes into the high half, so a later
    // applyFileAttributes call can read the mode back.
    uint32_t attributes = kAttributeUnixExtension | (static_cast<uint32_t>(st.stx_mode & 0xFFFF) << 16);
    if (S_ISDIR(st.stx_mode))
        attributes |= kAttributeDirectory;
    else
        attributes |= kAttributeArchive;
    if ((st.stx_mode & S_IWUSR) == 0)
        attributes |= kAttributeReadOnly;
    data.attributes = attributes;
    // When the file system keeps no birth time, statx leaves STATX_BTIME out of stx_mask and the
    // creation time is 0.
    data.creationTime = (st.stx_mask & STATX_BTIME) ? toFileTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : 0;
    data.lastAccessTime = toFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    data.lastWriteTime = toFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    data.size = st.stx_size;
    return true;
}

void raiseOpenFileLimit(unsigned count)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= count)
        return;
    // With an unlimited hard limit the soft limit becomes exactly the count; otherwise it is
    // capped at the hard limit. A failing setrlimit is ignored.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? count : std::min<rlim_t>(count, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace platform
