// Windows programs started through the Wine layer, in the test run's prefix.
#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "WineTestUtil.h"
#include "common/SysUtil.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/Wine.h"
#include "support/TempDir.h"
#include "support/WineTestEnv.h"

namespace fs = std::filesystem;
using platform::Process;
using platform::Wine;
using tenrik::test::TempDir;
using tenrik::test::WineTestEnv;
using winetest::kProbe;
using winetest::readReport;
using winetest::windowsPath;

namespace {

class WineProcess : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WineTestEnv::setUp()); }
    void TearDown() override
    {
        if (m_locale.empty())
            unsetenv("LC_ALL");
        else
            setenv("LC_ALL", m_locale.c_str(), 1);
    }
    std::string m_locale = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    TempDir tmp;
};

std::string utf8(const std::wstring &w)
{
    return QString::fromStdWString(w).toStdString();
}

} // namespace

// The parameters are one Windows command line: the program's own CommandLineToArgvW gives back
// what our splitter gives, whatever the caller's locale (Wine reads its arguments in the
// locale's character set, so the layer starts it with one that carries them).
TEST_F(WineProcess, CommandLineAndWorkingFolderReachTheProgram)
{
    const std::string work = tmp.file("工作 目录");
    fs::create_directories(work);
    const std::string out = tmp.file("args.out");
    const std::wstring cases[] = {
        L"plain two",
        L"\"a b\" \"\" c",
        L"tab\\\"x \"in\tside\" \"trail\\\\\"",
        L"C:\\dir\\ \"C:\\Program Files\\x\\\\\" a\\\\\\\"b",
        L"\"游戏 1.nes\" -全屏 Ünïcødé",
        L"\"\"\"quoted\"\"\" 'single'",
    };
    for (const char *locale : {"C", "C.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        for (const std::wstring &params : cases) {
            fs::remove(out);
            const std::wstring line =
                L"cmdline " + Wine::toWindowsPath(out) + L" " + params;
            Process p = Wine::start(QString::fromStdString(kProbe).toStdWString(), line,
                                    QString::fromStdString(work).toStdWString());
            ASSERT_TRUE(p.valid()) << Process::lastError();
            ASSERT_EQ(p.wait(120000), Process::WaitResult::Ended);
            EXPECT_EQ(p.exitCode(), 0u);
            const std::vector<std::string> report = readReport(out);
            ASSERT_FALSE(report.empty()) << locale << " " << utf8(params);
            // CommandLineToArgvW's list after the program's name, the action and the report.
            std::vector<std::string> got(report.begin() + std::min<size_t>(4, report.size()), report.end());
            std::vector<std::string> expected;
            for (const std::wstring &a : platform::CommandLine::split(params))
                expected.push_back(utf8(a));
            EXPECT_EQ(got, expected) << locale << " " << utf8(params) << "\ncommand line: " << report[0];
        }
    }

    // The working folder arrives through Wine's drive mapping.
    Process p = Wine::start(kProbe, {"args", windowsPath(out), "x"}, work);
    ASSERT_TRUE(p.valid());
    ASSERT_EQ(p.wait(120000), Process::WaitResult::Ended);
    EXPECT_EQ(readReport(out),
              (std::vector<std::string>{utf8(Wine::toWindowsPath(work)), "x"}));
}

TEST_F(WineProcess, ExitCodeWaitAndTerminateFollowTheProgram)
{
    // Through the process layer: a PE file is started under Wine.
    Process quick = Process::start(kProbe, {"exit", "42"}, tmp.file(""));
    ASSERT_TRUE(quick.valid()) << Process::lastError();
    EXPECT_EQ(quick.wait(120000), Process::WaitResult::Ended);
    EXPECT_EQ(quick.exitCode(), 42u);

    Process sleeper = Wine::start(kProbe, {"sleep", "120000"}, "");
    ASSERT_TRUE(sleeper.valid());
    EXPECT_EQ(sleeper.wait(300), Process::WaitResult::Timeout);
    EXPECT_FALSE(sleeper.exitCode().has_value());
    std::thread waiter([sleeper] { EXPECT_EQ(sleeper.wait(), Process::WaitResult::Ended); });
    EXPECT_TRUE(sleeper.terminate(5));
    waiter.join();
    EXPECT_EQ(sleeper.exitCode(), 5u);
    EXPECT_FALSE(sleeper.terminate(6));
}

