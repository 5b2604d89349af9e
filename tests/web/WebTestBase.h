#pragma once
// Common set-up of the client's tests: a fresh cache folder and settings file, the four base URLs
// pointed at a running test service, and the log captured at debug level; a test's own reply
// deadline ends with it.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "app/Config.h"
#include "app/TkUtil.h"
#include "support/TempDir.h"
#include "support/TestService.h"
#include "web/ReplyDeadline.h"
#include "web/TKHttp.h"

namespace tenrik::test {

// Keeps every formatted log line.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return m_lines;
    }
    // Number of lines containing the text.
    size_t count(const std::string &text)
    {
        size_t n = 0;
        for (const auto &line : lines())
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }
    std::string all()
    {
        std::string joined;
        for (const auto &line : lines())
            joined += line + "\n";
        return joined;
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        m_lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

class WebTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.path() / "cache");
        TkUtil::cacheDir = m_dir.wfile("cache");
        TkUtil::configPath = m_dir.wfile("tenrik.cfg");
        m_config = std::make_unique<Config>();
        Config::setInstance(m_config.get());
        pointAt(service.url());

        sink = std::make_shared<CaptureSink>();
        m_previousLogger = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>("web-test", sink);
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
    }

    void TearDown() override
    {
        ReplyDeadline::setLimitForTests(std::chrono::milliseconds(0));
        spdlog::set_default_logger(m_previousLogger);
        Config::setInstance(nullptr);
    }

    static void pointAt(const std::string &url)
    {
        UPDATE_URL = url;
        CLIENT_URL = url;
        PC_URL = url;
        IMG_URL = url;
    }

    Config &config() { return *m_config; }
    std::string cacheFile(const std::string &name) const { return m_dir.file("cache/" + name); }
    const TempDir &dir() const { return m_dir; }

    TestService service;
    std::shared_ptr<CaptureSink> sink;

private:
    TempDir m_dir;
    std::unique_ptr<Config> m_config;
    std::shared_ptr<spdlog::logger> m_previousLogger;
};

} // namespace tenrik::test
