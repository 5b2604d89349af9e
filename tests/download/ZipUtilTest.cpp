// ZipUtil::extract over the real 7-Zip library: what is extracted, and which failures delete
// the downloaded archive.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <thread>

#include "common/StrUtil.h"
#include "download/ZipUtil.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using tenrik::test::readBytes;
using tenrik::test::writeBytes;

namespace {

// The fixture archives are built once per suite with the 7z program. tree.zip and tree.7z hold the
// sample tree; stored.zip (-mx=0, no compression) and deflated.zip (-mx=9) hold 200000 bytes of
// 'a'.
class ZipUtilTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new tenrik::test::TempDir;
        tenrik::test::makeSampleTree(s_dir->path() / "src");
        ASSERT_EQ(tenrik::test::runProgram({"7z", "a", "-tzip", s_dir->file("tree.zip"), "."}, s_dir->file("src")), 0);
        ASSERT_EQ(tenrik::test::runProgram({"7z", "a", "-t7z", s_dir->file("tree.7z"), "."}, s_dir->file("src")), 0);
        writeBytes(s_dir->path() / "plain/a.txt", std::string(200000, 'a'));
        ASSERT_EQ(tenrik::test::runProgram({"7z", "a", "-tzip", "-mx=0", s_dir->file("stored.zip"), "."},
                                           s_dir->file("plain")), 0);
        ASSERT_EQ(tenrik::test::runProgram({"7z", "a", "-tzip", "-mx=9", s_dir->file("deflated.zip"), "."},
                                           s_dir->file("plain")), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // A copy of a fixture archive in this test's folder (ZipUtil may delete it).
    std::wstring copyOf(const std::string &name, std::size_t corruptAt = 0, std::size_t length = 0)
    {
        // XORs each byte in [corruptAt, corruptAt + length) with 0x5A; a length of 0 leaves the
        // copy intact. For example, (100000, 4) flips four bytes inside stored.zip's uncompressed
        // data.
        std::string bytes = readBytes(s_dir->path() / name);
        for (std::size_t i = corruptAt; i < corruptAt + length; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        writeBytes(m_dir.path() / name, bytes);
        return m_dir.wfile(name);
    }

    static std::wstring w(const std::string &text) { return StrUtil::utf8ToWide(text); }

    static tenrik::test::TempDir *s_dir;
    tenrik::test::TempDir m_dir;
};

tenrik::test::TempDir *ZipUtilTest::s_dir = nullptr;

bool sameTree(const fs::path &a, const fs::path &b)
{
    // Same listing of paths first, then the same bytes for every regular file.
    if (tenrik::test::listTree(a) != tenrik::test::listTree(b))
        return false;
    for (const auto &entry : fs::recursive_directory_iterator(a))
        if (entry.is_regular_file() && readBytes(entry.path()) != readBytes(b / fs::relative(entry.path(), a)))
            return false;
    return true;
}

} // namespace

TEST_F(ZipUtilTest, EmptyArgumentsFail)
{
    EXPECT_FALSE(ZipUtil::extract(L"", m_dir.wfile("out")));
    // Also with an empty destination the call fails and leaves the archive in place.
    EXPECT_FALSE(ZipUtil::extract(copyOf("tree.zip"), L""));
    EXPECT_TRUE(fs::exists(m_dir.path() / "tree.zip"));
}

TEST_F(ZipUtilTest, ExtractsTheTreeAndAgainOverIt)
{
    const std::wstring zip = copyOf("tree.zip");
    ASSERT_TRUE(ZipUtil::extract(zip, m_dir.wfile("游戏 out")));
    EXPECT_TRUE(sameTree(s_dir->path() / "src", m_dir.path() / "游戏 out"));
    // The edited file is overwritten by the second extraction, and the archive is kept after a
    // success.
    writeBytes(m_dir.path() / "游戏 out/readme.txt", "edited");
    ASSERT_TRUE(ZipUtil::extract(zip, m_dir.wfile("游戏 out")));
    EXPECT_TRUE(sameTree(s_dir->path() / "src", m_dir.path() / "游戏 out"));
    EXPECT_TRUE(fs::exists(m_dir.path() / "tree.zip"));
}

TEST_F(ZipUtilTest, DataErrorDeletesTheArchiveBeforeExtracting)
{
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    auto previous = spdlog::default_logger();
    // The default logger is swapped here by hand and restored right after the call, before any
    // assertion can return early.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
    const std::wstring zip = copyOf("deflated.zip", 40, 16);
    const bool ok = ZipUtil::extract(zip, m_dir.wfile("out"));
    spdlog::set_default_logger(previous);
    EXPECT_FALSE(ok);
    // The archive is deleted and a.txt never written: the archive is tested before anything is
    // extracted.
    EXPECT_FALSE(fs::exists(m_dir.path() / "deflated.zip"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "out/a.txt"));
    const auto lines = sink->last_raw();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::string(lines[1].payload.begin(), lines[1].payload.end()),
              "Failed to test the archive: Data error.. code 2");
    EXPECT_EQ(std::string(lines[2].payload.begin(), lines[2].payload.end()).rfind("extract fail. zipFile ", 0), 0u);
}