// The Windows side runs with the code page the program's INI and .reg layers write.
TEST_F(WineProcess, WindowsSideUsesTheProgramsCodePage)
{
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(winetest::runProbe("acp", {}),
              (std::vector<std::string>{std::to_string(Wine::kAnsiCodePage), "936"}));
}

TEST_F(WineProcess, ThirtyTwoBitProgramsRunOrFailClearly)
{
    Process p = Wine::start(winetest::kProbe32, {"exit", "7"}, "");
    if (!p.valid()) {
        const std::string error = Process::lastError();
        ASSERT_NE(error.find("cannot run 32-bit windows programs"), std::string::npos) << error;
        GTEST_SKIP() << "this kernel runs no 32-bit programs: " << error;
    }
    ASSERT_EQ(p.wait(120000), Process::WaitResult::Ended);
    EXPECT_EQ(p.exitCode(), 7u);
}

TEST_F(WineProcess, MissingWineIsAClearFailure)
{
    Wine::setLauncher(tmp.file("nowhere/wine"));
    EXPECT_FALSE(Wine::installed());
    Process p = Wine::start(kProbe, {"exit", "0"}, "");
    EXPECT_FALSE(p.valid());
    EXPECT_NE(Process::lastError().find("it is a windows program and wine is not installed"),
              std::string::npos)
        << Process::lastError();
    Process::setLastError({});
    EXPECT_FALSE(Process::start(kProbe, {"exit", "0"}, "").valid());
    EXPECT_NE(Process::lastError().find("wine is not installed"), std::string::npos);
    EXPECT_FALSE(Process::startDetached(kProbe, {"exit", "0"}, ""));
    EXPECT_FALSE(Wine::runTool({"regedit.exe", "/S", "x.reg"}, 1000).has_value());
    EXPECT_FALSE(Wine::ensurePrefix());
    Wine::setLauncher({});
    EXPECT_TRUE(Wine::installed());
}

