#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "support/LockedFile.h"
#include "support/WinePrograms.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <filesystem>
#include <signal.h>

namespace fs = std::filesystem;
using tenrik::test::writeBytes;

namespace {

const QString kDashLine(34, QLatin1Char('-'));

bool folderIsEmpty(const std::string &path)
{
    return fs::is_directory(path) && fs::is_empty(path);
}

int countDashLines(const ProgramHome &home)
{
    int n = 0;
    for (const QString &line : home.logLines())
        n += line.endsWith(kDashLine) ? 1 : 0;
    return n;
}

// True when this machine lets a test hide system files in a private mount namespace.
bool canHideSystemFiles()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {"-rm", "true"});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

void quit(QProcess &process)
{
    process.write("quit\n");
    process.waitForBytesWritten(2000);
}

} // namespace

TEST(Startup, FreshHomeGetsItsFoldersAndTheTrayQuitShutsDownCleanly)
{
    ProgramHome home;
    auto program = startProgram(home, programDir());
    ASSERT_TRUE(home.waitForInstance()) << home.log();

    EXPECT_TRUE(fs::is_regular_file(home.appFile("tenrik.cfg")));
    EXPECT_TRUE(fs::is_regular_file(home.appFile("tenrik.db")));
    EXPECT_TRUE(fs::is_directory(home.appFile("tmp")));
    EXPECT_TRUE(fs::is_directory(home.appFile("cache")));
    const QStringList lines = home.logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().endsWith(kDashLine)) << lines.first().toStdString();
    const QString log = lines.join('\n');
    for (const char *expected : {"interior version: ", "init env", "system info. {", "\"macid\":",
                                 "register resource success. "})
        EXPECT_TRUE(log.contains(QLatin1String(expected))) << expected;
    // The build id reaches the settings on the first start.
    EXPECT_NE(tenrik::test::readBytes(home.appFile("tenrik.cfg")).find("LastInteriorVersion="), std::string::npos);

    quit(*program);
    ASSERT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    const QStringList after = home.logLines();
    // The pool is waited for (jobs still running, such as the start-up work, may log meanwhile),
    // then the program ends. (indexOf matches whole lines.)
    const auto waitStart = after.indexOf(QRegularExpression(QStringLiteral(".*pool wait for done\\. \\d+-\\d+")));
    const auto waitEnd = after.indexOf(QRegularExpression(QStringLiteral(".*pool wait for done\\. done, .*")));
    ASSERT_GE(waitStart, 0) << after.join('\n').toStdString();
    EXPECT_GT(waitEnd, waitStart);
    EXPECT_TRUE(after.last().endsWith(QLatin1String("| over"))) << after.last().toStdString();
}

TEST(Startup, SecondStartWakesTheFirstAndExitsAndAKilledFirstLeavesNoLock)
{
    ProgramHome home;
    auto first = startProgram(home, programDir());
    ASSERT_TRUE(home.waitForInstance()) << home.log();

    auto second = startProgram(home, programDir());
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return home.log().find("woken by another instance") != std::string::npos; }, 20000));
    // The second start never got as far as a log of its own.
    EXPECT_EQ(countDashLines(home), 1);

    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_FALSE(home.instanceListening());

    auto third = startProgram(home, programDir());
    ASSERT_TRUE(home.waitForInstance()) << "a killed instance must not keep the next one out";
    EXPECT_EQ(third->state(), QProcess::Running);
    quit(*third);
    ASSERT_TRUE(third->waitForFinished(20000));
    EXPECT_EQ(third->exitCode(), 0);
}

TEST(Startup, WithoutTheThemeFilesTheProgramEndsWithOne)
{
    ProgramHome home;
    // A copy of the program in a folder without themes, started there.
    const std::string folder = home.dir().file("bare");
    fs::create_directories(folder);
    const std::string copy = folder + "/tenrik";
    fs::copy_file(TENRIK_PROGRAM, copy);
    auto program = startProgram(home, QString::fromStdString(folder), QString::fromStdString(copy));
    ASSERT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(program->exitCode(), 1);
    const std::string log = home.log();
    EXPECT_NE(log.find("fail to register resource. theme/tk_night.rcc"), std::string::npos) << log;
    EXPECT_EQ(log.find("test control closes"), std::string::npos) << "no box is shown for a missing theme";
}

