/*
 * Builds archive test inputs: it spawns programs found in PATH and returns their exit status,
 * capturing stdout through an unlinked temporary file when asked; it writes a sample tree whose
 * content is the same on every run, lists a tree in sorted order, counts items in 7z's technical
 * listing, and writes stored Zip archives by hand. ZipBuilder's add methods queue entries in
 * order. bytes() then writes each local header and its data, builds the central directory
 * alongside, and appends the end record, using crc32 for each checksum.
 */
#include "support/ArchiveFixtures.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

extern char **environ;

namespace fs = std::filesystem;

namespace tenrik::test {

namespace {

// Stdin reads /dev/null and stderr is discarded; stdout goes to outFd when it is not negative,
// else to /dev/null. The result is -1 when the spawn or waitpid fails or the child ends by a
// signal.
int spawnAndWait(const std::vector<std::string> &args, int outFd, const std::string &workingDir)
{
    // The pointers borrow args' buffers, which outlive the spawn; exec needs the closing null.
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // Retried on EINTR so that a signal during the wait does not count as a failed child.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int runProgram(const std::vector<std::string> &args, const std::string &workingDir)
{
    return spawnAndWait(args, -1, workingDir);
}

int runProgramOutput(const std::vector<std::string> &args, std::string &output, const std::string &workingDir)
{
    char name[] = "/tmp/tenrik-output-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return -1;
    // Unlinked at once: the open descriptor keeps the file alive until close, and nothing is left
    // in /tmp.
    unlink(name);
    const int status = spawnAndWait(args, fd, workingDir);
    output.clear();
    // The child wrote through a duplicate of fd that shares its offset, which now sits at the end;
    // rewinding lets the loop read from the start.
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return status;
}

std::vector<std::string> makeSampleTree(const fs::path &root)
{
    // A fixed seed makes the 1 << 20 bytes of noise identical on each run.
    std::mt19937 random(20261212);
    std::string noise(1 << 20, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());
    const std::vector<std::pair<std::string, std::string>> files = {
        {"readme.txt", "hello from the sample tree\n"},
        {"empty.bin", ""},
        {"a/b/c/deep.txt", std::string(5000, 'x') + "end"},
        {"a/notes.txt", "notes\r\nwith windows line ends\r\n"},
        {"游戏/存档 一.sav", "中文名字的文件"},
        {"data/random.bin", noise},
        {"bin/run.sh", "#!/bin/sh\necho run\n"},
    };
    std::vector<std::string> names;
    // Names come back in this list's order; the empty folder made below is not among them.
    for (const auto &[name, data] : files) {
        writeBytes(root / name, data);
        names.push_back(name);
    }
    fs::create_directories(root / "empty folder");
    fs::permissions(root / "bin/run.sh", fs::perms(0755));
    return names;
}

std::vector<std::string> listTree(const fs::path &root)
{
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out.push_back(fs::relative(it->path(), root).string() + (it->is_directory() && !it->is_symlink() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

int sevenZipItemCount(const std::string &archive)
{
    std::string listing;
    if (runProgramOutput({"7z", "l", "-slt", "-ba", archive}, listing) != 0)
        return -1;
    int count = 0;
    std::size_t at = 0;
    // -ba drops the header and -slt gives one "Path = " line per item. Only matches at a line
    // start count, and 7 skips the matched text.
    while ((at = listing.find("Path = ", at)) != std::string::npos) {
        if (at == 0 || listing[at - 1] == '\n')
            ++count;
        at += 7;
    }
    return count;
}

uint32_t crc32(const std::string &data)
{
    uint32_t crc = 0xFFFFFFFFU;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

void ZipBuilder::addFile(const std::string &name, const std::string &data, uint32_t mode)
{
    // The Unix mode goes in the upper 16 bits of the external attributes, e.g. the default
    // 0100644.
    m_entries.push_back({name, data, mode << 16});
}

void ZipBuilder::addSymlink(const std::string &name, const std::string &target)
{
    m_entries.push_back({name, target, 0120777U << 16});
}

void ZipBuilder::addFolder(const std::string &name)
{
    // The low 0x10 is the MS-DOS directory flag, for readers that ignore the Unix mode.
    m_entries.push_back({name, "", (040755U << 16) | 0x10U});
}

std::string ZipBuilder::bytes() const
{
    std::string out;
    std::string central;
    auto put16 = [](std::string &s, uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto put32 = [&](std::string &s, uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    // 2026-06-01 12:00:00 in DOS form.
    const uint32_t dosTime = (12U << 11);
    // DOS time packs hours from bit 11; the date packs years since 1980 from bit 9, the month from
    // bit 5 and the day below.
    const uint32_t dosDate = ((2026U - 1980U) << 9) | (6U << 5) | 1U;
    for (const Entry &e : m_entries) {
        const auto offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32(e.data);
        put32(out, 0x04034B50);
        // Version 1.0 needed, no flags, method 0 (stored), so both sizes below equal data.size().
        put16(out, 10);
        put16(out, 0);
        put16(out, 0);
        put16(out, dosTime);
        put16(out, dosDate);
        put32(out, crc);
        put32(out, static_cast<uint32_t>(e.data.size()));
        put32(out, static_cast<uint32_t>(e.data.size()));
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;

        put32(central, 0x02014B50);
        put16(central, (3U << 8) | 30U); // made on Unix
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, dosTime);
        put16(central, dosDate);
        put32(central, crc);
        put32(central, static_cast<uint32_t>(e.data.size()));
        put32(central, static_cast<uint32_t>(e.data.size()));
        put16(central, static_cast<uint32_t>(e.name.size()));
        // Extra length, comment length, disk number and internal attributes, all zero.
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.externalAttributes);
        put32(central, offset);
        central += e.name;
    }
    // The central directory follows the last entry's data, and the end record gives its size and
    // start.
    const auto centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(m_entries.size()));
    put16(out, static_cast<uint32_t>(m_entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

} // namespace tenrik::test
