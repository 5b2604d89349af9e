// Hashes a 1 GiB file with Md5 and with md5sum in the same run, checks that both give the same
// digest and prints both times and their ratio. The download engine hashes whole game files,
// so Md5 should stay within 1.1 times md5sum's time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/Md5.h"

// Handed to posix_spawnp so md5sum runs with this process's environment.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Exactly 2^30 bytes; writeTestFile stops at this size and main turns it into 1024 MiB for the
// throughput figures.
constexpr std::size_t fileSize = std::size_t(1) << 30;
constexpr std::size_t readChunk = std::size_t(1) << 20;
constexpr int rounds = 3;

// Prints errno's text, so call it right after a failing system call or after setting errno by
// hand.
[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "md5 bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Bytes without a pattern a compressor or the hash could take a shortcut on.
void writeTestFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        die("create " + path);
    // 8 MiB of 64-bit words, refilled on every pass; 1 GiB takes 128 passes, and since 8 MiB
    // divides 1 GiB the min below never cuts a chunk short.
    std::vector<uint64_t> chunk((std::size_t(8) << 20) / sizeof(uint64_t));
    // An xorshift state that reached zero would stay zero, so the seed must be nonzero.
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::size_t written = 0; written < fileSize;) {
        for (auto &w : chunk) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        const auto *p = reinterpret_cast<const char *>(chunk.data());
        std::size_t left = std::min(chunk.size() * sizeof(uint64_t), fileSize - written);
        while (left > 0) {
            // write may take fewer bytes than asked; the loop moves on by what it took, and a
            // return of 0 counts as failure so it cannot spin forever.
            const ssize_t n = ::write(fd, p, left);
            if (n <= 0)
                die("write " + path);
            p += n;
            left -= static_cast<std::size_t>(n);
            written += static_cast<std::size_t>(n);
        }
    }
    if (::close(fd) != 0)
        die("close " + path);
}

std::string hashWithMd5(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        die("open " + path);
    std::vector<unsigned char> buffer(readChunk);
    Md5 md5;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0)
            die("read " + path);
        if (n == 0)
            break;
        // The cast cannot lose bits, since n is at most readChunk (1 MiB).
        md5.update(buffer.data(), static_cast<uint32_t>(n));
    }
    ::close(fd);
    return md5.finalize().hexdigest();
}

std::string hashWithMd5sum(const std::string &path)
{
    int out[2];
    // Both ends close at exec; the dup2 copy on md5sum's stdout stays open, so once md5sum exits
    // no writer is left and the read loop below sees end of file.
    if (::pipe2(out, O_CLOEXEC) != 0)
        die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = "md5sum";
    std::string file = path;
    char *argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        // posix_spawnp returns its error instead of setting errno, so it is copied for die.
        errno = rc;
        die("start md5sum");
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // md5sum prints the 32 hex digits first, then the file name; shorter output or a failed exit
    // ends the bench.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.size() < 32) {
        std::fprintf(stderr, "md5 bench: md5sum failed\n");
        std::exit(1);
    }
    return text.substr(0, 32);
}

template<typename F>
double seconds(F &&f, std::string &digest)
{
    const auto start = Clock::now();
    // The timed span covers the whole call, so md5sum's time includes starting the process and
    // waiting for it.
    digest = f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main()
{
    // mkdtemp replaces the XXXXXX in place, so dir then holds the created folder's name.
    std::string dir = (fs::temp_directory_path() / "tenrik-bench-md5-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        die("mkdtemp");
    const std::string path = dir + "/game.bin";
    writeTestFile(path);

    // Both read the same file from the page cache; alternate them and keep each one's best
    // round, so neither pays for a cold cache or a busy moment alone.
    double ours = 1e9, peer = 1e9;
    std::string ourDigest, peerDigest;
    bool agree = true;
    for (int r = 0; r < rounds; ++r) {
        // Both minimums start at 1e9 so the first round always replaces them; md5sum runs first in
        // each of the 3 rounds.
        peer = std::min(peer, seconds([&] { return hashWithMd5sum(path); }, peerDigest));
        ours = std::min(ours, seconds([&] { return hashWithMd5(path); }, ourDigest));
        // Every round's digests must match, not just the last pair.
        agree = agree && ourDigest == peerDigest;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);

    const double mib = double(fileSize) / double(1 << 20);
    std::printf("file: 1 GiB, %d rounds, best of each\n", rounds);
    std::printf("Md5:    %.3f s  (%.0f MiB/s)  %s\n", ours, mib / ours, ourDigest.c_str());
    std::printf("md5sum: %.3f s  (%.0f MiB/s)  %s\n", peer, mib / peer, peerDigest.c_str());
    if (!agree) {
        std::printf("digests differ\n");
        return 1;
    }
    // For example 1.2 s against 1.0 s prints 1.200, over the goal, yet the exit code is still 0.
    std::printf("ratio Md5/md5sum: %.3f (goal: at most 1.10)\n", ours / peer);
    return 0;
}
