// The download engine against curl, in one run: 1 GiB from a mirror on 127.0.0.1, fetched by
// a child process that runs the engine (tenrik_download_child: the process-wide queue, its
// worker, one task) and by curl, alternately, each started from the small measuring program
// (wall time, processor time, peak resident memory). Then the MD5 skip of the finished 1 GiB file (the engine finds the
// file already there and checks it) against md5sum. Ratios are taken pair by pair; the median
// is the figure.
// Goals: wall at most 1.1x curl's, processor time at most 1.5x, peak memory at most 32 MiB above
// the engine's own idle size (the same child that starts, sets up the queue and ends); the MD5
// skip at most 1.1x md5sum.
// Usage: tenrik_bench_download [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/Md5.h"
#include "support/MirrorServer.h"

// Passed to posix_spawn, so every measured command inherits this process's environment.
extern char **environ;
namespace fs = std::filesystem;

namespace {

// 1 GiB, 1,073,741,824 bytes: exactly 128 of the 8 MiB chunks that makeFile writes.
constexpr std::size_t kFileSize = std::size_t(1) << 30;

// One measured command. status stays -1 when the measuring program could not be started or did not
// exit normally, and the other fields stay 0 when the report file cannot be read.
struct Run
{
    double seconds = 0;
    long maxRssKiB = 0;
    double cpu = 0;
    int status = -1;
};

Run measure(const std::vector<std::string> &args)
{
    // One report file per bench process, named by its pid. It is built once and reused, since the
    // runs happen one after another.
    static const std::string report = "/tmp/tenrik-bench-measure-" + std::to_string(getpid());
    std::vector<std::string> full{TENRIK_BENCH_MEASURE, report};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (const auto &a : full)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to /dev/null, so a failing command's messages on standard error
    // still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t pid = 0;
    // posix_spawn does no PATH lookup, so TENRIK_BENCH_MEASURE must be a path to the measuring
    // program.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        // The measuring program's exit code; main treats any non-zero value as a failed run.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(report);
    in >> run.seconds >> run.maxRssKiB >> run.cpu;
    // The report is removed after reading, so a later run that writes no report reads zeros rather
    // than these figures.
    fs::remove(report);
    return run;
}

void makeFile(const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    // An 8 MiB buffer of 1,048,576 64-bit words, refilled on each pass.
    std::vector<uint64_t> chunk((8u << 20) / 8);
    // A fixed seed, so every run writes the same 1 GiB. Each word comes from the previous one
    // through the xorshift steps 13, 7 and 17.
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::size_t written = 0; written < kFileSize; written += chunk.size() * 8) {
        for (auto &w : chunk) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        out.write(reinterpret_cast<const char *>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
    }
}

std::string md5Of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    Md5 md5;
    // On the last short block read fails, but gcount still holds its bytes, so they are hashed.
    // The loop ends once a read returns nothing. For 1 GiB that is 1,024 full blocks, then one
    // empty read.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        md5.update(buffer.data(), static_cast<uint32_t>(in.gcount()));
    return md5.finalize().hexdigest();
}

