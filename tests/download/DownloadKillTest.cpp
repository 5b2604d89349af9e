// Resume after kill -9: a child process downloads 64 MiB through the engine and is killed with
// SIGKILL at 20 random points of the transfer; each restart continues from the companion file.
// The file ends byte-identical and the mirror sent less than 1% more than the file's size.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <filesystem>
#include <random>
#include <thread>

#include "DownloadTestEnv.h"
#include "download/FileTransfer.h"
#include "platform/Process.h"
#include "support/MirrorServer.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

uint64_t sizeOf(const std::string &path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

} // namespace

TEST(DownloadKillTest, KilledTwentyTimesTheDownloadEndsIdenticalWithLittleFetchedTwice)
{
    TempDir tmp;
    MirrorServer mirror;
    const std::size_t size = 64u << 20;
    const std::string original = randomBytes(size, 31);
    mirror.addFile("/big.bin", original);

    const std::string dir = tmp.file("dl");
    fs::create_directories(dir);
    const std::string companion = dir + "/big.bin.cache";
    std::mt19937 random(std::random_device{}());
    uint64_t previous = 0;
    int kills = 0;
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k + 1));
        // A random point of this twentieth-and-a-bit of the file, past what is already there.
        // The mirror holds the body there, so the kill does not also cost what the network
        // happened to have in flight on a busy machine: what is lost is what the engine had
        // received and not yet written.
        const uint64_t end = size / 21 * (k + 1);
        const uint64_t from = std::max<uint64_t>(previous + 64 * 1024, end - size / 21);
        const uint64_t point = from >= end ? from : std::uniform_int_distribution<uint64_t>(from, end)(random);
        mirror.setGate("/big.bin", point);
        const platform::Process child = platform::Process::start(TENRIK_DOWNLOAD_CHILD, {mirror.url("/big.bin"), dir, "big.bin"}, dir);
        ASSERT_TRUE(child.valid());
        QElapsedTimer timer;
        timer.start();
        // The engine may keep its last few KiB unwritten while it waits for more.
        while (sizeOf(companion) + FileTransfer::kWriteBuffer < point && !child.exitCode() && timer.elapsed() < 120000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(child.exitCode().has_value()) << "the child ended before it was killed";
        ASSERT_LT(timer.elapsed(), 120000) << "no progress";
        ASSERT_TRUE(child.terminate(9));
        ASSERT_EQ(child.wait(30000), platform::Process::WaitResult::Ended);
        ++kills;
        const uint64_t kept = sizeOf(companion);
        EXPECT_GE(kept, previous) << "a restart went back";
        previous = kept;
    }
    EXPECT_EQ(kills, 20);
    mirror.setGate("/big.bin", std::nullopt);

    const platform::Process last = platform::Process::start(TENRIK_DOWNLOAD_CHILD, {mirror.url("/big.bin"), dir, "big.bin"}, dir);
    ASSERT_TRUE(last.valid());
    ASSERT_EQ(last.wait(300000), platform::Process::WaitResult::Ended);
    EXPECT_EQ(last.exitCode(), 0u);
    EXPECT_FALSE(fs::exists(companion));
    EXPECT_TRUE(readBytes(dir + "/big.bin") == original) << "the file differs from the original";

    // Every restart continued where the companion file ended.
    const auto gets = mirror.requests("/big.bin", "GET");
    ASSERT_EQ(gets.size(), 21u);
    EXPECT_EQ(gets[0].header("range"), "");
    for (std::size_t i = 1; i < gets.size(); ++i)
        EXPECT_EQ(gets[i].header("range").rfind("bytes=", 0), 0u) << i;
    const uint64_t sent = mirror.bytesSent("/big.bin");
    const double extra = (static_cast<double>(sent) - static_cast<double>(size)) / static_cast<double>(size);
    std::printf("kill -9 resume: %d kills, %llu bytes sent for %zu, %.3f%% fetched twice\n", kills,
                static_cast<unsigned long long>(sent), size, extra * 100);
    EXPECT_LT(extra, 0.01);
}
