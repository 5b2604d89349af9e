#pragma once
// Captures what the default logger writes while it lives.
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

class LogCapture
{
public:
    explicit LogCapture(spdlog::level::level_enum level = spdlog::level::info) : m_old(spdlog::default_logger())
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_out);
        sink->set_pattern("%L | %v");
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
        spdlog::set_level(level);
    }
    ~LogCapture()
    {
        spdlog::set_default_logger(m_old);
        spdlog::set_level(spdlog::level::info);
    }
    std::string text() const { return m_out.str(); }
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
    std::ostringstream m_out;
    std::shared_ptr<spdlog::logger> m_old;
};