// Ending a program by name before a launch ends every Windows program of the name (ignoring case)
// in our prefix and nothing else: not a program whose name holds the name or is held in it, not a
// native program of the name (though its environment names our prefix), and no Windows program
// at all while our prefix is another folder.
TEST_F(WineProcess, KillByNameEndsOnlyTheWindowsProgramsOfTheNameInOurPrefix)
{
    const std::string name = "tkkill" + std::to_string(getpid()) + ".exe";
    for (const std::string &n : {name, "x" + name, name.substr(1)})
        fs::copy_file(kProbe, tmp.file(n));
    fs::create_directories(tmp.file("native"));
    fs::copy_file("/bin/sleep", tmp.file("native/" + name));
    const std::vector<std::string> sleep{"sleep", "120000"};
    Process first = Wine::start(tmp.file(name), sleep, "");
    Process second = Wine::start(tmp.file(name), sleep, "");
    Process longer = Wine::start(tmp.file("x" + name), sleep, "");
    Process shorter = Wine::start(tmp.file(name.substr(1)), sleep, "");
    Process::Spawn spec;
    spec.program = tmp.file("native/" + name);
    spec.argv = {spec.program, "120"};
    spec.environment = Wine::environment();
    Process native = Process::spawn(spec);
    ASSERT_TRUE(first && second && longer && shorter && native) << Process::lastError();
    // Each Windows program shows its own name once Wine has loaded it.
    auto loaded = [&] {
        int count = 0;
        for (const auto &e : platform::ProcessList::snapshot())
            for (const Process *p : {&first, &second, &longer, &shorter})
                count += e.pid == p->pid() && e.exeName.rfind("wine", 0) == 0 && !e.argv0Name.empty()
                         && QString::fromStdString(e.argv0Name).endsWith(".exe");
        return count == 4;
    };
    // Four loaders starting at once on a loaded machine (the suite runs in parallel) can take
    // a while; a minute says something is wrong.
    for (int attempt = 0; attempt < 1200 && !loaded(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(loaded()) << [&] {
        std::string seen;
        for (const auto &e : platform::ProcessList::snapshot())
            for (const Process *p : {&first, &second, &longer, &shorter})
                if (e.pid == p->pid())
                    seen += std::to_string(e.pid) + " " + e.exeName + " [" + e.argv0Name + "]\n";
        return "still loading or gone:\n" + seen;
    }();
    const std::wstring upper = QString::fromStdString(name).toUpper().toStdWString();

    // Our prefix is another folder: the programs of the test's prefix are someone else's.
    fs::create_directories(tmp.file("elsewhere"));
    Wine::setPrefix(tmp.file("elsewhere"));
    EXPECT_FALSE(SysUtil::killProcessByName(upper));
    Wine::setPrefix(WineTestEnv::prefix() + "/");
    EXPECT_EQ(first.wait(300), Process::WaitResult::Timeout);
    EXPECT_EQ(second.wait(0), Process::WaitResult::Timeout);

    EXPECT_TRUE(SysUtil::killProcessByName(upper));
    EXPECT_EQ(first.wait(10000), Process::WaitResult::Ended);
    EXPECT_EQ(second.wait(10000), Process::WaitResult::Ended);
    for (const Process *spared : {&longer, &shorter, &native})
        EXPECT_EQ(spared->wait(300), Process::WaitResult::Timeout) << spared->pid();
    EXPECT_FALSE(SysUtil::killProcessByName(upper));
    Wine::setPrefix(WineTestEnv::prefix());
    for (const Process *p : {&longer, &shorter, &native}) {
        p->terminate(0);
        p->wait();
    }
}

// Our splitter against CommandLineToArgvW on the same raw text: blanks, tabs, quotes,
// backslashes, empty arguments and Chinese text.
TEST_F(WineProcess, CommandLinesSplitAsCommandLineToArgvWSplitsThem)
{
    const std::vector<std::wstring> lines = {
        L"a b\tc",
        L"  lead  trail  ",
        L"\"a b\" \"\" c",
        L"a\\\\b a\\\"b a\\\\\"b c\" a\\\\\\\"b",
        L"\"a\"\"b\" \"\"\"\" x\"\"y",
        L"\"unterminated arg",
        L"pre\"fix mid\"post",
        L"\"trailing\\\\\" \"C:\\Program Files\\x\\\\\"",
        L"\"游戏 1.nes\" -全屏 \t 文件\\\"名\"",
        L"\"\"\"",
        L"\"a\"\"\"b\"",
    };
    std::string text;
    for (const std::wstring &l : lines)
        text += utf8(l) + "\n";
    text.pop_back();
    tenrik::test::writeBytes(tmp.file("lines.txt"), text);
    const std::vector<std::string> report = winetest::runProbe("splitlines", {windowsPath(tmp.file("lines.txt"))});
    size_t i = 0;
    for (const std::wstring &l : lines) {
        ASSERT_LT(i, report.size());
        const size_t count = static_cast<size_t>(std::stoul(report[i++]));
        std::vector<std::string> theirs;
        for (size_t k = 1; k < count && i < report.size(); ++k)
            theirs.push_back(report[i++]);
        std::vector<std::string> mine;
        for (const std::wstring &a : platform::CommandLine::split(l))
            mine.push_back(utf8(a));
        EXPECT_EQ(mine, theirs) << utf8(l);
    }
}
