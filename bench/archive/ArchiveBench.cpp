// Extracts the same ~200 MB archive (Zip and 7z; half compressible text, half random bytes)
// with our binding and with the 7z command, in one run, and prints the ratios of wall time
// and peak memory. Every extraction runs in a child process of its own, so its peak resident
// memory comes from wait4. Goal: time at most 1.1x the command's, peak memory at most the
// command's plus 32 MiB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "archive/SzArchiveReader.h"
#include "archive/SzLibrary.h"
#include "common/StrUtil.h"
#include "download/ZipUtil.h"
#include "platform/DynamicLibrary.h"

extern char **environ;
namespace fs = std::filesystem;

namespace {

struct Run
{
    double seconds = 0;
    long maxRssKiB = 0;
    int status = -1;
};

// Starts a program, output discarded, and waits for it.
int spawnWait(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the command under the small measuring program (see measure.c).
Run runChild(const std::vector<std::string> &args)
{
    static const std::string report = "/tmp/tenrik-bench-measure-" + std::to_string(getpid());
    std::vector<std::string> full{TENRIK_BENCH_MEASURE, report};
    full.insert(full.end(), args.begin(), args.end());
    Run run;
    run.status = spawnWait(full);
    std::ifstream in(report);
    in >> run.seconds >> run.maxRssKiB;
    fs::remove(report);
    return run;
}

void makeData(const fs::path &root)
{
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    static const char *words[] = {"emulator", "save", "state", "cartridge", "sprite", "palette", "level",
                                  "boss",     "jump", "score", "controller", "memory", "bank",  "tile"};
    const std::size_t fileSize = 5 << 20;
    for (int i = 0; i < 20; ++i) {
        std::string text;
        text.reserve(fileSize + 64);
        while (text.size() < fileSize) {
            text += words[next() % 14];
            text += (next() % 9 == 0) ? "\n" : " ";
            if (next() % 5 == 0)
                text += std::to_string(next() % 100000);
        }
        text.resize(fileSize);
        std::ofstream(root / ("text" + std::to_string(i) + ".txt"), std::ios::binary).write(text.data(), fileSize);

        std::string noise(fileSize, '\0');
        for (std::size_t k = 0; k + 8 <= noise.size(); k += 8) {
            const uint64_t v = next();
            std::memcpy(&noise[k], &v, 8);
        }
        fs::create_directories(root / "bin");
        std::ofstream(root / "bin" / ("blob" + std::to_string(i) + ".bin"), std::ios::binary).write(noise.data(), fileSize);
    }
}

uint64_t treeBytes(const fs::path &root)
{
    uint64_t total = 0;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            total += e.file_size();
    return total;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double best(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

int child(const std::string &mode, const std::string &archive, const std::string &dest)
{
    spdlog::set_level(spdlog::level::off);
    if (mode == "ziputil")
        return ZipUtil::extract(StrUtil::utf8ToWide(archive), StrUtil::utf8ToWide(dest)) ? 0 : 1;
    try {
        const sz::SzLibrary library(StrUtil::utf8ToWide(platform::sevenZipLibraryPath()));
        const sz::SzInFormat format = mode == "zip" ? sz::SzInFormat(sz::format::Zip) : sz::SzInFormat(sz::format::SevenZip);
        sz::SzArchiveReader reader(library, StrUtil::utf8ToWide(archive), format, L"");
        reader.extractTo(StrUtil::utf8ToWide(dest));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

struct Measure
{
    std::vector<double> times;
    long rss = 0;
};

void measure(Measure &m, const std::vector<std::string> &args, const fs::path &dest)
{
    fs::remove_all(dest);
    sync();
    const Run run = runChild(args);
    if (run.status != 0) {
        std::fprintf(stderr, "failed: %s\n", args[0].c_str());
        std::exit(1);
    }
    m.times.push_back(run.seconds);
    m.rss = std::max(m.rss, run.maxRssKiB);
}

void report(const char *label, const Measure &ours, const Measure &peer, uint64_t bytes)
{
    // The best of the rounds is what the code costs; the median shows how noisy the machine was.
    const double t = best(ours.times), p = best(peer.times);
    std::printf("%-28s ours %6.2f s (%5.0f MB/s)  7z %6.2f s  time ratio %.2fx (goal <= 1.10); medians %.2f s / %.2f s\n",
                label, t, bytes / t / 1e6, p, t / p, median(ours.times), median(peer.times));
    std::printf("%-28s peak ours %6.1f MiB  7z %6.1f MiB  memory ratio %.2fx, difference %+.1f MiB (goal <= +32)\n",
                "", ours.rss / 1024.0, peer.rss / 1024.0, double(ours.rss) / double(peer.rss),
                (ours.rss - peer.rss) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--child")
        return child(argv[2], argv[3], argv[4]);

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char pattern[] = "/tmp/tenrik-bench-archive-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path root = pattern;
    const fs::path data = root / "data";
    fs::create_directories(data);
    makeData(data);
    const uint64_t bytes = treeBytes(data);
    std::printf("data: %.1f MB in %s\n", bytes / 1e6, data.c_str());
    const std::string zip = (root / "bench.zip").string();
    const std::string seven = (root / "bench.7z").string();
    spawnWait({"7z", "a", "-tzip", zip, data.string()});
    spawnWait({"7z", "a", "-t7z", "-mx=3", seven, data.string()});
    std::printf("zip %.1f MB, 7z %.1f MB\n", fs::file_size(zip) / 1e6, fs::file_size(seven) / 1e6);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path dest = root / "out";
    Measure oursZip, peerZip, oursSeven, peerSeven, zipUtil, peerTestExtract;
    for (int round = 0; round <= rounds; ++round) {
        Measure scratch;
        const bool warm = round == 0;
        measure(warm ? scratch : peerZip, {"7z", "x", "-y", "-o" + dest.string(), zip}, dest);
        measure(warm ? scratch : oursZip, {self, "--child", "zip", zip, dest.string()}, dest);
        measure(warm ? scratch : peerSeven, {"7z", "x", "-y", "-o" + dest.string(), seven}, dest);
        measure(warm ? scratch : oursSeven, {self, "--child", "7z", seven, dest.string()}, dest);
        if (!warm) {
            // ZipUtil tests before it extracts: its peer is "7z t" followed by "7z x".
            fs::remove_all(dest);
            sync();
            const Run t = runChild({"7z", "t", zip});
            const Run x = runChild({"7z", "x", "-y", "-o" + dest.string(), zip});
            peerTestExtract.times.push_back(t.seconds + x.seconds);
            peerTestExtract.rss = std::max({peerTestExtract.rss, t.maxRssKiB, x.maxRssKiB});
            measure(zipUtil, {self, "--child", "ziputil", zip, dest.string()}, dest);
        }
    }
    report("zip, binding extractTo", oursZip, peerZip, bytes);
    report("7z, binding extractTo", oursSeven, peerSeven, bytes);
    report("zip, ZipUtil (test+extract)", zipUtil, peerTestExtract, bytes);
    fs::remove_all(root);
    return 0;
}
