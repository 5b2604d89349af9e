/*
 * Gives each database test a fresh library file in its temporary folder and a logger that captures
 * every message in memory. SetUp points DbUtil at the file and swaps the default spdlog logger for
 * one writing level|message lines into a string stream. TearDown puts the previous logger back and
 * resets the storage path. The remaining helpers read the captured lines, or open their own
 * connection to the same file for raw SQL, so tests can inspect what the library wrote behind its
 * API.
 */
#include "DbTestEnv.h"

#include <SQLiteCpp/Statement.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "common/StrUtil.h"
#include "db/DbUtil.h"

namespace tenrik::test {

void DbTest::SetUp()
{
    dbPath = dir.file("tenrik.db");
    DbUtil::initStorage(StrUtil::utf8ToWide(dbPath));
    m_log = std::make_shared<std::ostringstream>();
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*m_log);
    // logLines(level) splits on this level|text pattern; an error, for example, is captured as
    // error|db.toDbGame refused. ...
    sink->set_pattern("%l|%v");
    auto logger = std::make_shared<spdlog::logger>("db-test", sink);
    // The trace level keeps every message, whatever its level.
    logger->set_level(spdlog::level::trace);
    // The previous default logger is kept so TearDown can put it back.
    m_previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);
}

void DbTest::TearDown()
{
    spdlog::set_default_logger(m_previous);
    // Resets the storage path to empty after each test, so the next test starts with its own file.
    DbUtil::initStorage({});
}

std::vector<std::string> DbTest::logLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(m_log->str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> DbTest::logLines(const std::string &level) const
{
    std::vector<std::string> lines;
    for (const auto &line : logLines()) {
        // Keeps only lines starting with the level followed by '|' and strips that prefix; asking
        // for "error" therefore matches error|... but not errors|....
        if (line.rfind(level + "|", 0) == 0)
            lines.push_back(line.substr(level.size() + 1));
    }
    return lines;
}

void DbTest::clearLog()
{
    // Empties the captured text, so both logLines overloads see only messages logged after this
    // call.
    m_log->str({});
}

SQLite::Database DbTest::raw() const
{
    // Each call opens a new connection with a 5000 ms busy timeout, so raw access waits for a lock
    // the library holds instead of failing at once.
    return SQLite::Database(dbPath, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
}

void DbTest::exec(const std::string &sql) const
{
    raw().exec(sql);
}

std::string DbTest::scalar(const std::string &sql) const
{
    auto db = raw();
    SQLite::Statement s(db, sql);
    // A query with no row gives an empty string.
    if (!s.executeStep())
        return {};
    return s.getColumn(0).getString();
}

std::vector<std::string> DbTest::tableInfo(const std::string &table) const
{
    auto db = raw();
    SQLite::Statement s(db, "PRAGMA table_info(\"" + table + "\")");
    std::vector<std::string> columns;
    while (s.executeStep()) {
        columns.push_back(s.getColumn(1).getString() + "|" + s.getColumn(2).getString() + "|"
                          + s.getColumn(3).getString() + "|" + s.getColumn(4).getString() + "|"
                          + s.getColumn(5).getString());
    }
    return columns;
}

} // namespace tenrik::test
