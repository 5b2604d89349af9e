#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include "platform/ChildOutputLog.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/Wine.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using platform::CommandLine;
using platform::Process;
using tenrik::test::TempDir;

namespace {

const std::string kHelper = TENRIK_TEST_HELPER;

// The working folder and arguments the helper reported.
std::vector<std::string> reported(const std::string &file)
{
    const std::string bytes = tenrik::test::readBytes(file);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\0', start);
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

class ArgsOut
{
public:
    explicit ArgsOut(const std::string &path) { setenv("TENRIK_HELPER_ARGS_OUT", path.c_str(), 1); }
    ~ArgsOut() { unsetenv("TENRIK_HELPER_ARGS_OUT"); }
};

} // namespace

TEST(CommandLine, SplitsByTheWindowsRules)
{
    const struct
    {
        std::wstring line;
        std::vector<std::wstring> args;
    } cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"  lead  trail  ", {L"lead", L"trail"}},
        {L"\"a b\" c", {L"a b", L"c"}},
        {L"\"C:\\Program Files\\x.exe\" -f", {L"C:\\Program Files\\x.exe", L"-f"}},
        {L"a\\\\b", {L"a\\\\b"}},
        {L"a\\\"b", {L"a\"b"}},
        {L"a\\\\\"b c\"", {L"a\\b c"}},
        {L"a\\\\\\\"b", {L"a\\\"b"}},
        {L"\"a\"\"b\"", {L"a\"b"}},
        {L"\"\"", {L""}},
        {L"-x \"\" y", {L"-x", L"", L"y"}},
        {L"\"unterminated arg", {L"unterminated arg"}},
        {L"pre\"fix mid\"post", {L"prefix midpost"}},
        {L"\"trailing\\\\\"", {L"trailing\\"}},
        {L"\"游戏 1.nes\" -全屏", {L"游戏 1.nes", L"-全屏"}},
        // Runs of quotes: every third one counted is a literal quote and ends the quoted part.
        {L"\"a b\"\"c d\"", {L"a b\"c", L"d"}},
        {L"a\"\"\"b \"\"\"\" x", {L"a\"b", L"\" x"}},
        {L"\"\"\"\"\"\" x", {L"\"\"", L"x"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandLine::split(c.line), c.args) << std::string(c.line.begin(), c.line.end());
}

TEST(Process, ArgumentsAndWorkingFolderReachTheProgram)
{
    TempDir tmp;
    const std::string work = tmp.file("工作 目录");
    fs::create_directories(work + "/bin");
    fs::copy_file(kHelper, work + "/emu.bin");
    fs::copy_file(kHelper, work + "/bin/emu.bin");
    const std::string out = tmp.file("args.out");
    ArgsOut env(out);

    const struct
    {
        std::wstring file;
        std::wstring params;
        std::vector<std::string> args;
    } cases[] = {
        {L"emu.bin", L"-a \"b c\" d\\\"e", {"-a", "b c", "d\"e"}},
        {L"bin\\emu.bin", L"\"D:\\Games\\游戏 1.nes\"", {"D:\\Games\\游戏 1.nes"}},
        {L"emu.bin", L"", {}},
        // A leading U+FEFF is part of the argument, not a byte-order mark to drop.
        {L"emu.bin", L"\uFEFFrom.nes \"\uFEFF\"", {"\xEF\xBB\xBFrom.nes", "\xEF\xBB\xBF"}},
    };
    for (const auto &c : cases) {
        fs::remove(out);
        Process p = Process::start(c.file, c.params, tmp.wfile("工作 目录"));
        ASSERT_TRUE(p.valid());
        ASSERT_EQ(p.wait(10000), Process::WaitResult::Ended);
        EXPECT_EQ(p.exitCode(), 0u);
        std::vector<std::string> expected{work};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(reported(out), expected);
    }
}

TEST(Process, WaitTimesOutWhileRunningThenEndsWithTheExitCode)
{
    // Long enough that a loaded machine cannot let it end before the first, short wait.
    Process p = Process::start(kHelper, {"sleep", "2000", "7"}, "");
    ASSERT_TRUE(p.valid());
    EXPECT_GT(p.pid(), 0);
    EXPECT_EQ(p.wait(50), Process::WaitResult::Timeout);
    EXPECT_FALSE(p.exitCode().has_value());
    EXPECT_EQ(p.wait(20000), Process::WaitResult::Ended);
    EXPECT_EQ(p.exitCode(), 7u);
    // A copy shares the ended process; waiting again answers at once.
    Process copy = p;
    EXPECT_EQ(copy.wait(0), Process::WaitResult::Ended);
    EXPECT_FALSE(copy.terminate(0));
}

TEST(Process, TerminateEndsTheProcessWithTheGivenCode)
{
    Process p = Process::start(kHelper, {"sleep", "30000"}, "");
    ASSERT_TRUE(p.valid());
    std::thread waiter([p] { EXPECT_EQ(p.wait(), Process::WaitResult::Ended); });
    EXPECT_TRUE(p.terminate(0));
    waiter.join();
    EXPECT_EQ(p.exitCode(), 0u);

    Process q = Process::start(kHelper, {"sleep", "30000"}, "");
    EXPECT_TRUE(q.terminate(5));
    EXPECT_EQ(q.wait(10000), Process::WaitResult::Ended);
    EXPECT_EQ(q.exitCode(), 5u);
}

TEST(Process, EmptyProcessAndMissingProgram)
{
    Process none;
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.wait(0), Process::WaitResult::Failed);
    EXPECT_FALSE(none.terminate(0));

