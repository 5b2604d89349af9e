/*
 * Runs the Windows probe under Wine and reads its reports back: runProbe makes a new report path
 * in a folder kept for the whole test run, passes it in Windows form as the probe's second
 * argument, waits up to two minutes, then splits what the probe wrote into its NUL-ended items
 * with readReport.
 */
#include "WineTestUtil.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace winetest {

std::vector<std::string> readReport(const std::string &file)
{
    const std::string bytes = tenrik::test::readBytes(file);
    std::vector<std::string> items;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\0', start);
        // Bytes after the last NUL are not an item, so a report cut off mid-item loses only that
        // item.
        if (end == std::string::npos)
            break;
        items.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::string windowsPath(const std::string &unixPath)
{
    return QString::fromStdWString(platform::Wine::toWindowsPath(unixPath)).toStdString();
}

std::vector<std::string> runProbe(const std::string &action, const std::vector<std::string> &args,
                                  int *code, const std::string &exe)
{
    // Each call gets its own numbered report file, so an earlier call's report is never read by
    // mistake.
    static std::atomic<int> counter{0};
    static tenrik::test::TempDir reports;
    const std::string out = reports.file("report-" + std::to_string(++counter));
    std::vector<std::string> all{action, windowsPath(out)};
    all.insert(all.end(), args.begin(), args.end());
    platform::Process p = platform::Wine::start(exe, all, "");
    EXPECT_TRUE(p.valid()) << platform::Process::lastError();
    if (!p.valid())
        return {};
    EXPECT_EQ(p.wait(120000), platform::Process::WaitResult::Ended);
    if (code)
        *code = static_cast<int>(p.exitCode().value_or(255));
    return readReport(out);
}

} // namespace winetest