TEST_F(ZipUtilTest, OtherFailuresKeepTheArchive)
{
    const struct
    {
        const char *what;
        std::wstring archive;
        std::string destination;
    } rows[] = {
        {"CRC failed in the middle", copyOf("stored.zip", 100000, 4), m_dir.file("out1")},
        {"a 7z archive is no Zip", copyOf("tree.7z"), m_dir.file("out2")},
        // The folder cannot be made: a system error 2 (ENOENT), not the library's data error.
        {"destination cannot be created", copyOf("tree.zip"), "/proc/self/fdinfo/none/out"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(ZipUtil::extract(row.archive, w(row.destination)));
        EXPECT_TRUE(fs::exists(StrUtil::wideToUtf8(row.archive)));
    }
    // A missing archive also fails.
    EXPECT_FALSE(ZipUtil::extract(m_dir.wfile("missing.zip"), m_dir.wfile("out4")));
}

TEST_F(ZipUtilTest, UnloadableLibraryKeepsTheArchive)
{
    const std::wstring zip = copyOf("tree.zip");
    writeBytes(m_dir.path() / "work/7z.so", "this is not the 7-Zip library");
    const fs::path before = fs::current_path();
    fs::current_path(m_dir.path() / "work");
    const bool ok = ZipUtil::extract(zip, m_dir.wfile("out"));
    fs::current_path(before);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(fs::exists(m_dir.path() / "tree.zip"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "out"));
}

TEST_F(ZipUtilTest, TwoExtractionsAtOnce)
{
    const std::wstring zip = copyOf("tree.zip");
    bool results[2] = {false, false};
    // Both threads read the same archive at once into separate folders; each must produce the full
    // tree.
    std::thread a([&] { results[0] = ZipUtil::extract(zip, m_dir.wfile("a")); });
    std::thread b([&] { results[1] = ZipUtil::extract(zip, m_dir.wfile("b")); });
    a.join();
    b.join();
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    EXPECT_TRUE(sameTree(s_dir->path() / "src", m_dir.path() / "a"));
    EXPECT_TRUE(sameTree(s_dir->path() / "src", m_dir.path() / "b"));
}

TEST_F(ZipUtilTest, AStopCancelsTestingOrExtractingAndKeepsTheArchive)
{
    // One entry of 64 MiB of zeros: the archive is small, its test and extraction are long.
    const std::size_t size = std::size_t(64) << 20;
    fs::create_directories(m_dir.path() / "big");
    { std::ofstream(m_dir.path() / "big/big.bin"); }
    // resize_file gives 64 MiB of zeros without writing them, so making the fixture stays fast.
    fs::resize_file(m_dir.path() / "big/big.bin", size);
    ASSERT_EQ(tenrik::test::runProgram({"7z", "a", "-tzip", "-mx=1", m_dir.file("big.zip"), "big.bin"},
                                       m_dir.file("big")), 0);
    const fs::path out = m_dir.path() / "out";
    const fs::path extracted = out / "big.bin";
    const struct
    {
        const char *what;
        std::function<bool()> stopped;
        bool ok;
    } rows[] = {
        {"stopped during the test", [] { return true; }, false},
        // Asked from the library's thread while it writes the entry.
        {"stopped during the extraction",
         [&] {
             std::error_code ec;
             // True once more than 4 MiB has been written, so the stop comes in the middle of
             // writing the entry.
             return fs::file_size(extracted, ec) > (std::uint64_t(4) << 20) && !ec;
         },
         false},
        {"never stopped", [] { return false; }, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(out);
        // remove_all clears the previous row's output, so the size check sees only this run.
        EXPECT_EQ(ZipUtil::extract(m_dir.wfile("big.zip"), out.wstring(), row.stopped), row.ok);
        EXPECT_TRUE(fs::exists(m_dir.path() / "big.zip")) << "a cancelled run says nothing about the archive";
        std::error_code ec;
        const auto written = fs::file_size(extracted, ec);
        if (row.ok) {
            EXPECT_EQ(written, size);
        } else {
            // Either no file exists (ec is set) or it is shorter than 64 MiB.
            EXPECT_TRUE(ec || written < size) << "the run went on to the end";
        }
    }
}
