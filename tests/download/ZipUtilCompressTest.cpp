// ZipUtil::compress over the real 7-Zip library: the archive it writes, and its failures with
// their log lines.
#include <filesystem>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "common/StrUtil.h"
#include "download/ZipUtil.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using tenrik::test::readBytes;
using tenrik::test::writeBytes;

namespace {

// Captures the default logger's lines while it lives.
class LogCapture
{
public:
    // The ring buffer holds the last 16 lines. The previous default logger is saved so the
    // destructor can put it back.
    LogCapture() : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16)), m_previous(spdlog::default_logger())
    {
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", m_sink));
    }
    ~LogCapture() { spdlog::set_default_logger(m_previous); }
    // Formatted lines include the level, such as "[error]"; messages() returns the bare text.
    std::vector<std::string> lines() const { return m_sink->last_formatted(); }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto &line : m_sink->last_raw())
            out.emplace_back(line.payload.begin(), line.payload.end());
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
    std::shared_ptr<spdlog::logger> m_previous;
};

// ZipUtil takes wide paths, so UTF-8 test paths are converted.
std::wstring w(const std::string &text)
{
    return StrUtil::utf8ToWide(text);
}

} // namespace

TEST(ZipUtilCompressTest, WritesTheFilesUnderTheirNames)
{
    tenrik::test::TempDir dir;
    writeBytes(dir.path() / "logs/tenrik.log", std::string(100000, 'l'));
    writeBytes(dir.path() / "崩溃/dump 1.dmp", "dump data");
    writeBytes(dir.path() / "empty.txt", "");
    fs::create_directories(dir.path() / "a folder");
    LogCapture log;
    // Backslashes separate folders, as in the file utilities.
    ASSERT_TRUE(ZipUtil::compress({dir.wfile("logs") + L"\\tenrik.log", dir.wfile("崩溃/dump 1.dmp"),
                                   dir.wfile("empty.txt"), dir.wfile("a folder")},
                                  w(dir.path().string()) + L"\\report.zip"));
    // A successful run logs nothing.
    EXPECT_TRUE(log.messages().empty());
    const std::string zip = dir.file("report.zip");
    std::string listing;
    // -slt prints one "Path = " line for each item, which the names below are matched against.
    ASSERT_EQ(tenrik::test::runProgramOutput({"7z", "l", "-slt", "-ba", zip}, listing), 0);
    EXPECT_EQ(tenrik::test::sevenZipItemCount(zip), 3);
    for (const char *name : {"Path = tenrik.log\n", "Path = dump 1.dmp\n", "Path = empty.txt\n"})
        EXPECT_NE(listing.find(name), std::string::npos) << name;
    // 7z t checks the archive's integrity; extracting it then checks the content itself.
    EXPECT_EQ(tenrik::test::runProgram({"7z", "t", "-tzip", zip}), 0);
    ASSERT_EQ(tenrik::test::runProgram({"7z", "x", "-o" + dir.file("x"), zip}), 0);
    EXPECT_EQ(readBytes(dir.path() / "x/dump 1.dmp"), "dump data");
    EXPECT_EQ(readBytes(dir.path() / "x/tenrik.log"), std::string(100000, 'l'));
}

TEST(ZipUtilCompressTest, FailuresAreLoggedAndAnsweredFalse)
{
    tenrik::test::TempDir dir;
    writeBytes(dir.path() / "a.txt", "a");
    writeBytes(dir.path() / "taken.zip", "someone's file");
    const struct
    {
        const char *what;
        std::vector<std::wstring> files;
        std::wstring archive;
        std::string message;
    } rows[] = {
        {"unwritable target", {dir.wfile("a.txt")}, dir.wfile("missing folder/a.zip"),
         "Failed to open the output file: No such file or directory. code 2"},
        {"target under a file", {dir.wfile("a.txt")}, dir.wfile("a.txt/a.zip"),
         "Failed to open the output file: Not a directory. code 20"},
        {"missing input file", {dir.wfile("a.txt"), dir.wfile("gone.txt")}, dir.wfile("b.zip"),
         "Invalid path: No such file or directory. code 2"},
        {"existing target", {dir.wfile("a.txt")}, dir.wfile("taken.zip"),
         "Cannot update the existing archive: Wrong update mode.. code 20"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // A new capture for each row, so each row must log exactly one error line of its own.
        LogCapture log;
        EXPECT_FALSE(ZipUtil::compress(row.files, row.archive));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("[error]"), std::string::npos) << lines[0];
        EXPECT_EQ(log.messages()[0], row.message);
    }
    // The missing-input row never created b.zip, and the existing archive was neither replaced nor
    // changed.
    EXPECT_FALSE(fs::exists(dir.path() / "b.zip"));
    EXPECT_EQ(readBytes(dir.path() / "taken.zip"), "someone's file");
}

TEST(ZipUtilCompressTest, UnloadableLibrary)
{
    tenrik::test::TempDir dir;
    writeBytes(dir.path() / "a.txt", "a");
    // A file named 7z.so that is not a library, in the folder made current below, so loading the
    // library fails.
    writeBytes(dir.path() / "work/7z.so", "this is not the 7-Zip library");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path() / "work");
    LogCapture log;
    const bool ok = ZipUtil::compress({dir.wfile("a.txt")}, dir.wfile("a.zip"));
    // The current folder is restored before the assertions, so a failed ASSERT does not leave the
    // process inside the temporary folder.
    fs::current_path(before);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fs::exists(dir.path() / "a.zip"));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Failed to load the 7-zip library: ", 0), 0u) << log.messages()[0];
}
