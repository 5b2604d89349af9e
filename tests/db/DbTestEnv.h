#pragma once
// Fixture of the database tests: a fresh library file in a temporary folder given to DbUtil,
// the log captured as "level|message" lines, and raw SQLite access to look behind the facade.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "support/TempDir.h"

namespace tenrik::test {

class DbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Every captured log line so far, and only those of the given level ("error", "warning").
    std::vector<std::string> logLines() const;
    std::vector<std::string> logLines(const std::string &level) const;
    void clearLog();

    // A separate connection to the library file (created when missing).
    SQLite::Database raw() const;
    void exec(const std::string &sql) const;
    // First column of the first row as text; empty when there is no row.
    std::string scalar(const std::string &sql) const;
    // "name|type|notnull|dflt|pk" per column, as PRAGMA table_info reports them.
    std::vector<std::string> tableInfo(const std::string &table) const;

    TempDir dir;
    std::string dbPath;

private:
    std::shared_ptr<std::ostringstream> m_log;
    std::shared_ptr<spdlog::logger> m_previous;
};

} // namespace tenrik::test
