/*
 * Sets up the default spdlog logger with a console sink and a rotating file sink, and keeps the
 * file sink in a mutex-guarded global so any thread can read its file name; also routes Qt's
 * messages into that logger and removes old log files.
 */
#include "app/Log.h"

#include <memory>
#include <mutex>

#include <QString>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "common/FileUtil.h"
#include "common/StrUtil.h"

namespace {

constexpr std::size_t maxFileSize = 1048576;
constexpr std::size_t maxRotatedFiles = 2;

std::mutex fileSinkMutex;
// Replaced by each logInit and read only through currentFileSink, which copies the pointer under
// the lock so the sink stays alive even if it is replaced meanwhile.
std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> fileSink;

std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> currentFileSink()
{
    std::lock_guard<std::mutex> lock(fileSinkMutex);
    return fileSink;
}

} // namespace

void logInit(const std::wstring &logFilePath)
{
    auto consoleSink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    // The last argument is false, so the file is not rotated when it is opened and a new run
    // appends to the existing log.
    auto rotating = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        StrUtil::wideToUtf8(logFilePath), maxFileSize, maxRotatedFiles, false);
    {
        std::lock_guard<std::mutex> lock(fileSinkMutex);
        fileSink = rotating;
    }

    auto logger = std::make_shared<spdlog::logger>(
        "multi_sink", spdlog::sinks_init_list{consoleSink, rotating});
    spdlog::set_default_logger(logger);

    // Applied through the registry, so every registered logger and each of its sinks gets them.
    spdlog::set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "%m-%d %T.%e %L | %v", spdlog::pattern_time_type::local, "\r\n"));
    // With the level and the flush threshold both at info, each line that passes the level is
    // flushed as soon as it is written.
    spdlog::flush_on(spdlog::level::info);
    spdlog::set_level(spdlog::level::info);

    SPDLOG_INFO("----------------------------------");
}

std::wstring getLogFilePath()
{
    const auto sink = currentFileSink();
    // The sink copies its name under its own lock, so this is safe while others log.
    return sink ? StrUtil::utf8ToWide(sink->filename()) : std::wstring();
}

void outputMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const std::string text = message.toUtf8().toStdString();
    switch (type) {
    case QtDebugMsg:
        SPDLOG_DEBUG("[QD] {}", text);
        break;
    case QtWarningMsg:
        SPDLOG_WARN("[QD] {}", text);
        break;
    case QtCriticalMsg:
    // A fatal message is logged at error level only; Qt itself ends the process after the handler
    // returns.
    case QtFatalMsg:
        SPDLOG_ERROR("[QD] {}", text);
        break;
    case QtInfoMsg:
        SPDLOG_INFO("[QD] {}", text);
        break;
    default:
        break;
    }
}

void removeOldLogFiles(const std::wstring &logDir)
{
    for (const std::wstring &file : FileUtil::listFiles(logDir)) {
        // Matches the file name alone, so the folder's own path never causes a removal.
        if (FileUtil::getFileName(file).starts_with(L"2024-"))
            FileUtil::remove(file);
    }
}
