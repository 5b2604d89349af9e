#pragma once
// Every test leaves the process as it found it. A test that changes TMPDIR and does not set it
// back, or leaves it on a folder that is gone, breaks the tests after it when a test program runs
// whole (ctest starts each test alone, where that never shows): such a test is named after it
// ends, and the test program fails. For the test programs' main. Test thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tenrik::test {

class ProcessStateCheck : public ::testing::EmptyTestEventListener
{
public:
    // Appended to gtest's listeners, which own it.
    static ProcessStateCheck *install()
    {
        auto *check = new ProcessStateCheck;
        ::testing::UnitTest::GetInstance()->listeners().Append(check);
        return check;
    }
    bool clean() const { return m_clean; }

private:
    static std::optional<std::string> tmpDir()
    {
        const char *value = std::getenv("TMPDIR");
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    void OnTestStart(const ::testing::TestInfo &) override { m_found = tmpDir(); }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        const std::optional<std::string> left = tmpDir();
        std::error_code error;
        const bool gone = left && !std::filesystem::is_directory(*left, error);
        if (left == m_found && !gone)
            return;
        m_clean = false;
        std::fprintf(stderr, "%s.%s leaves TMPDIR %s%s (found %s)\n", test.test_suite_name(), test.name(),
                     left ? left->c_str() : "unset", gone ? ", a folder that is gone," : "",
                     m_found ? m_found->c_str() : "unset");
    }

    std::optional<std::string> m_found;
    bool m_clean = true;
};

} // namespace tenrik::test
