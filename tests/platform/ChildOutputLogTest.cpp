// What a followed program writes reaches the log up to the bound, and a program that never stops
// writing does not keep the reading thread from the others. The tests hand the reader pipes of
// their own, so that they decide what the "program" writes and when.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/ChildOutputLog.h"
#include "support/LogCapture.h"

using platform::ChildOutputLog;

namespace {

// Waits up to `seconds` for the condition.
bool waitFor(const std::function<bool()> &done, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Lines "0" to "count - 1", each after the prefix.
std::string numberedLines(const std::string &prefix, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

} // namespace

TEST(ChildOutputLog, ExactlyTheBoundsNumberOfLinesAreWritten)
{
    constexpr int bound = ChildOutputLog::kMaxLines;
    const struct
    {
        const char *name;
        int lines;
        bool dropped; // the note that output was dropped follows
    } cases[] = {
        {"bounded-exact", bound, false},
        {"bounded-over", bound + 5, true},
    };
    LogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        ChildOutputLog::follow(fds[0], c.name);
        const std::string prefix = std::string(c.name) + ": n ";
        ASSERT_TRUE(writeAll(fds[1], numberedLines("n ", c.lines)));
        close(fds[1]);
        const std::string last = prefix + std::to_string(bound - 1) + "\n";
        const std::string note = std::string(c.name) + ": (further output dropped)";
        ASSERT_TRUE(waitFor([&] { return log.contains(last) && (!c.dropped || log.contains(note)); }, 30))
            << log.text().substr(0, 2000);
        EXPECT_EQ(log.count(prefix), static_cast<size_t>(bound));
        EXPECT_TRUE(log.contains(prefix + "0\n"));
        EXPECT_FALSE(log.contains(prefix + std::to_string(bound) + "\n"));
        EXPECT_EQ(log.count(note), c.dropped ? 1u : 0u);
    }
}

// The reading thread serves every followed program: one that keeps its pipe full forever once
// held it, so that nothing another program wrote reached the log (and the end at exit waited
// for it).
TEST(ChildOutputLog, AProgramThatNeverStopsWritingLeavesTheOthersTheirTurn)
{
    LogCapture log;
    int flood[2];
    ASSERT_EQ(pipe2(flood, O_CLOEXEC), 0);
    // A large pipe that several writers keep full: the reader never finds it empty.
    (void)fcntl(flood[1], F_SETPIPE_SZ, 1024 * 1024);
    ChildOutputLog::follow(flood[0], "flood");
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    const std::string chunk = [] {
        std::string text;
        while (text.size() < 64 * 1024)
            text += "flooding the log\n";
        return text;
    }();
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&] {
            while (!stop && writeAll(flood[1], chunk)) {
            }
        });
    // The reader is past the bound and dropping the flood.
    EXPECT_TRUE(waitFor([&] { return log.contains("flood: (further output dropped)"); }, 30));

    int quiet[2];
    ASSERT_EQ(pipe2(quiet, O_CLOEXEC), 0);
    ChildOutputLog::follow(quiet[0], "quiet");
    ASSERT_TRUE(writeAll(quiet[1], "hello\n"));
    close(quiet[1]);
    EXPECT_TRUE(waitFor([&] { return log.contains("quiet: hello\n"); }, 10))
        << "the flood kept the reader from the other program";

    stop = true;
    for (std::thread &t : writers)
        t.join();
    close(flood[1]);
}