    TempDir tmp;
    LogCapture log;
    EXPECT_FALSE(Process::start(L"missing.exe", L"", tmp.wfile("")).valid());
    EXPECT_NE(log.text().find("cannot start"), std::string::npos);
}

TEST(Process, WindowsExecutableIsDetectedAndNeedsWine)
{
    TempDir tmp;
    std::string pe(0x100, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x80;
    pe.replace(0x80, 4, std::string("PE\0\0", 4));
    tenrik::test::writeBytes(tmp.path() / "game.exe", pe);
    fs::permissions(tmp.path() / "game.exe", fs::perms::owner_all, fs::perm_options::add);
    std::string mzOnly = pe;
    mzOnly[0x80] = 'X';
    tenrik::test::writeBytes(tmp.path() / "dos.com", mzOnly);

    EXPECT_TRUE(Process::isWindowsExecutable(tmp.file("game.exe")));
    EXPECT_FALSE(Process::isWindowsExecutable(tmp.file("dos.com")));
    EXPECT_FALSE(Process::isWindowsExecutable(kHelper));
    EXPECT_FALSE(Process::isWindowsExecutable(tmp.file("absent.exe")));

    // Without Wine (the layer pointed at a launcher that is not there) the start fails and says
    // why; with Wine, tests/platform/wine starts real Windows programs.
    platform::Wine::setLauncher(tmp.file("no-wine/wine"));
    LogCapture log;
    Process p = Process::start(L"game.exe", L"-x", tmp.wfile(""));
    platform::Wine::setLauncher({});
    EXPECT_FALSE(p.valid());
    EXPECT_NE(log.text().find("game.exe: it is a windows program and wine is not installed"),
              std::string::npos)
        << log.text();
    EXPECT_NE(Process::lastError().find("wine is not installed"), std::string::npos);
}

// While SIGCHLD is ignored the kernel collects a child the moment it ends, which may be before
// the child could be watched: the start still succeeded, and no process of that id is touched.
TEST(Process, AProgramCollectedBeforeItIsWatchedStartedAndHasEnded)
{
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    // One processor makes the child's end before our next step likely; many starts make it
    // happen.
    cpu_set_t before, one;
    sched_getaffinity(0, sizeof before, &before);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    constexpr int kStarts = 2000;
    int started = 0;
    for (int i = 0; i < kStarts; ++i) {
        const Process p = Process::spawn({"/bin/true", {"/bin/true"}, "", {}, false});
        started += p.valid();
        EXPECT_NE(p.wait(5000), Process::WaitResult::Timeout);
        EXPECT_FALSE(p.exitCode().has_value());
    }
    sched_setaffinity(0, sizeof before, &before);
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(started, kStarts);
}

TEST(Process, DetachedStartRunsTheProgram)
{
    TempDir tmp;
    const std::string out = tmp.file("detached.out");
    ArgsOut env(out);
    ASSERT_TRUE(Process::startDetached(kHelper, {"x", "y z"}, tmp.file("")));
    for (int i = 0; i < 200 && reported(out).size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(reported(out), (std::vector<std::string>{tmp.path().string(), "x", "y z"}));
}

// A program run with its output logged writes nothing to our terminal: its lines, from its
// standard output and error, are in the log under its name, cut to length and in number.
TEST(Process, WhatAProgramPrintsGoesIntoTheLog)
{
    TempDir tmp;
    const std::string terminal = tmp.file("terminal");
    const std::string shell = "echo to out; echo to error >&2; head -c 3000 /dev/zero | tr '\\0' x; echo;"
                              " printf 'no newline';";
    const std::string flood = "i=0; while [ $i -lt 2100 ]; do echo line $i; i=$((i+1)); done";
    LogCapture log;
    const auto has = [&](const std::string &text) { return log.text().find(text) != std::string::npos; };
    for (const std::string &script : {shell, flood}) {
        // Our own log reaches the terminal too: the first program's last line is in it before
        // the terminal is a file again.
        for (int i = 0; i < 2000 && script == flood && !has("shell: no newline"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // Our terminal is a file while the program starts, to see what reaches it.
        std::fflush(stdout);
        std::fflush(stderr);
        const int saved[2] = {dup(STDOUT_FILENO), dup(STDERR_FILENO)};
        const int file = open(terminal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        dup2(file, STDOUT_FILENO);
        dup2(file, STDERR_FILENO);
        Process::Spawn spec;
        spec.program = "/bin/sh";
        spec.argv = {"/bin/sh", "-c", script};
        spec.logOutputAs = "shell";
        const Process p = Process::spawn(spec);
        dup2(saved[0], STDOUT_FILENO);
        dup2(saved[1], STDERR_FILENO);
        for (int fd : {saved[0], saved[1], file})
            close(fd);
        ASSERT_TRUE(p.valid());
        EXPECT_EQ(p.wait(60000), Process::WaitResult::Ended);
    }
    for (int i = 0; i < 2000 && !(has("shell: no newline") && has("(further output dropped)")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Only our own log may have reached the terminal (its reader can be quicker than the test's
    // switch back): nothing the program printed itself.
    std::istringstream reached(tenrik::test::readBytes(terminal));
    for (std::string line; std::getline(reached, line);)
        EXPECT_NE(line.find("] shell: "), std::string::npos) << "the program wrote to our terminal: " << line;
    EXPECT_TRUE(has("shell: to out\n")) << log.text().substr(0, 2000);
    EXPECT_TRUE(has("shell: to error\n"));
    EXPECT_TRUE(has("shell: " + std::string(platform::ChildOutputLog::kMaxLineBytes, 'x') + "\n")) << "a long line is cut";
    EXPECT_TRUE(has("shell: no newline\n"));
    EXPECT_TRUE(has("shell: line 1999\n"));
    EXPECT_FALSE(has("shell: line 2000\n"));
    EXPECT_TRUE(has("shell: (further output dropped)"));
}

TEST(ProcessList, SnapshotLeavesOutTheCallerAndMatchesNamesWhole)
{
    const Process p = Process::start(kHelper, {"sleep", "30000"}, "");
    platform::ProcessList::Entry child;
    // Right after the start the kernel may not have laid out the new argument list yet.
    for (int attempt = 0; attempt < 200 && child.argv0Name.empty(); ++attempt) {
        if (attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const auto &e : platform::ProcessList::snapshot()) {
            EXPECT_NE(e.pid, getpid());
            if (e.pid == p.pid())
                child = e;
        }
    }
    EXPECT_EQ(child.pid, p.pid());
    EXPECT_EQ(child.exeName, "tenrik_test_helper");
    EXPECT_EQ(child.argv0Name, "tenrik_test_helper");
    p.terminate(0);
    p.wait();

    const platform::ProcessList::Entry wine{1, "wine64-preloader", "FCEUX.exe"};
    EXPECT_TRUE(platform::ProcessList::matches(wine, "fceux.EXE"));
    EXPECT_FALSE(platform::ProcessList::matches(wine, "WINE64-PRELOADER")); // the loader runs every program
    EXPECT_FALSE(platform::ProcessList::matches(wine, "fceux"));
    EXPECT_FALSE(platform::ProcessList::matches(wine, "ceux.exe"));
    EXPECT_FALSE(platform::ProcessList::matches({2, "", ""}, ""));
}

// Whose program may be ended before a launch: a Windows program (Wine's loader is its executable)
// whose prefix, named by WINEPREFIX or else Wine's default ~/.wine, is our prefix folder.
TEST(ProcessList, OnlyWindowsProgramsRunningInOurPrefixAreOurs)
{
    TempDir tmp;
    const std::string ours = tmp.file("our prefix");
    const std::string other = tmp.file("other prefix");
    fs::create_directories(ours);
    fs::create_directories(other);
    fs::create_directories(tmp.file("home"));
    fs::create_directory_symlink(ours, tmp.file("home/.wine"));
    fs::create_directory_symlink(ours, tmp.file("linked prefix"));
    fs::create_directories(tmp.file("home2/.wine"));
    auto env = [](std::initializer_list<std::string> vars) {
        std::string text;
        for (const std::string &v : vars)
            text += v + '\0';
        return text;
    };
    const struct
    {
        const char *what;
        std::string exe;
        std::string environment;
        bool ours;
    } cases[] = {
        {"64-bit program in our prefix", "wine64", env({"HOME=/root", "WINEPREFIX=" + ours}), true},
        {"spelled with a final slash", "wine64", env({"WINEPREFIX=" + ours + "/", "X=1"}), true},
        {"through a link, preloader", "wine64-preloader", env({"WINEPREFIX=" + tmp.file("linked prefix")}), true},
        {"32-bit program", "wine", env({"WINEPREFIX=" + ours}), true},
        {"32-bit program, preloader", "wine-preloader", env({"WINEPREFIX=" + ours}), true},
        {"another prefix", "wine64", env({"WINEPREFIX=" + other}), false},
        {"no prefix: Wine's default is ours", "wine64", env({"HOME=" + tmp.file("home")}), true},
        {"no prefix: Wine's default elsewhere", "wine64", env({"HOME=" + tmp.file("home2")}), false},
        {"no prefix and no home", "wine64", env({"PATH=/bin"}), false},
        {"empty prefix: Wine's default elsewhere", "wine64", env({"WINEPREFIX=", "HOME=" + tmp.file("home2")}), false},
        {"relative prefix", "wine64", env({"WINEPREFIX=our prefix"}), false},
        {"native program with our prefix", "fceux.exe", env({"WINEPREFIX=" + ours}), false},
        {"wineserver of our prefix", "wineserver64", env({"WINEPREFIX=" + ours}), false},
        {"environment unreadable", "wine64", "", false},
    };
    for (const auto &c : cases) {
        const platform::ProcessList::Entry entry{1234, c.exe, "fceux.exe"};
        EXPECT_EQ(platform::ProcessList::isWineProgramIn(entry, c.environment, ours), c.ours) << c.what;
    }
    // A prefix folder that does not exist is nobody's, however it is spelled.
    const std::string missing = tmp.file("missing");
    EXPECT_FALSE(platform::ProcessList::isWineProgramIn({1, "wine64", "a.exe"}, env({"WINEPREFIX=" + missing}), missing));
}
