// Extraction and compression through our binding and ZipUtil against the 7z command (and unzip),
// measured in one run on three archives: one of ~200 MB in 40 large files (half compressible
// text, half random bytes; also as a 7z archive, extracted once more with both sides narrowed
// to two processors), one of 1,000 small files and one of 50,000
// small files (~216 MB). Every command runs in a child process of its own (peak resident memory
// from wait4); ours and the peer run alternately, and each ratio is taken pair by pair (ours
// over the peer of the same round), so a machine busy with other work skews both sides alike.
// The median of the pair ratios is the figure; the tree each side extracted is compared with
// the original once. Goal: at most 1.1x the 7z command's time on every archive, extracting
// and compressing, and peak memory at most the command's plus 32 MiB. Our child loads Qt and
// its libraries at every start, which the program pays once: each side's program started idle
// is measured in each round and a second ratio, both sides less their start, is printed.
// Usage: tenrik_bench_archive [rounds] [large,small1000,small50000,large7z]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <string>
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
    double cpu = 0;
    int status = -1;
};

// Starts a program, output discarded, and waits for it.
int spawnWait(const std::vector<std::string> &args, const std::string &workDir = {})
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the command under the small measuring program (see measure.c).
Run runChild(const std::vector<std::string> &args, const std::string &workDir = {})
{
    static const std::string report = "/tmp/tenrik-bench-measure-" + std::to_string(getpid());
    std::vector<std::string> full{TENRIK_BENCH_MEASURE, report};
    if (!workDir.empty()) {
        full.push_back("-C");
        full.push_back(workDir);
    }
    full.insert(full.end(), args.begin(), args.end());
    Run run;
    run.status = spawnWait(full);
    std::ifstream in(report);
    in >> run.seconds >> run.maxRssKiB >> run.cpu;
    fs::remove(report);
    return run;
}

struct Random
{
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

std::string text(Random &random, std::size_t size)
{
    static const char *words[] = {"emulator", "save", "state", "cartridge", "sprite", "palette", "level",
                                  "boss",     "jump", "score", "controller", "memory", "bank",  "tile"};
    std::string out;
    out.reserve(size + 64);
    while (out.size() < size) {
        out += words[random.next() % 14];
        out += (random.next() % 9 == 0) ? "\n" : " ";
        if (random.next() % 5 == 0)
            out += std::to_string(random.next() % 100000);
    }
    out.resize(size);
    return out;
}

std::string noise(Random &random, std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t k = 0; k < size; k += 8) {
        const uint64_t v = random.next();
        std::memcpy(&out[k], &v, std::min<std::size_t>(8, size - k));
    }
    return out;
}