TEST(Startup, WithoutTheSevenZipLibraryAnErrorBoxNamesItAndTheProgramEndsWithOne)
{
    // Hide the system's copy of the library in a private mount namespace.
    if (!canHideSystemFiles())
        GTEST_SKIP() << "user namespaces are not available";

    ProgramHome home;
    const std::string empty = home.dir().file("empty");
    fs::create_directories(empty);
    const QString script = QStringLiteral("mount --bind '%1' /usr/lib/p7zip && exec \"$0\"").arg(QString::fromStdString(empty));
    auto program = startProgram(home, programDir(), QStringLiteral(TENRIK_PROGRAM),
                                {"unshare", "-rm", "sh", "-c", script});
    ASSERT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(program->exitCode(), 1);
    const std::string log = home.log();
    // The box, titled "错误", named the missing file.
    const auto box = log.find("test control closes 错误 |");
    ASSERT_NE(box, std::string::npos) << log;
    EXPECT_NE(log.find("缺少必要文件:7z.so", box), std::string::npos) << log;
    EXPECT_EQ(log.find("| over"), std::string::npos);
}

TEST(Startup, ClearCacheShortcutEmptiesTheFoldersAndRestartsOnce)
{
    ProgramHome home;
    auto program = startProgram(home, programDir());
    ASSERT_TRUE(home.waitForInstance()) << home.log();
    writeBytes(home.appFile("tmp/scratch.txt"), "x");
    writeBytes(home.appFile("cache/ABCDEF"), "{}");
    writeBytes(home.appFile("cache/sub/ABCDEF.json"), "{}");

    program->write("clear-cache\n");
    program->waitForBytesWritten(2000);
    ASSERT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(home.log().find("clear cache") != std::string::npos);

    // The new process takes over the instance; the response cache stays empty (same build).
    ASSERT_TRUE(home.waitForInstance()) << home.log();
    EXPECT_TRUE(folderIsEmpty(home.appFile("tmp")));
    EXPECT_TRUE(folderIsEmpty(home.appFile("cache")));
    QList<int> restarted;
    ASSERT_TRUE(waitFor([&] { return !(restarted = home.programPids()).isEmpty(); }, 20000));
    EXPECT_EQ(restarted.size(), 1) << "restarted once";
    EXPECT_EQ(countDashLines(home), 2);
    for (int pid : restarted)
        ::kill(pid, SIGKILL);
}

TEST(Startup, ACrashWritesTheDumpIntoTheAppFolder)
{
    ProgramHome home;
    auto program = startProgram(home, programDir());
    ASSERT_TRUE(home.waitForInstance()) << home.log();
    ::kill(static_cast<pid_t>(program->processId()), SIGSEGV);
    ASSERT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(program->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(fs::is_regular_file(home.appFile("Tenrik.dmp")));
    EXPECT_GT(fs::file_size(home.appFile("Tenrik.dmp")), 0u);
    EXPECT_NE(home.log().find("crashed!"), std::string::npos) << home.log();
}

TEST(Startup, ARestartThatCannotStartTheProgramEndsWithAFailure)
{
    ProgramHome home;
    // A copy whose file is gone by the time the restart wants to start it again.
    const std::string folder = home.dir().file("gone");
    fs::create_directories(folder);
    const std::string copy = folder + "/tenrik";
    fs::copy_file(TENRIK_PROGRAM, copy);
    auto program = startProgram(home, programDir(), QString::fromStdString(copy));
    ASSERT_TRUE(home.waitForInstance()) << home.log();
    fs::remove(copy);

    program->write("clear-cache\n");
    program->waitForBytesWritten(2000);
    ASSERT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program->exitCode(), 0);
    const std::string log = home.log();
    EXPECT_NE(log.find("| over"), std::string::npos);
    EXPECT_NE(log.find("restart fail"), std::string::npos) << log;
    EXPECT_EQ(countDashLines(home), 1) << "nothing was started";
}

TEST(Startup, WithoutADeviceIdentityAnErrorBoxIsShownAndTheProgramEndsWithOne)
{
    // A machine that shows no identifier at all: no firmware tables, no disk serial, no
    // machine id to stand in.
    ProgramHome home;
    home.removeMachineIdentity();
    auto program = startProgram(home, programDir());
    ASSERT_TRUE(program->waitForFinished(20000));
    const std::string log = home.log();
    EXPECT_NE(log.find("\"macid\":\"\""), std::string::npos) << log;
    EXPECT_EQ(program->exitCode(), 1);
    const auto box = log.find("test control closes 错误 |");
    ASSERT_NE(box, std::string::npos) << log;
    EXPECT_NE(log.find("系统环境异常", box), std::string::npos) << log;
    EXPECT_EQ(log.find("| over"), std::string::npos) << "the event loop never ran";
}

