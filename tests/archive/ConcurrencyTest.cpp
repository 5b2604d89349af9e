// Extractions on several threads at once, each with its own library object, and the library
// calling our objects from its worker threads.
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "ArchiveTestUtil.h"
#include "archive/SzArchiveReader.h"

using namespace archivetest;
using namespace sz;

TEST(SzConcurrencyTest, TwoExtractionsAtOnce)
{
    tenrik::test::TempDir dir;
    tenrik::test::makeSampleTree(dir.path() / "src");
    // Several blocks so the library decodes on its own threads.
    tenrik::test::writeBytes(dir.path() / "src/data/more.bin", std::string(6 << 20, 'm'));
    pack(dir.path() / "src", dir.file("tree.7z"), "7z", {"-mmt=4", "-mx=1", "-ms=off"});
    pack(dir.path() / "src", dir.file("tree.zip"), "zip");

    std::vector<std::thread> threads;
    std::vector<std::string> failures(4);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            try {
                const bool seven = i % 2 == 0;
                const SzLibrary library(libraryPath());
                SzArchiveReader reader(library, wide(dir.file(seven ? "tree.7z" : "tree.zip")),
                                       seven ? SzInFormat(format::SevenZip) : SzInFormat(format::Zip), L"");
                reader.test();
                reader.extractTo(wide(dir.file("out" + std::to_string(i))));
            } catch (const std::exception &e) {
                failures[i] = e.what();
            }
        });
    }
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(failures[i], "") << i;
        expectSameTree(dir.path() / "src", dir.path() / ("out" + std::to_string(i)));
    }
}

namespace {

size_t threadsOfThisProcess()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The most threads the process had while the reader extracted (sampled at each progress report).
size_t peakThreadsWhileExtracting(const std::string &archive, const std::string &out)
{
    const SzLibrary library(libraryPath());
    SzArchiveReader reader(library, wide(archive), format::SevenZip, L"");
    size_t peak = 0;
    reader.setProgressCallback([&](uint64_t) {
        peak = std::max(peak, threadsOfThisProcess());
        return true;
    });
    reader.extractTo(wide(out));
    return peak;
}

} // namespace

// The library decodes a 7z block written in several parts on as many threads as it is told;
// told nothing it counts every processor of the machine, even those the process may not use.
TEST(SzConcurrencyTest, DecodingThreadsFollowTheProcessorsTheProcessMayUse)
{
    tenrik::test::TempDir dir;
    tenrik::test::makeSampleTree(dir.path() / "src");
    tenrik::test::writeBytes(dir.path() / "src/data/noise.bin", patternBytes(24 << 20));
    pack(dir.path() / "src", dir.file("tree.7z"), "7z", {"-mmt=4", "-mx=1"});

    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one processor: nothing to narrow";
    const size_t wide = peakThreadsWhileExtracting(dir.file("tree.7z"), dir.file("wide"));
    expectSameTree(dir.path() / "src", dir.path() / "wide");

    // This thread (and the threads it starts) on one processor.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const size_t before = threadsOfThisProcess();
    const size_t narrow = peakThreadsWhileExtracting(dir.file("tree.7z"), dir.file("narrow"));
    sched_setaffinity(0, sizeof all, &all);
    expectSameTree(dir.path() / "src", dir.path() / "narrow");
    EXPECT_GT(wide, before) << "several threads with every processor";
    EXPECT_LE(narrow, before + 1) << "one decoding thread at most";
}