void write(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 20 text files and 20 random files of 5 MiB each.
void makeLarge(const fs::path &root)
{
    Random random;
    const std::size_t fileSize = 5 << 20;
    for (int i = 0; i < 20; ++i) {
        write(root / ("text" + std::to_string(i) + ".txt"), text(random, fileSize));
        write(root / "bin" / ("blob" + std::to_string(i) + ".bin"), noise(random, fileSize));
    }
}

// `count` files of 0.2 to 1.8 times `average` bytes, two in three text, in folders of 500.
void makeSmall(const fs::path &root, int count, std::size_t average)
{
    Random random;
    for (int i = 0; i < count; ++i) {
        const std::size_t size = average / 5 + random.next() % (average * 8 / 5);
        const fs::path path = root / ("d" + std::to_string(i / 500)) / ("f" + std::to_string(i) + ".dat");
        write(path, i % 3 == 2 ? noise(random, size) : text(random, size));
    }
}

// Relative paths of the files under root, sorted.
std::vector<std::string> listFiles(const fs::path &root)
{
    std::vector<std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(fs::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

uint64_t treeBytes(const fs::path &root)
{
    uint64_t total = 0;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            total += e.file_size();
    return total;
}

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Same files with the same bytes (extra folders in the copy are allowed; no extra files).
bool sameTree(const fs::path &original, const fs::path &copy)
{
    const auto files = listFiles(original);
    if (files != listFiles(copy))
        return false;
    for (const auto &f : files)
        if (fs::file_size(original / f) != fs::file_size(copy / f) || readAll(original / f) != readAll(copy / f))
            return false;
    return true;
}

// "a,b": the first two processors this process may run on; empty when it has fewer.
std::string firstTwoProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus.size() == 2 ? std::to_string(cpus[0]) + "," + std::to_string(cpus[1]) : std::string();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int child(int argc, char **argv)
{
    spdlog::set_level(spdlog::level::off);
    const std::string mode = argv[2];
    if (mode == "idle")
        return 0; // only the process start: loading the program and its libraries
    if (mode == "ziputil")
        return ZipUtil::extract(StrUtil::utf8ToWide(argv[3]), StrUtil::utf8ToWide(argv[4])) ? 0 : 1;
    if (mode == "compress") {
        // Run in the data folder: the listed relative paths keep their folders in the archive.
        std::ifstream list(argv[3]);
        std::vector<std::wstring> files;
        for (std::string line; std::getline(list, line);)
            files.push_back(StrUtil::utf8ToWide(line));
        return ZipUtil::compress(files, StrUtil::utf8ToWide(argv[4])) ? 0 : 1;
    }
    (void)argc;
    try {
        const sz::SzLibrary library(StrUtil::utf8ToWide(platform::sevenZipLibraryPath()));
        const sz::SzInFormat format = mode == "zip" ? sz::SzInFormat(sz::format::Zip) : sz::SzInFormat(sz::format::SevenZip);
        sz::SzArchiveReader reader(library, StrUtil::utf8ToWide(argv[3]), format, L"");
        reader.extractTo(StrUtil::utf8ToWide(argv[4]));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// One side of a comparison: how to run it and what it produced.
struct Side
{
    std::string label;
    std::vector<std::string> args;
    std::string workDir;
    fs::path output;          // removed before each run
    std::vector<double> times;
    std::vector<double> cpu;
    long rss = 0;
};

Run measureSide(Side &side)
{
    fs::remove_all(side.output);
    sync();
    const Run run = runChild(side.args, side.workDir);
    if (run.status != 0) {
        std::fprintf(stderr, "failed (%d): %s\n", run.status, side.label.c_str());
        std::exit(1);
    }
    side.times.push_back(run.seconds);
    side.cpu.push_back(run.cpu);
    side.rss = std::max(side.rss, run.maxRssKiB);
    return run;
}

// Alternating rounds of ours and the peer (a warm-up pair first); ratios pair by pair.
struct Comparison
{
    std::string label;
    Side ours, peer;
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    // A peer made of two commands (7z t, then 7z x): their times add up.
    std::vector<std::string> peerFirst;
    // Both sides without their process start (each program started idle in the same round):
    // our program loads Qt and its libraries once, not for every archive it unpacks.
    std::vector<std::string> idleArgs, peerIdleArgs;
    std::vector<double> idleTimes, peerIdleTimes;
    std::vector<double> workRatios;

    void round(bool oursFirst, bool record)
    {
        const std::size_t before = ours.times.size();
        double peerTime = 0;
        double peerCpu = 0;
        auto peerRun = [&] {
            if (!peerFirst.empty()) {
                const Run t = runChild(peerFirst, peer.workDir);
                if (t.status != 0) {
                    std::fprintf(stderr, "failed (%d): %s\n", t.status, peerFirst[0].c_str());
                    std::exit(1);
                }
                peerTime += t.seconds;
                peerCpu += t.cpu;
                peer.rss = std::max(peer.rss, t.maxRssKiB);
            }
            const Run run = measureSide(peer);
            peerTime += run.seconds;
            peerCpu += run.cpu;
        };
        if (oursFirst) {
            measureSide(ours);
            peerRun();
        } else {
            peerRun();
            measureSide(ours);
        }
        const double idle = idleArgs.empty() ? 0 : runChild(idleArgs).seconds;
        const double peerIdle = peerIdleArgs.empty() ? 0 : runChild(peerIdleArgs).seconds;
        if (!record) {
            ours.times.resize(before);
            peer.times.resize(before);
            ours.cpu.resize(before);
            peer.cpu.resize(before);
            return;
        }
        peer.times.back() = peerTime;
        peer.cpu.back() = peerCpu;
        ratios.push_back(ours.times.back() / peerTime);
        cpuRatios.push_back(ours.cpu.back() / peerCpu);
        if (!idleArgs.empty()) {
            idleTimes.push_back(idle);
            peerIdleTimes.push_back(peerIdle);
            workRatios.push_back((ours.times.back() - idle) / (peerTime - peerIdle * (peerFirst.empty() ? 1 : 2)));
        }
    }

    void report() const
    {
        std::printf("  %-34s ours %7.2f s  %-7s %7.2f s  ratio %.2fx (pairs %.2f..%.2f, goal <= 1.10)\n", label.c_str(),
                    median(ours.times), peer.label.c_str(), median(peer.times), median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
        if (!workRatios.empty())
            std::printf("  %-34s less the process starts (ours %.3f s, %s %.3f s): ratio %.2fx (pairs %.2f..%.2f)\n", "",
                        median(idleTimes), peer.label.c_str(), median(peerIdleTimes), median(workRatios), *std::min_element(workRatios.begin(), workRatios.end()),
                        *std::max_element(workRatios.begin(), workRatios.end()));
        std::printf("  %-34s cpu  %7.2f s  %-7s %7.2f s  ratio %.2fx (user + system time, for reference)\n", "",
                    median(ours.cpu), peer.label.c_str(), median(peer.cpu), median(cpuRatios));
        std::printf("  %-34s peak ours %6.1f MiB  %-7s %6.1f MiB  difference %+.1f MiB (goal <= +32)\n", "",
                    ours.rss / 1024.0, peer.label.c_str(), peer.rss / 1024.0, (ours.rss - peer.rss) / 1024.0);
    }
};

void verify(const char *what, const fs::path &original, const fs::path &copy)
{
    const bool same = sameTree(original, copy);
    std::printf("  %-34s %s\n", what, same ? "same files and bytes as the original" : "DIFFERS from the original");
    if (!same)
        std::exit(1);
}

void benchDataset(const std::string &name, const fs::path &root, int rounds, const std::string &self)
{
    const fs::path data = root / name;
    std::printf("== %s\n", name.c_str());
    // "large7z": the large data set's 7z archive alone.
    const bool only7z = name == "large7z";
    if (name == "large" || only7z)
        makeLarge(data);
    else if (name == "small1000")
        makeSmall(data, 1000, 4320);
    else
        makeSmall(data, 50000, 4320);
    const auto files = listFiles(data);
    const uint64_t bytes = treeBytes(data);
    const std::string list = (root / (name + ".list")).string();
    {
        std::ofstream out(list);
        for (const auto &f : files)
            out << f << '\n';
    }
    const std::string zip = (root / (name + ".zip")).string();
    const fs::path dest = root / "out";
    const fs::path ourZip = root / "ours.zip";
    const fs::path peerZip = root / "peer.zip";
    std::vector<Comparison> comparisons;
    if (only7z) {
        std::printf("  %zu files, %.1f MB\n", files.size(), bytes / 1e6);
    } else {
        if (spawnWait({"7z", "a", "-tzip", zip, "@" + list}, data.string()) != 0) {
            std::fprintf(stderr, "7z a failed\n");
            std::exit(1);
        }
        std::printf("  %zu files, %.1f MB; zip %.1f MB\n", files.size(), bytes / 1e6, fs::file_size(zip) / 1e6);
        comparisons.push_back({"extract, binding vs 7z x", {"binding", {self, "--child", "zip", zip, dest.string()}, {}, dest},
                               {"7z x", {"7z", "x", "-y", "-o" + dest.string(), zip}, {}, dest}});
        comparisons.push_back({"extract, binding vs unzip", {"binding", {self, "--child", "zip", zip, dest.string()}, {}, dest},
                               {"unzip", {"unzip", "-q", "-o", zip, "-d", dest.string()}, {}, dest}});
        comparisons.push_back({"ZipUtil::extract vs 7z t + 7z x", {"ZipUtil", {self, "--child", "ziputil", zip, dest.string()}, {}, dest},
                               {"7z t+x", {"7z", "x", "-y", "-o" + dest.string(), zip}, {}, dest}, {}, {}, {"7z", "t", zip}});
        comparisons.push_back({"ZipUtil::compress vs 7z a", {"ZipUtil", {self, "--child", "compress", list, ourZip.string()}, data.string(), ourZip},
                               {"7z a", {"7z", "a", "-tzip", peerZip.string(), "@" + list}, data.string(), peerZip}});
    }
    if (name == "large" || only7z) {
        const std::string seven = (root / "large.7z").string();
        spawnWait({"7z", "a", "-t7z", "-mx=3", seven, "@" + list}, data.string());
        comparisons.push_back({"extract 7z archive, binding vs 7z x", {"binding", {self, "--child", "7z", seven, dest.string()}, {}, dest},
                               {"7z x", {"7z", "x", "-y", "-o" + dest.string(), seven}, {}, dest}});
        // Both narrowed to two processors (a small machine, a container): the library alone
        // would start a decoding thread for every processor of the machine.
        const std::string two = firstTwoProcessors();
        if (!two.empty()) {
            comparisons.push_back({"extract 7z archive, two processors",
                                   {"binding", {"taskset", "-c", two, self, "--child", "7z", seven, dest.string()}, {}, dest},
                                   {"7z x", {"taskset", "-c", two, "7z", "x", "-y", "-o" + dest.string(), seven}, {}, dest}});
        }
    }

    for (auto &c : comparisons) {
        if (c.ours.args.size() > 1 && c.ours.args[0] == self) {
            // The peer started without a command only prints its usage.
            c.idleArgs = {self, "--child", "idle", "-", "-"};
            c.peerIdleArgs = {c.peer.args[0]};
        }
        for (int r = 0; r <= rounds; ++r) {
            c.round(r % 2 == 1, r > 0);
            if (r == 0) {
                // The warm-up pair runs ours last: what it produced is checked against the original.
                if (c.ours.output == dest) {
                    verify((c.label + ": tree").c_str(), data, dest);
                } else {
                    fs::remove_all(dest);
                    spawnWait({"7z", "x", "-y", "-o" + dest.string(), ourZip.string()});
                    verify((c.label + ": archive content").c_str(), data, dest);
                    std::printf("  %-34s ours %.1f MB, 7z a %.1f MB\n", "", fs::file_size(ourZip) / 1e6,
                                fs::file_size(peerZip) / 1e6);
                }
            }
        }
        c.report();
    }
    fs::remove_all(dest);
    fs::remove_all(data);
    fs::remove(zip);
    fs::remove(ourZip);
    fs::remove(peerZip);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--child")
        return child(argc, argv);

    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it is measured, also into a file
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::string> sets{"large", "small1000", "small50000"};
    if (argc > 2) {
        sets.clear();
        std::string names = argv[2];
        for (std::size_t at = 0; at <= names.size();) {
            const std::size_t comma = std::min(names.find(',', at), names.size());
            sets.push_back(names.substr(at, comma - at));
            at = comma + 1;
        }
    }
    char pattern[] = "/tmp/tenrik-bench-archive-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path root = pattern;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("rounds: %d (medians of times and of pair ratios)\n", rounds);
    for (const auto &name : sets)
        benchDataset(name, root, rounds, self);
    fs::remove_all(root);
    return 0;
}
