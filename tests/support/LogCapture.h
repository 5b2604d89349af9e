#pragma once
// Captures what the default logger writes while it lives. The default logger itself is never
// swapped for a capture, since a background loop may be logging through it at that moment: the
// test programs' main installs one that also writes to a distributing sink (installTestLogger),
// and each capture adds a sink of its own there and takes it out again.
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tenrik::test {

// Where captures attach; every line of the test program's default logger reaches it.
inline std::shared_ptr<spdlog::sinks::dist_sink_mt> logHub()
{
    static const auto hub = std::make_shared<spdlog::sinks::dist_sink_mt>();
    return hub;
}

// Once, from a test program's main, before any other thread logs: the default logger keeps
// its console output and writes to the hub as well.
inline void installTestLogger()
{
    std::vector<spdlog::sink_ptr> sinks = spdlog::default_logger()->sinks();
    sinks.push_back(logHub());
    auto logger = std::make_shared<spdlog::logger>("", sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(logger);
}

// The captured text, "<level letter> | <message>" per line, read under the sink's own lock.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    CaptureSink() : m_formatter(std::make_unique<spdlog::pattern_formatter>("%L | %v")) {}
    std::string text()
    {
        std::lock_guard lock(mutex_);
        return m_text;
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        spdlog::memory_buf_t line;
        m_formatter->format(msg, line);
        m_text.append(line.data(), line.size());
    }
    void flush_() override {}
    // The pattern is the capture's own, whatever a test sets on the loggers meanwhile.
    void set_pattern_(const std::string &) override {}
    void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::unique_ptr<spdlog::formatter> m_formatter;
    std::string m_text;
};

// Runs an action once, on the thread that logs, at the first line whose message holds the text.
class OnLogLineSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    OnLogLineSink(std::string text, std::function<void()> action)
        : m_text(std::move(text)), m_action(std::move(action))
    {
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        if (m_action && std::string_view(msg.payload.data(), msg.payload.size()).find(m_text) != std::string_view::npos)
            std::exchange(m_action, nullptr)();
    }
    void flush_() override {}

private:
    std::string m_text;
    std::function<void()> m_action;
};

} // namespace tenrik::test

// While it lives, the action runs once at the first line logged whose message holds the text
// (on the thread that logs it): a test acts at a point of the code that it cannot reach.
class OnLogLine
{
public:
    OnLogLine(std::string text, std::function<void()> action)
        : m_sink(std::make_shared<tenrik::test::OnLogLineSink>(std::move(text), std::move(action)))
    {
        tenrik::test::logHub()->add_sink(m_sink);
    }
    ~OnLogLine() { tenrik::test::logHub()->remove_sink(m_sink); }
    OnLogLine(const OnLogLine &) = delete;
    OnLogLine &operator=(const OnLogLine &) = delete;

private:
    std::shared_ptr<tenrik::test::OnLogLineSink> m_sink;
};

class LogCapture
{
public:
    // The loggers' level while the capture lives (debug lines show what a copy did).
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::info)
        : m_sink(std::make_shared<tenrik::test::CaptureSink>())
    {
        tenrik::test::logHub()->add_sink(m_sink);
        spdlog::set_level(level);
    }
    ~LogCapture()
    {
        tenrik::test::logHub()->remove_sink(m_sink);
        spdlog::set_level(spdlog::level::info);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::string text() const { return m_sink->text(); }
    bool contains(const std::string &part) const { return text().find(part) != std::string::npos; }
    size_t count(const std::string &part) const
    {
        const std::string all = text();
        size_t n = 0;
        for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size()))
            ++n;
        return n;
    }

private:
    std::shared_ptr<tenrik::test::CaptureSink> m_sink;
};
