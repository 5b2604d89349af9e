/*
 * Tests how launchers are chosen, started and prepared. It covers which class the factory picks
 * for a package row, how a ROM path enters the parameter string, which package-relative paths
 * count as inside, and how a start record is filled or refused. It also covers how the FB Alpha
 * launcher falls through its executables and copies a ROM into roms, and how findEmulator loads a
 * stored package. The fixture tests run small shell scripts in place of emulator programs and read
 * back the files they write, so each process's working folder and arguments can be checked.
 */
#include <gtest/gtest.h>

#include "EmulatorTestEnv.h"

#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/Emulator.h"
#include "emulator/EmulatorUtil.h"
#include "emulator/FBAlphaEmulator.h"
#include "emulator/FceuxPadEmulator.h"
#include "emulator/FusionPadEmulator.h"
#include "emulator/MameEmulator.h"
#include "emulator/NdsEmulator.h"
#include "emulator/PackagePath.h"
#include "emulator/PcEmulator.h"
#include "emulator/Project64PadEmulator.h"
#include "platform/CommandLine.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <typeindex>

using tenrik::test::EmulatorTestEnv;
using tenrik::test::readBytes;
using tenrik::test::writeBytes;

namespace {

class EmulatorTest : public EmulatorTestEnv
{
};

// Reads a file the test script writes, waiting for it to appear.
std::string waitForFile(const std::string &path)
{
    // Polls up to 600 times at 50 ms, about 30 seconds, and accepts the file only once it ends in
    // a newline, so a file still being written is not taken; an empty result means it never
    // finished.
    for (int i = 0; i < 600; ++i) {
        if (std::filesystem::exists(path)) {
            const std::string bytes = readBytes(path);
            if (!bytes.empty() && bytes.back() == '\n')
                return bytes;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

} // namespace

TEST(EmulatorFactory, ClassFollowsPlatformThenIdThenNds)
{
    const struct
    {
        int64_t id;
        int64_t type;
        std::type_index expected;
    } cases[] = {
        {1230001, 138, typeid(PcEmulator)},       // the PC platform wins over the id table
        {1260001, 127, typeid(FBAlphaEmulator)},  // the id table wins over NDS
        {1220001, 122, typeid(FusionPadEmulator)},
        {1230001, 123, typeid(MameEmulator)},
        {1460001, 146, typeid(MameEmulator)},
        {1250001, 125, typeid(FceuxPadEmulator)},
        {1300001, 130, typeid(Project64PadEmulator)},
        {1270001, 127, typeid(NdsEmulator)},
        {1210001, 121, typeid(Emulator)},
        {1250002, 125, typeid(Emulator)},
    };
    // Each row checks the exact dynamic type and that the launcher keeps the row it was built
    // from.
    for (const auto &c : cases) {
        db::Emulator row;
        row.id = c.id;
        row.emu_type = c.type;
        row.name = "pkg";
        const std::shared_ptr<Emulator> emulator = Emulator::create(row);
        ASSERT_NE(emulator, nullptr) << c.id;
        EXPECT_EQ(std::type_index(typeid(*emulator)), c.expected) << c.id << " " << c.type;
        EXPECT_EQ(emulator->row(), row);
    }
    // A platform without an emulator folder has no launcher (its folder cannot be named).
    for (int64_t type : {1LL, 150LL, -125LL, (1LL << 32) + 125}) {
        db::Emulator row;
        row.id = 1250001;
        row.emu_type = type;
        EXPECT_EQ(Emulator::create(row), nullptr) << type;
    }
}

TEST(EmulatorQuoteArg, ParameterFormsOfExecuteParam)
{
    const std::wstring rom = L"Z:\\games\\街机 合集\\sf2.zip";
    const struct
    {
        std::string param;
        std::wstring expected;
    } cases[] = {
        {"", L"\"Z:\\games\\街机 合集\\sf2.zip\""}, // one argument, blanks and all
        {"-skip_gameinfo -nowindow ~", L"-skip_gameinfo -nowindow \"sf2\""},
        {"~ -x ~", L"\"sf2\" -x ~"},
        {"-rom @ -again @", L"-rom \"Z:\\games\\街机 合集\\sf2.zip\" -again @"},
        {"-cart=", L"-cart=Z:\\games\\街机 合集\\sf2.zip"},
    };
    // From the table: an empty parameter gives the quoted path; the first "~" becomes the quoted
    // name without folder or extension and the first "@" the quoted full path, while later ones
    // stay literal; with neither, the bare path is appended directly, as "-cart=" shows.
    for (const auto &c : cases) {
        db::Emulator row;
        row.execute_param = c.param;
        EXPECT_EQ(EmulatorUtil::quoteArg(row, rom), c.expected) << c.param;
    }
    db::Emulator row;
    EXPECT_EQ(EmulatorUtil::quoteArg(row, L""), L""); // opened without a game: no argument

    // Quotes, tabs, line ends and backslashes before a quote or the end come back whole.
    for (const std::wstring odd : {L"/g/it's \"quoted\".nes", L"/g/tab\there.nes", L"/g/new\nline.nes",
                                   L"Z:\\g\\a\\\"b\\", L"Z:\\dir\\"}) {
        for (const char *param : {"", "-rom @ -x", "~"}) {
            row.execute_param = param;
            // Each odd path is quoted under three parameter forms and split back with
            // CommandLine::split; the expected value must come back as one whole argument.
            const std::vector<std::wstring> args = platform::CommandLine::split(EmulatorUtil::quoteArg(row, odd));
            const std::wstring expected = std::string(param) == "~" ? FileUtil::getBaseName(odd) : odd;
            EXPECT_NE(std::find(args.begin(), args.end(), expected), args.end()) << StrUtil::wideToUtf8(odd) << param;
        }
    }
}

TEST(EmulatorPackagePath, OnlyRelativePathsThatStayInside)
{
    for (const char *ok : {"fceux.exe", "bin/mame.exe", "bin\\mame.exe", "a.b/c", "...", "x..y", "./a"})
        EXPECT_TRUE(PackagePath::isInside(std::string(ok))) << ok;
    // Refused: empty, any .. component with either separator, a trailing .., absolute forms and
    // drive letters with or without a separator.
    for (const char *bad : {"", "..", "../x", "a/../../x", "a\\..\\x", "/etc/passwd", "\\x", "C:\\x", "c:x", "a/.."})
        EXPECT_FALSE(PackagePath::isInside(std::string(bad))) << bad;
    // The explicit length keeps the embedded NUL in the string, and the NUL makes it refused.
    EXPECT_FALSE(PackagePath::isInside(std::string("a\0b", 3)));
}

TEST_F(EmulatorTest, StartRecordHoldsFolderProgramAndParametersAndRefusesBadExecutables)
{
    // Executables: the script, one climbing out of the folder and an absolute path; "-rom @" puts
    // the quoted ROM path after -rom.
    db::Emulator row = package(1250002, 125, "fceux", {"emu.sh", "../escape.sh", "/bin/true"}, "-rom @");
    // The script writes its working folder and then each argument on its own line.
    script(row, "emu.sh", "pwd > out.txt; for a in \"$@\"; do echo \"$a\" >> out.txt; done");
    writeBytes(tmp.file("escape.sh"), "#!/bin/sh\ntouch escaped\n");
    const auto emulator = Emulator::create(row);
    ASSERT_NE(emulator, nullptr);

    platform::SHELLEXECUTEINFOW info;
    ASSERT_TRUE(emulator->onLaunch(tmp.wfile("roms/a b.nes"), &info, 0));
    EXPECT_EQ(StrUtil::wideToUtf8(info.lpDirectory), folder(row));
    EXPECT_EQ(info.lpFile, L"emu.sh");
    const std::wstring rom = StrUtil::utf8ToWide(tmp.file("roms/a b.nes"));
    EXPECT_EQ(info.lpParameters, L"-rom \"" + rom + L"\""); // a program of this system gets our path
    ASSERT_TRUE(info.hProcess.valid());
    EXPECT_EQ(info.hProcess.wait(60000), platform::Process::WaitResult::Ended);
    // The working folder is the emulator folder, and the path with a blank arrives as one
    // argument.
    EXPECT_EQ(waitForFile(folder(row) + "/out.txt"), folder(row) + "\n-rom\n" + tmp.file("roms/a b.nes") + "\n");

    // Outside the list or outside the folder: nothing starts.
    for (int index : {1, 2, 3, -1}) {
        platform::SHELLEXECUTEINFOW refused;
        EXPECT_FALSE(emulator->launchWithParam(L"", &refused, index, L"")) << index;
        EXPECT_FALSE(refused.hProcess.valid());
    }
    // escape.sh would create escaped in its working folder, so its absence in both places shows
    // that it never ran.
    EXPECT_FALSE(std::filesystem::exists(folder(row) + "/escaped"));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("escaped")));
}

TEST_F(EmulatorTest, FbAlphaTriesEachExecutableUntilOneKeepsRunning)
{
    // "~" passes the ROM's base name, so runs.sh logs "runs sf2".
    db::Emulator row = package(1260001, 126, "fba", {"quits.sh", "missing.sh", "runs.sh"}, "~");
    script(row, "quits.sh", "echo quits >> tried.txt; exit 3");
    // quits.sh ends at once with status 3, while runs.sh stays alive by replacing itself with
    // sleep.
    script(row, "runs.sh", "echo \"runs $1\" >> tried.txt; exec sleep 30");
    const auto emulator = Emulator::create(row);
    platform::SHELLEXECUTEINFOW info;
    ASSERT_TRUE(emulator->onLaunch(tmp.wfile("sf2.zip"), &info, 0));
    ASSERT_TRUE(info.hProcess.valid());
    EXPECT_EQ(info.lpFile, L"runs.sh");
    // A zero wait that times out means the chosen process is still running.
    EXPECT_EQ(info.hProcess.wait(0), platform::Process::WaitResult::Timeout);
    // quits.sh ran first and failed, missing.sh was passed over, and runs.sh ran.
    EXPECT_EQ(waitForFile(folder(row) + "/tried.txt"), "quits\nruns sf2\n");
    // Ends the sleeping process so it does not outlive the test.
    info.hProcess.terminate(0);

    // Every executable ends at once, or there is none: no emulator runs, and that is a failure.
    for (const std::vector<std::string> &executes : {std::vector<std::string>{"quits.sh", "missing.sh"},
                                                     std::vector<std::string>{}}) {
        db::Emulator failing = row;
        failing.executes = executes;
        const auto emu = Emulator::create(failing);
        platform::SHELLEXECUTEINFOW none;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(emu->onLaunch(tmp.wfile("sf2.zip"), &none, 0)) << executes.size();
        // No window to wait for after a failed start.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

TEST_F(EmulatorTest, FbAlphaCopiesTheRomIntoRomsAndRemovesOnlyThatCopy)
{
    db::Emulator row = package(1230001, 123, "mame", {"mame.exe"});
    // The factory table makes this a MameEmulator, and the successful cast lets it be driven
    // through the FBAlphaEmulator interface.
    const auto emulator = std::dynamic_pointer_cast<FBAlphaEmulator>(Emulator::create(row));
    ASSERT_NE(emulator, nullptr);
    writeBytes(tmp.file("游戏/sf2.zip"), "rom bytes");
    put(row, "roms/other.zip", "other");
    db::Game game;

    ASSERT_TRUE(emulator->onLaunchBefore(game, tmp.wfile("游戏/sf2.zip")));
    // The copy lands in the emulator's roms folder under the ROM's file name; exit removes only
    // that copy, leaving the original and other.zip.
    EXPECT_EQ(get(row, "roms/sf2.zip"), "rom bytes");
    EXPECT_TRUE(emulator->onGameExit(game, tmp.wfile("游戏/sf2.zip"), 0));
    EXPECT_FALSE(has(row, "roms/sf2.zip"));
    EXPECT_EQ(readBytes(tmp.file("游戏/sf2.zip")), "rom bytes");
    EXPECT_EQ(get(row, "roms/other.zip"), "other");

    // Without a game nothing is copied, and the roms folder is not taken for the copy.
    EXPECT_TRUE(emulator->onLaunchBefore(game, L""));
    EXPECT_TRUE(emulator->onGameExit(game, L"", 0));
    EXPECT_EQ(get(row, "roms/other.zip"), "other");
    // A ROM that already lies in the roms folder is the player's file: it stays.
    const std::wstring own = StrUtil::utf8ToWide(folder(row) + "/roms\\other.zip");
    EXPECT_TRUE(emulator->onLaunchBefore(game, own));
    EXPECT_TRUE(emulator->onGameExit(game, own, 0));
    EXPECT_EQ(get(row, "roms/other.zip"), "other");
    // A ROM that cannot be copied stops the launch.
    EXPECT_FALSE(emulator->onLaunchBefore(game, tmp.wfile("游戏/missing.zip")));
}

TEST_F(EmulatorTest, FindEmulatorBuildsTheLauncherOfTheStoredPackage)
{
    // Nothing is stored for platform 125 yet, so there is no launcher.
    EXPECT_EQ(EmulatorUtil::findEmulator(125), nullptr);
    ASSERT_TRUE(DbUtil::replace(package(1250001, 125, "fceux", {"fceux.exe"})).ok());
    const auto emulator = EmulatorUtil::findEmulator(125);
    ASSERT_NE(emulator, nullptr);
    // The stored row, id 1250001 on platform 125, gives the FceuxPadEmulator listed in the factory
    // table.
    EXPECT_NE(dynamic_cast<FceuxPadEmulator *>(emulator.get()), nullptr);
    // The folder lies under the fixture's temporary folder: Tenrik/Emulator, then FC for platform
    // 125, then the package name.
    EXPECT_EQ(StrUtil::wideToUtf8(emulator->emulatorDir()), tmp.file("应用 数据/Tenrik/Emulator/FC/fceux"));
}
