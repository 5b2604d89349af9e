/*
 * Tests the logging setup. logInit makes a default logger named multi_sink with a console sink and
 * a rotating file sink; it writes a dash line first, then CRLF-terminated lines tagged with a
 * level letter. outputMessage routes Qt messages into that logger with a [QD] prefix. readLog
 * parses the file back and fails on any line of the wrong shape. Because the default logger and
 * the Qt message handler are global, the fixture restores both after each test, and the tests also
 * cover appending, rotation, old-file cleanup and source locations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <ctime>
#include <filesystem>
#include <regex>

#include <QDebug>
#include <QObject>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "app/Log.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

// logInit writes this line of 34 dashes first, so every run in the file starts with it.
const std::string dashLine(34, '-');

struct Line
{
    std::string monthDay;
    char level;
    std::string message;
};

// Splits a log file at "\r\n" (a bare "\n" would leave a line that does not match) and checks
// every line against "MM-DD HH:MM:SS.mmm L | message".
std::vector<Line> readLog(const std::string &path)
{
    // The first group captures the month-day for the date check, and the single letter is the
    // level: T, D, I, W, E or C.
    static const std::regex format(R"(^(\d\d-\d\d) \d\d:\d\d:\d\d\.\d\d\d ([TDIWEC]) \| (.*)$)");
    const std::string bytes = readBytes(path);
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        // A file whose last bytes are not CRLF fails the test, and that partial line is not
        // parsed.
        EXPECT_NE(end, std::string::npos) << "last line without CRLF in " << path;
        if (end == std::string::npos)
            break;
        const std::string text = bytes.substr(start, end - start);
        std::smatch m;
        if (std::regex_match(text, m, format))
            lines.push_back({m[1], m[2].str()[0], m[3]});
        else
            ADD_FAILURE() << "malformed log line: " << text;
        // Skips the two bytes of the CRLF.
        start = end + 2;
    }
    return lines;
}

// Gives today's date as MM-DD in local time, the same form the log's timestamp uses; the buffer
// holds the five characters and the terminator.
std::string localMonthDay()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[8];
    std::strftime(buf, sizeof buf, "%m-%d", &local);
    return buf;
}

// Keeps the source location of every record it receives.
class SourceSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    struct Record
    {
        std::string file;
        int line;
        std::string function;
        std::string message;
    };
    std::vector<Record> records;

protected:
    // A record without a location has null filename and function pointers, so they are stored as
    // empty strings.
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        records.push_back({msg.source.filename ? msg.source.filename : "", msg.source.line,
                           msg.source.funcname ? msg.source.funcname : "",
                           std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

// The default logger is process-wide: every test leaves a plain one behind, as spdlog starts.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override { previous = spdlog::default_logger(); }

    // Undoes everything logInit and the tests change globally: the Qt handler, the default logger,
    // the formatter, the level and the flush level. The next test then starts from spdlog's
    // defaults.
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        spdlog::set_default_logger(previous);  // also unregisters "multi_sink"
        spdlog::drop("multi_sink");
        spdlog::set_formatter(std::make_unique<spdlog::pattern_formatter>());
        spdlog::set_level(spdlog::level::info);
        spdlog::flush_on(spdlog::level::off);
    }

    TempDir dir;
    std::shared_ptr<spdlog::logger> previous;
};

} // namespace

TEST_F(LogTest, WritesTheDashLineThenFormattedLinesWithCrLf)
{
    const std::string before = localMonthDay();
    logInit(dir.wfile("logs/tenrik.log"));
    SPDLOG_INFO("interior version: {}, build time: {}", "abc1234", 42);
    // This is below the info level, so only the dash line and three messages are written.
    SPDLOG_DEBUG("debug lines stay out at level info");
    SPDLOG_WARN("disk almost full");
    SPDLOG_ERROR("open failed: {}", "游戏.zip");
    const std::string after = localMonthDay();

    auto lines = readLog(dir.file("logs/tenrik.log"));
    ASSERT_EQ(lines.size(), 4u);
    const std::pair<char, std::string> expected[] = {
        {'I', dashLine},
        {'I', "interior version: abc1234, build time: 42"},
        {'W', "disk almost full"},
        {'E', "open failed: 游戏.zip"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, expected[i].first) << i;
        EXPECT_EQ(lines[i].message, expected[i].second) << i;
        // Dates taken before and after the writes let a run that crosses midnight pass.
        EXPECT_TRUE(lines[i].monthDay == before || lines[i].monthDay == after) << lines[i].monthDay;
    }

    EXPECT_EQ(spdlog::default_logger()->name(), "multi_sink");
    ASSERT_EQ(spdlog::default_logger()->sinks().size(), 2u);
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::info);
    // Flushing at info puts each line on disk at once, which is why the file can be read back
    // without an explicit flush.
    EXPECT_EQ(spdlog::default_logger()->flush_level(), spdlog::level::info);
}

TEST_F(LogTest, AppendsToAnExistingLogUnderAChinesePathAndNamesIt)
{
    const std::string path = dir.file("日志/tenrik.log");
    // A line from an earlier run; logInit must append after it rather than truncate the file.
    writeBytes(path, "01-01 00:00:00.000 I | earlier run\r\n");

    logInit(dir.wfile("日志/tenrik.log"));
    SPDLOG_INFO("second run");

    // Returns the wide path that was passed to logInit.
    EXPECT_EQ(getLogFilePath(), dir.wfile("日志/tenrik.log"));
    const auto lines = readLog(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "earlier run");
    EXPECT_EQ(lines[1].message, dashLine);
    EXPECT_EQ(lines[2].message, "second run");
}

TEST_F(LogTest, RoutesQtMessagesWithTheirLevels)
{
    logInit(dir.wfile("logs/tenrik.log"));
    qInstallMessageHandler(outputMessage);

    // qDebug is below info and is dropped, so the five lines are the dash line and four Qt
    // messages.
    qDebug("qInstallMessageHandler ok");
    qWarning("a warning with %s", "汉字");
    qCritical("critical text");
    qInfo("info text");
    // A failed signal connection is the typical warning Qt writes on its own.
    QObject sender;
    // Connecting to a signal that does not exist makes Qt print a warning through the installed
    // handler.
    QObject::connect(&sender, SIGNAL(noSuchSignal()), &sender, SLOT(deleteLater()));

    const auto lines = readLog(dir.file("logs/tenrik.log"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].level, 'W');
    EXPECT_EQ(lines[1].message, "[QD] a warning with 汉字");
    // A Qt critical message is logged at error level.
    EXPECT_EQ(lines[2].level, 'E');
    EXPECT_EQ(lines[2].message, "[QD] critical text");
    EXPECT_EQ(lines[3].level, 'I');
    EXPECT_EQ(lines[3].message, "[QD] info text");
    EXPECT_EQ(lines[4].level, 'W');
    EXPECT_EQ(lines[4].message.rfind("[QD] QObject::connect: ", 0), 0u) << lines[4].message;
}

TEST_F(LogTest, RotatesPastOneMebibyteKeepingTwoCopies)
{
    logInit(dir.wfile("logs/tenrik.log"));
    const std::string filler(1000, 'x');
    // 4000 lines of a little over 1000 bytes each make about 4 MB, so the file rotates several
    // times and copies past the second are deleted.
    for (int i = 0; i < 4000; ++i)
        SPDLOG_INFO("line {} {}", i, filler);

    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir.file("logs"))) {
        names.push_back(entry.path().filename().string());
        // No file grows past the 1 MiB limit.
        EXPECT_LE(fs::file_size(entry.path()), 1048576u) << names.back();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tenrik.1.log", "tenrik.2.log", "tenrik.log"}));
    EXPECT_EQ(getLogFilePath(), dir.wfile("logs/tenrik.log"));

    // The newest lines are in tenrik.log, the ones before them in the first copy.
    const auto current = readLog(dir.file("logs/tenrik.log"));
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.back().message, "line 3999 " + filler);
    const auto previousCopy = readLog(dir.file("logs/tenrik.1.log"));
    ASSERT_FALSE(previousCopy.empty());
    const std::string lastOfCopy = previousCopy.back().message;
    const std::string firstOfCurrent = current.front().message;
    const int copyEnd = std::stoi(lastOfCopy.substr(5));
    const int currentStart = std::stoi(firstOfCurrent.substr(5));
    // The last line of the first copy directly precedes the first line of the current file, so
    // rotation loses no line.
    EXPECT_EQ(copyEnd + 1, currentStart);
}

TEST_F(LogTest, RemovesOnlyFilesOfTheOldNamingScheme)
{
    for (const char *name : {"2024-05-01.log", "2024-", "2024-旧.log", "app.log", "2024.log",
                             "x2024-.log", "2025-01-01.log", "2024-dir/inner.log"})
        writeBytes(dir.file(std::string("logs/") + name), "old\r\n");
    logInit(dir.wfile("logs/tenrik.log"));
    SPDLOG_INFO("started");

    // Per the list below, regular files whose names start with "2024-" are removed. The directory
    // 2024-dir and its contents stay, as do names without the dash, names with a prefix before
    // 2024, and dates of other years.
    removeOldLogFiles(dir.wfile("logs"));

    std::vector<std::string> left;
    for (const auto &entry : fs::recursive_directory_iterator(dir.file("logs")))
        left.push_back(fs::relative(entry.path(), dir.file("logs")).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"2024-dir", "2024-dir/inner.log", "2024.log",
                                              "2025-01-01.log", "app.log", "tenrik.log",
                                              "x2024-.log"}));
    // The current log is untouched and still holds its dash line and "started".
    EXPECT_EQ(readLog(dir.file("logs/tenrik.log")).size(), 2u);
}

TEST_F(LogTest, ConsoleThenFileSinkAndEveryLineCarriesItsSource)
{
    logInit(dir.wfile("logs/tenrik.log"));
    auto &sinks = spdlog::default_logger()->sinks();
    ASSERT_EQ(sinks.size(), 2u);
    // The console sink comes first and the rotating file sink second.
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::stdout_color_sink_mt>(sinks[0]), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(sinks[1]), nullptr);

    auto source = std::make_shared<SourceSink>();
    // sinks() returns the live vector, so the extra sink receives every later record.
    sinks.push_back(source);
    SPDLOG_WARN("with its place: {}", 1);
    qInstallMessageHandler(outputMessage);
    qWarning("from qt");

    ASSERT_EQ(source->records.size(), 2u);
    for (const auto &r : source->records) {
        EXPECT_GT(r.line, 0) << r.message;
        EXPECT_FALSE(r.function.empty()) << r.message;
    }
    EXPECT_NE(source->records[0].file.find("LogTest.cpp"), std::string::npos);
    EXPECT_EQ(source->records[0].message, "with its place: 1");
    // A Qt message carries a location in Log.cpp, where it is forwarded from. "Log.cpp" is not a
    // substring of "LogTest.cpp", so the two checks tell the call sites apart.
    EXPECT_NE(source->records[1].file.find("Log.cpp"), std::string::npos);
    EXPECT_EQ(source->records[1].message, "[QD] from qt");
}