bool sameFile(const std::string &a, const std::string &b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    for (;;) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        // Different counts mean the files have different lengths. Equal counts are compared byte
        // by byte.
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0)
            return false;
        // Both files reached their end together with every block equal.
        if (x.gcount() == 0)
            return true;
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // An even count averages the two middle values. The default five rounds give an odd count, so
    // the middle value is used.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "download bench: %s\n", what.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    // At least one recorded round; a non-numeric argument makes atoi return 0, which becomes 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    char pattern[] = "/tmp/tenrik-bench-download-XXXXXX";
    if (!mkdtemp(pattern))
        fail("no temporary folder");
    const fs::path root = pattern;
    const std::string source = (root / "source.bin").string();
    makeFile(source);
    const std::string sourceMd5 = md5Of(source);
    tenrik::test::MirrorServer mirror;
    mirror.addDiskFile("/game.bin", source);
    const std::string url = mirror.url("/game.bin");
    const std::string child = TENRIK_DOWNLOAD_CHILD;
    const fs::path engineDir = root / "engine";
    const fs::path curlDir = root / "curl";
    fs::create_directories(engineDir);
    fs::create_directories(curlDir);
    const std::string engineFile = (engineDir / "game.bin").string();
    const std::string curlFile = (curlDir / "game.bin").string();

    // The engine child with "-" as its URL. Only its peak resident memory is used, as the idle
    // size the memory goal subtracts.
    const Run idle = measure({child, "-", engineDir.string(), "game.bin"});
    std::printf("1 GiB from 127.0.0.1, %d rounds (medians; ratios pair by pair)\n", rounds);
    std::vector<double> wall, cpu, engineWall, curlWall, engineCpu, curlCpu;
    long enginePeak = 0, curlPeak = 0;
    // Round 0 is a warm-up whose figures are dropped, so rounds + 1 pairs run.
    for (int r = 0; r <= rounds; ++r) {
        // Both files are removed so every download starts from nothing. sync flushes the previous
        // round's written pages before timing starts.
        fs::remove(engineFile);
        fs::remove(curlFile);
        sync();
        Run engine, curl;
        auto runEngine = [&] { engine = measure({child, url, engineDir.string(), "game.bin"}); };
        auto runCurl = [&] { curl = measure({"/usr/bin/curl", "-s", "-o", curlFile, url}); };
        // Odd rounds run the engine first and even rounds run curl first, so neither side always
        // comes second.
        if (r % 2) {
            runEngine();
            runCurl();
        } else {
            runCurl();
            runEngine();
        }
        if (engine.status != 0 || curl.status != 0)
            fail("a download failed");
        if (r == 0) {
            // Warm-up round: both files checked against the original.
            if (!sameFile(engineFile, source) || !sameFile(curlFile, source))
                fail("a downloaded file differs from the original");
            continue;
        }
        // Ratios are taken per round, engine over curl of the same pair, and not as a ratio of
        // medians.
        wall.push_back(engine.seconds / curl.seconds);
        cpu.push_back(engine.cpu / curl.cpu);
        engineWall.push_back(engine.seconds);
        curlWall.push_back(curl.seconds);
        engineCpu.push_back(engine.cpu);
        curlCpu.push_back(curl.cpu);
        // Peaks are maxima over the recorded rounds only; the warm-up is left out.
        enginePeak = std::max(enginePeak, engine.maxRssKiB);
        curlPeak = std::max(curlPeak, curl.maxRssKiB);
    }
    std::printf("  wall    engine %6.2f s  curl %6.2f s  ratio %.2fx (pairs %.2f..%.2f, goal <= 1.10)\n",
                median(engineWall), median(curlWall), median(wall), *std::min_element(wall.begin(), wall.end()),
                *std::max_element(wall.begin(), wall.end()));
    std::printf("  cpu     engine %6.2f s  curl %6.2f s  ratio %.2fx (pairs %.2f..%.2f, goal <= 1.50)\n",
                median(engineCpu), median(curlCpu), median(cpu), *std::min_element(cpu.begin(), cpu.end()),
                *std::max_element(cpu.begin(), cpu.end()));
    std::printf("  memory  engine peak %.1f MiB, idle %.1f MiB: %+.1f MiB (goal <= +32); curl %.1f MiB\n",
                enginePeak / 1024.0, idle.maxRssKiB / 1024.0, (enginePeak - idle.maxRssKiB) / 1024.0, curlPeak / 1024.0);

    // The MD5 skip: the finished file is there with the MD5 the item names.
    std::vector<double> skip, skipTimes, md5sumTimes;
    // Request records are cleared, so the check after the loop sees only the requests made during
    // the skip rounds.
    mirror.clearRecords();
    for (int r = 0; r <= rounds; ++r) {
        Run engine, sum;
        // The fifth argument is the source's MD5. The engine's file from the last download round
        // is still in place, and the warm-up round checked it against the source.
        auto runEngine = [&] { engine = measure({child, url, engineDir.string(), "game.bin", sourceMd5}); };
        auto runSum = [&] { sum = measure({"/usr/bin/md5sum", engineFile}); };
        if (r % 2) {
            runEngine();
            runSum();
        } else {
            runSum();
            runEngine();
        }
        if (engine.status != 0 || sum.status != 0)
            fail("the md5 skip failed");
        if (r == 0)
            continue;
        skip.push_back(engine.seconds / sum.seconds);
        skipTimes.push_back(engine.seconds);
        md5sumTimes.push_back(sum.seconds);
    }
    // Any GET of the file during the skip rounds, warm-up included, means the engine downloaded
    // the file instead of skipping it.
    if (!mirror.requests("/game.bin", "GET").empty())
        fail("the md5 skip fetched the file");
    std::printf("MD5 skip of the finished 1 GiB file\n");
    std::printf("  wall    engine %6.2f s  md5sum %6.2f s  ratio %.2fx (pairs %.2f..%.2f, goal <= 1.10)\n",
                median(skipTimes), median(md5sumTimes), median(skip), *std::min_element(skip.begin(), skip.end()),
                *std::max_element(skip.begin(), skip.end()));
    // The mirror is stopped before the folder holding the file it serves is removed.
    mirror.stop();
    fs::remove_all(root);
    return 0;
}