// Wine's prefix is made in the background of a first start; a quit meanwhile neither waits for
// it nor leaves Wine's programs running, and the next start makes it anew.
TEST(Startup, AQuitWhileTheWinePrefixIsMadeEndsAtOnceAndTheNextStartMakesItAnew)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/wine")))
        GTEST_SKIP() << "Wine is not installed";
    ProgramHome home;
    const std::string prefix = home.appFile("wine");
    QProcessEnvironment env = home.environment();
    for (const char *name : {"TENRIK_PREPARE_WINE", "TENRIK_WINE_PREFIX", "WINEPREFIX"})
        env.remove(QLatin1String(name));
    const auto start = [&] {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(programDir());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(QStringLiteral(TENRIK_PROGRAM), {});
        return process;
    };
    const auto logHas = [&](const char *text) { return home.log().find(text) != std::string::npos; };

    auto first = start();
    ASSERT_TRUE(waitFor([&] { return logHas("wine: creating the prefix"); }, 120000)) << home.log();
    ASSERT_TRUE(waitFor([&] { return tenrik::test::programsInPrefix(prefix).size() > 2; }, 120000))
        << "wineboot did not get under way";
    quit(*first);
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitCode(), 0);
    // The program ended without the prefix: the quit did not wait for the making.
    EXPECT_TRUE(logHas("wine: the making of the prefix")) << home.log();
    EXPECT_FALSE(logHas("is ready")) << home.log();
    EXPECT_TRUE(waitFor([&] { return tenrik::test::programsInPrefix(prefix).empty(); }, 60000))
        << "Wine's programs outlived the program";

    auto second = start();
    ASSERT_TRUE(waitFor([&] { return logHas("was cut short, making it anew") && logHas("is ready"); }, 240000))
        << home.log();
    quit(*second);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(fs::exists(prefix + "/.tenrik-ready"));
    EXPECT_FALSE(fs::exists(prefix + ".tenrik-making"));
}

// A library file that cannot be read (cut short, overwritten) or written (immutable) is told
// at start, once the window has painted, with its path; the program goes on, and the file is left byte for byte as it was.
TEST(Startup, ALibraryFileThatCannotBeReadOrWrittenIsToldWithItsPathAndKeptAsItIs)
{
    ProgramHome home;
    const std::string library = home.appFile("tenrik.db");
    // Starts, waits for the window and for the work after its first paint (the file check among
    // it), quits; answers the log of this start.
    auto run = [&home] {
        const size_t before = home.log().size();
        auto program = startProgram(home, programDir());
        EXPECT_TRUE(home.waitForInstance()) << home.log();
        EXPECT_TRUE(waitFor([&] { return home.log().find("library tidy.", before) != std::string::npos; }, 20000))
            << home.log();
        quit(*program);
        EXPECT_TRUE(program->waitForFinished(20000));
        EXPECT_EQ(program->exitCode(), 0);
        return home.log().substr(before);
    };
    const std::string first = run();
    EXPECT_EQ(first.find("test control closes"), std::string::npos) << "a sound library is not mentioned";
    const std::string sound = tenrik::test::readBytes(library);
    ASSERT_FALSE(sound.empty());

    const std::vector<std::pair<std::string, std::string>> damages{
        {"cut to half its size", sound.substr(0, sound.size() / 2)},
        {"filled with garbage", std::string(sound.size(), '\x5a')},
    };
    for (const auto &[what, bytes] : damages) {
        SCOPED_TRACE(what);
        writeBytes(library, bytes);
        const std::string log = run();
        const auto box = log.find("test control closes 错误 |");
        ASSERT_NE(box, std::string::npos) << log;
        EXPECT_NE(log.find("游戏库文件已损坏", box), std::string::npos) << log;
        EXPECT_NE(log.find(library, box), std::string::npos) << log;
        EXPECT_EQ(tenrik::test::readBytes(library), bytes) << "never replaced or overwritten";
    }

    writeBytes(library, sound);
    tenrik::test::LockedFile locked(library);
    if (!locked.refused().empty())
        GTEST_SKIP() << locked.refused();
    const std::string log = run();
    const auto box = log.find("test control closes 错误 |");
    ASSERT_NE(box, std::string::npos) << log;
    EXPECT_NE(log.find("游戏库文件无法写入", box), std::string::npos) << log;
    EXPECT_NE(log.find(library, box), std::string::npos) << log;
    EXPECT_EQ(tenrik::test::readBytes(library), sound);
}
