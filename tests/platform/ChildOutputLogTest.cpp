// What a followed program writes reaches the log up to the bound, and a program that never stops
// writing does not keep the reading thread from the others. The tests hand the reader pipes of
// their own, so that they decide what the "program" writes and when.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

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

namespace {

// Holds the thread that logs a line holding `text` inside the log call until released, so a
// test can set up what that thread finds next.
class HoldingSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit HoldingSink(std::string text) : m_text(std::move(text)) {}
    bool waitUntilHeld() { return m_heldSeen.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }
    void release() { m_release.set_value(); }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        if (std::string_view(msg.payload.data(), msg.payload.size()).find(m_text) == std::string_view::npos)
            return;
        m_held.set_value();
        m_released.wait();
    }
    void flush_() override {}

private:
    std::string m_text;
    std::promise<void> m_held;
    std::future<void> m_heldSeen = m_held.get_future();
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

} // namespace

// The reading thread serves every followed program: one whose pipe never ran empty once held it
// until it did, so that nothing another program wrote reached the log meanwhile (and the end at
// exit waited for it). Both pipes here are full before the reader turns to them, the flood's
// with many times what one turn takes.
TEST(ChildOutputLog, AProgramThatNeverStopsWritingLeavesTheOthersTheirTurn)
{
    // The flood's pipe (the lower descriptor, served first) full with twice the bound's lines,
    // and another program's line.
    int flood[2];
    ASSERT_EQ(pipe2(flood, O_CLOEXEC), 0);
    int quiet[2];
    ASSERT_EQ(pipe2(quiet, O_CLOEXEC), 0);
    ASSERT_LT(flood[0], quiet[0]);
    ASSERT_GE(fcntl(flood[1], F_SETPIPE_SZ, 1024 * 1024), 1024 * 1024);
    fcntl(flood[1], F_SETFL, O_NONBLOCK);
    const std::string line = std::string(250, 'f') + "\n";
    std::string lines;
    for (int i = 0; i < 2 * ChildOutputLog::kMaxLines; ++i)
        lines += line;
    ASSERT_TRUE(writeAll(flood[1], lines));
    ASSERT_TRUE(writeAll(quiet[1], "hello\n"));

    // Both are followed while the reader is held, so it takes them up in one turn.
    LogCapture log;
    const auto holding = std::make_shared<HoldingSink>("gate: hold");
    tenrik::test::logHub()->add_sink(holding);
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    ChildOutputLog::follow(gate[0], "gate");
    ASSERT_TRUE(writeAll(gate[1], "hold\n"));
    const bool held = holding->waitUntilHeld();
    ChildOutputLog::follow(flood[0], "flood");
    ChildOutputLog::follow(quiet[0], "quiet");
    holding->release();
    EXPECT_TRUE(held);

    const std::string note = "flood: (further output dropped)";
    EXPECT_TRUE(waitFor([&] { return log.contains("quiet: hello\n") && log.contains(note); }, 30));
    const std::string text = log.text();
    EXPECT_LT(text.find("quiet: hello\n"), text.find(note)) << "the flood kept the reader from the other program";
    EXPECT_EQ(log.count("flood: " + line), static_cast<size_t>(ChildOutputLog::kMaxLines));
    tenrik::test::logHub()->remove_sink(holding);
    for (int fd : {gate[1], flood[1], quiet[1]})
        close(fd);
}
