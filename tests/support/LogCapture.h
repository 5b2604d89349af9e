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
    LogCapture() : m_old(spdlog::default_logger())
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_out);
        sink->set_pattern("%L | %v");
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
        spdlog::set_level(spdlog::level::info);
    }
    ~LogCapture() { spdlog::set_default_logger(m_old); }
    std::string text() const { return m_out.str(); }
    bool contains(const std::string &part) const { return text().find(part) != std::string::npos; }

private:
    std::ostringstream m_out;
    std::shared_ptr<spdlog::logger> m_old;
};
