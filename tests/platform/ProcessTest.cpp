#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/Wine.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using platform::CommandLine;
using platform::Process;
using tenrik::test::TempDir;

namespace {

const std::string kHelper = TENRIK_TEST_HELPER;

// Captures what the default logger writes while it lives.
class LogCapture
{
public:
    LogCapture()
        : m_previous(spdlog::default_logger()),
          m_logger(std::make_shared<spdlog::logger>(
              "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(m_out)))
    {
        spdlog::set_default_logger(m_logger);
    }
    ~LogCapture() { spdlog::set_default_logger(m_previous); }
    std::string text() const { return m_out.str(); }

private:
    std::ostringstream m_out;
    std::shared_ptr<spdlog::logger> m_previous;
    std::shared_ptr<spdlog::logger> m_logger;
};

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
    EXPECT_TRUE(platform::ProcessList::matches(wine, "WINE64-PRELOADER"));
    EXPECT_FALSE(platform::ProcessList::matches(wine, "fceux"));
    EXPECT_FALSE(platform::ProcessList::matches(wine, "ceux.exe"));
    EXPECT_FALSE(platform::ProcessList::matches({2, "", ""}, ""));
}

TEST(ProcessList, KillByNameNeverEndsTheCaller)
{
    TempDir tmp;
    const std::string name = "tkself" + std::to_string(getpid());
    fs::copy_file(kHelper, tmp.file(name));
    Process other = Process::start(tmp.file(name), {"sleep", "30000"}, "");
    ASSERT_TRUE(other.valid());
    // The caller carries the same name: it ends the other copy and lives to report it.
    Process caller = Process::start(tmp.file(name), {"killself", name}, "");
    ASSERT_EQ(caller.wait(20000), Process::WaitResult::Ended);
    EXPECT_EQ(caller.exitCode(), 10u);
    EXPECT_EQ(other.wait(10000), Process::WaitResult::Ended);

    Process alone = Process::start(tmp.file(name), {"killself", name}, "");
    ASSERT_EQ(alone.wait(20000), Process::WaitResult::Ended);
    EXPECT_EQ(alone.exitCode(), 11u);
}

TEST(ProcessList, KillByNameSparesProgramsUnderWineInAnotherPrefix)
{
    TempDir tmp;
    platform::Wine::setPrefix(tmp.file("our prefix"));
    const std::string name = "tkpfx" + std::to_string(getpid()) + ".exe";
    fs::copy_file(kHelper, tmp.file(name));
    auto start = [&](const std::optional<std::string> &prefix) {
        Process::Spawn spec;
        spec.program = tmp.file(name);
        spec.argv = {spec.program, "sleep", "30000"};
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("WINEPREFIX=", 0) != 0)
                spec.environment.push_back(*e);
        if (prefix)
            spec.environment.push_back("WINEPREFIX=" + *prefix);
        return Process::spawn(spec);
    };
    Process ours = start(tmp.file("our prefix") + "/");
    Process native = start(std::nullopt);
    Process other = start(tmp.file("another prefix"));
    ASSERT_TRUE(ours && native && other);
    // The environment is readable once the new program runs.
    for (int attempt = 0; attempt < 200; ++attempt) {
        bool laidOut = true;
        for (const Process *p : {&ours, &native, &other}) {
            laidOut = laidOut && fs::exists("/proc/" + std::to_string(p->pid()) + "/exe")
                      && fs::read_symlink("/proc/" + std::to_string(p->pid()) + "/exe").filename() == name;
        }
        if (laidOut)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    EXPECT_TRUE(platform::ProcessList::killByName(name));
    EXPECT_EQ(ours.wait(10000), Process::WaitResult::Ended);
    EXPECT_EQ(native.wait(10000), Process::WaitResult::Ended);
    EXPECT_EQ(other.wait(300), Process::WaitResult::Timeout);
    EXPECT_FALSE(platform::ProcessList::killByName(name));
    other.terminate(0);
    other.wait();
    platform::Wine::setPrefix({});
}
