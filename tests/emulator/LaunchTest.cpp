// The launch sequence with emulators that are programs of this system (shell scripts), so the
// sequence itself is checked quickly; LaunchWineTest runs it with a Windows emulator under Wine.
#include <gtest/gtest.h>

#include "EmulatorTestEnv.h"
#include "support/LogCapture.h"

#include "app/RunningGame.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/EmulatorUtil.h"
#include "platform/SdlContext.h"
#include "platform/Wine.h"
#include "platform/XInput.h"
#include "support/VirtualPad.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

using tenrik::test::EmulatorTestEnv;
using tenrik::test::readBytes;
using tenrik::test::VirtualPad;
using tenrik::test::writeBytes;
namespace fs = std::filesystem;

namespace {

// Toast texts looked for in the log: one for a launch refused while another holds the launch, one
// for a launch that fails.
const char *const kBusy = "请先关闭上个游戏";
const char *const kFailed = "游戏启动失败";

class LaunchTest : public EmulatorTestEnv
{
protected:
    void SetUp() override
    {
        EmulatorTestEnv::SetUp();
        // The package for type 125 runs emu.sh; key_configs lists the two files copied between the
        // user's store and the emulator folder.
        emu = package(1250002, 125, "fceux", {"emu.sh"});
        emu.key_configs = entries({entry("keys.ini", "keys.ini"), entry("stale.cfg", "stale.cfg")});
        // Records its working folder, arguments and the keys it was given, changes the keys,
        // then ends with code 7.
        script(emu, "emu.sh",
               "echo run >> runs.txt\n"
               "pwd > out.txt; for a in \"$@\"; do echo \"arg $a\" >> out.txt; done\n"
               "cat keys.ini >> out.txt\n"
               "echo 'B=2' >> keys.ini\n"
               "exit 7");
        // Package defaults for both control modes, used while the user has no store of their own;
        // a game must never change them.
        put(emu, "KeyBoardCfg/keys.ini", "A=keyboard\n");
        put(emu, "GamePadCfg/keys.ini", "A=pad\n");
        ASSERT_TRUE(DbUtil::replace(emu).ok());
        game.id = 42;
        game.name = "魂斗罗";
        game.emu_type = 125;
        // Spaces in the folder and file names check that the ROM path reaches the emulator as a
        // single argument.
        game.save_menu = tmp.file("游戏 库/42");
        game.filenames = {"魂斗罗 1.nes"};
        writeBytes(tmp.file("游戏 库/42/魂斗罗 1.nes"), "rom");
        rom = tmp.wfile("游戏 库/42/魂斗罗 1.nes");
    }
    void TearDown() override
    {
        // The launch observer is process-wide state; clearing it keeps one test's hook out of the
        // next.
        EmulatorUtil::setLaunchObserver({});
        EmulatorTestEnv::TearDown();
    }

    // Counts the runs of emu.sh, which appends one line to runs.txt each time it runs.
    int runs() const
    {
        const std::string text = get(emu, "runs.txt");
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    db::Emulator emu;
    db::Game game;
    std::wstring rom;
};

} // namespace

TEST_F(LaunchTest, StartsInTheEmulatorFolderCopiesTheStoreInAndTheChangesBack)
{
    LogCapture log;
    EmulatorUtil::launchGame(game, rom);
    // The working folder is the emulator's and the ROM is the only argument. keys.ini came from
    // the keyboard defaults because no user store existed yet.
    EXPECT_EQ(get(emu, "out.txt"), folder(emu) + "\narg " + tmp.file("游戏 库/42/魂斗罗 1.nes") + "\nA=keyboard\n");
    // The emulator's added line lands in the user's store while the package default stays
    // untouched.
    EXPECT_EQ(get(emu, "UserKeyBoardCfg/keys.ini"), "A=keyboard\nB=2\n");
    EXPECT_EQ(get(emu, "KeyBoardCfg/keys.ini"), "A=keyboard\n");
    EXPECT_TRUE(log.contains("launch game. id: 42, name: 魂斗罗, emu type: 125"));
    EXPECT_TRUE(log.contains("control mode: KEYBOARD"));
    EXPECT_TRUE(log.contains("game exit. emu fceux, code 7"));
    // Once the launch has returned, nothing is recorded as running.
    EXPECT_FALSE(RunningGame::get().valid());
}

// The code the after-game hook is given: the emulator's own, or 0 when it cannot be read (here
// the system reaps the emulator itself, since this process ignores SIGCHLD, so its status is
// gone when the launch asks for it).
TEST_F(LaunchTest, TheExitCodeIsTheEmulatorsOrZeroWhenItCannotBeRead)
{
    // The default action keeps the child's status for the launch to collect; SIG_IGN makes the
    // kernel reap the child at once.
    for (const bool readable : {true, false}) {
        struct sigaction ignore{}, previous{};
        ignore.sa_handler = readable ? SIG_DFL : SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
        LogCapture log;
        EXPECT_TRUE(EmulatorUtil::launchEmuGame(game, rom));
        // The previous action is restored right after the launch, so the rest of the process keeps
        // its usual handling.
        sigaction(SIGCHLD, &previous, nullptr);
        EXPECT_TRUE(log.contains(readable ? "game exit. emu fceux, code 7" : "game exit. emu fceux, code 0"))
            << log.text();
        // The game did end before the configuration came back.
        EXPECT_EQ(get(emu, "UserKeyBoardCfg/keys.ini"), readable ? "A=keyboard\nB=2\n" : "A=keyboard\nB=2\nB=2\n");
        EXPECT_FALSE(RunningGame::get().valid());
    }
}

TEST_F(LaunchTest, AutomaticControlModeTakesThePadStoreWhileAPadIsAttached)
{
    if (!platform::SdlContext::acquire())
        GTEST_SKIP() << "SDL cannot start here";
    platform::setXInputBackend(nullptr);
    config->ControlMode = static_cast<int32_t>(ControlMode::AUTO);
    {
        // The pad exists only inside this block, so the launch after it finds none attached.
        VirtualPad pad(true);
        LogCapture log;
        EXPECT_TRUE(EmulatorUtil::launchEmuGame(game, rom));
        EXPECT_TRUE(log.contains("control mode: GAMEPAD"));
        EXPECT_EQ(get(emu, "UserGamePadCfg/keys.ini"), "A=pad\nB=2\n");
        // The keyboard store holds only the default: the game's change went to the pad store
        // alone.
        EXPECT_EQ(get(emu, "UserKeyBoardCfg/keys.ini"), "A=keyboard\n");
    }
    LogCapture log;
    EXPECT_TRUE(EmulatorUtil::launchEmuGame(game, rom));
    EXPECT_TRUE(log.contains("control mode: KEYBOARD"));
    EXPECT_EQ(get(emu, "UserKeyBoardCfg/keys.ini"), "A=keyboard\nB=2\n");
    // The pad store keeps its change from the first launch.
    EXPECT_EQ(get(emu, "UserGamePadCfg/keys.ini"), "A=pad\nB=2\n");
}

TEST_F(LaunchTest, ASecondLaunchIsRefusedFromTheFirstCopyToTheLastCleanUp)
{
    std::vector<EmulatorUtil::LaunchPhase> phases;
    // Each nested attempt is joined before the observer returns, so all of them happen while the
    // launch is held in that phase.
    EmulatorUtil::setLaunchObserver([&](EmulatorUtil::LaunchPhase phase) {
        phases.push_back(phase);
        // Asked from another thread while this launch stands in the phase.
        std::thread([&] { EmulatorUtil::launchGame(game, rom); }).join();
        std::thread([&] { EXPECT_FALSE(EmulatorUtil::launchEmuGame(game, rom)); }).join();
        std::thread([&] { EXPECT_FALSE(EmulatorUtil::launchPcGame(rom)); }).join();
    });
    LogCapture log;
    EmulatorUtil::launchGame(game, rom);
    EXPECT_EQ(phases, (std::vector<EmulatorUtil::LaunchPhase>{EmulatorUtil::LaunchPhase::CopyIn,
                                                               EmulatorUtil::LaunchPhase::Running,
                                                               EmulatorUtil::LaunchPhase::CopyBack}));
    // Three refused calls in each of the three phases: 3 × 3 = 9 busy toasts.
    EXPECT_EQ(log.count(kBusy), 9u);
    // Only the first launch ran the script.
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(get(emu, "UserKeyBoardCfg/keys.ini"), "A=keyboard\nB=2\n");

    // Once it is over, the next launch proceeds.
    EmulatorUtil::setLaunchObserver({});
    EmulatorUtil::launchGame(game, rom);
    EXPECT_EQ(runs(), 2);
    // The second launch copied in the store that already held B=2, and the script added another.
    EXPECT_EQ(get(emu, "UserKeyBoardCfg/keys.ini"), "A=keyboard\nB=2\nB=2\n");
}

TEST_F(LaunchTest, AFailedStartEndsTheLaunchAndLeavesTheUsersStoreAsItWas)
{
    put(emu, "UserKeyBoardCfg/keys.ini", "A=mine\n");
    put(emu, "stale.cfg", "left by an earlier game"); // a copy back would take it into the store
    // Owner read and write only, so the script can no longer be executed.
    fs::permissions(folder(emu) + "/emu.sh", fs::perms::owner_read | fs::perms::owner_write);
    LogCapture log;
    EXPECT_FALSE(EmulatorUtil::launchEmuGame(game, rom));
    EXPECT_TRUE(log.contains(kFailed));
    EXPECT_TRUE(log.contains("launch failed, emu fceux did not start"));
    // The user's store keeps its own content, and the stale.cfg left in the emulator folder is not
    // taken into it.
    EXPECT_EQ(get(emu, "UserKeyBoardCfg/keys.ini"), "A=mine\n");
    EXPECT_FALSE(has(emu, "UserKeyBoardCfg/stale.cfg"));
    EXPECT_FALSE(RunningGame::get().valid());

    // The failure released the launch.
    fs::permissions(folder(emu) + "/emu.sh", fs::perms::owner_all);
    EXPECT_TRUE(EmulatorUtil::launchEmuGame(game, rom));
    // A copy back after a real run does take whatever the key_configs files hold in the emulator
    // folder, stale.cfg included.
    EXPECT_EQ(get(emu, "UserKeyBoardCfg/stale.cfg"), "left by an earlier game");
}

TEST_F(LaunchTest, PackagesThatCannotStartAreRefusedBeforeAnythingIsCopied)
{
    // A Windows program, with no Wine to run it.
    std::string pe(512, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x40;
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    const struct
    {
        std::vector<std::string> executes;
        const char *message;
        const char *log;
    } cases[] = {
        {{}, kFailed, "emu fceux has no usable executable"},
        {{"../emu.sh"}, kFailed, "emu fceux has no usable executable"},
        {{"/bin/true"}, kFailed, "emu fceux has no usable executable"},
        {{"missing.exe"}, kFailed, "program missing"},
        {{"windows.exe"}, "未安装Wine，无法运行Windows程序", "wine is not installed"},
    };
    put(emu, "windows.exe", pe);
    // The Wine launcher is set to a path where no file exists.
    platform::Wine::setLauncher(tmp.file("no-wine"));
    for (const auto &c : cases) {
        db::Emulator row = emu;
        row.executes = c.executes;
        EXPECT_TRUE(DbUtil::replace(row).ok());
        LogCapture log;
        EmulatorUtil::launchGame(game, rom);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        EXPECT_TRUE(log.contains(c.log)) << log.text();
        // Neither the user's store nor the emulator folder's keys.ini was written, so each refusal
        // came before any copy.
        EXPECT_FALSE(has(emu, "UserKeyBoardCfg")) << c.log;
        EXPECT_FALSE(has(emu, "keys.ini")) << c.log;
    }
    // Wine is there, but its prefix cannot be made (the background preparation failed too):
    // the launch tries once more and says so.
    writeBytes(tmp.file("wine/wine"), "#!/bin/sh\nexit 0\n");
    // Only wine64 exits with 3, which is the code the failed preparation reports.
    writeBytes(tmp.file("wine/wine64"), "#!/bin/sh\nexit 3\n");
    writeBytes(tmp.file("wine/wineserver"), "#!/bin/sh\nexit 0\n");
    for (const char *name : {"wine", "wine64", "wineserver"})
        fs::permissions(tmp.file(std::string("wine/") + name), fs::perms::owner_all);
    writeBytes(tmp.file("prefix-locale/zh_CN.UTF-8/LC_CTYPE"), "");
    platform::Wine::setLauncher(tmp.file("wine/wine"));
    platform::Wine::setPrefix(tmp.file("prefix"));
    {
        db::Emulator row = emu;
        row.executes = {"windows.exe"};
        EXPECT_TRUE(DbUtil::replace(row).ok());
        LogCapture log;
        EmulatorUtil::launchGame(game, rom);
        EXPECT_TRUE(log.contains("Wine 运行环境准备失败，无法启动游戏")) << log.text();
        EXPECT_TRUE(log.contains("wineboot failed with code 3")) << log.text();
        EXPECT_FALSE(has(emu, "UserKeyBoardCfg"));
    }
    // Reset so later tests see the default Wine settings.
    platform::Wine::setPrefix({});
    platform::Wine::setLauncher({});
    // No case ever ran the script.
    EXPECT_EQ(runs(), 0);

    // A platform without an emulator: logged only, the main window checks before.
    game.emu_type = 121;
    LogCapture log;
    EXPECT_FALSE(EmulatorUtil::launchEmuGame(game, rom));
    EXPECT_TRUE(log.contains("not exist emu by type 121"));
    // A type without an emulator gets no failure toast.
    EXPECT_FALSE(log.contains(kFailed));
}

TEST_F(LaunchTest, APcGameStartsInItsOwnFolderAndIsWaitedFor)
{
    game.emu_type = 138;
    // pwd records the working folder, and sleep keeps the game alive long enough to be seen
    // running.
    writeBytes(tmp.file("PC 游戏/game.sh"), "#!/bin/sh\npwd > where.txt\nsleep 1\n");
    fs::permissions(tmp.file("PC 游戏/game.sh"), fs::perms::owner_all);
    std::atomic<bool> running{false};
    EmulatorUtil::setLaunchObserver([&](EmulatorUtil::LaunchPhase phase) {
        // Each phase overwrites the flag, so it ends true only if Running is the last phase
        // reported and RunningGame saw the game running then.
        running = phase == EmulatorUtil::LaunchPhase::Running && RunningGame::isRunning();
    });
    LogCapture log;
    EmulatorUtil::launchGame(game, tmp.wfile("PC 游戏/game.sh"));
    EXPECT_TRUE(running);
    // The game ran with its own folder as its working folder.
    EXPECT_EQ(readBytes(tmp.file("PC 游戏/where.txt")), tmp.file("PC 游戏") + "\n");
    EXPECT_FALSE(RunningGame::get().valid());
    EXPECT_FALSE(has(emu, "UserKeyBoardCfg")); // no configuration for a PC game

    // A PC game whose file is missing fails with the same toast as an emulator that fails.
    EXPECT_FALSE(EmulatorUtil::launchPcGame(tmp.wfile("PC 游戏/missing.exe")));
    EXPECT_TRUE(log.contains(kFailed));
}

TEST_F(LaunchTest, TheEmulatorAloneRunsWithoutArgumentsAndItsSettingsAreCopiedBack)
{
    LogCapture log;
    EXPECT_TRUE(EmulatorUtil::runEmulator(emu));
    // No ROM, no parameters; the user's store went in and the emulator's change came back.
    EXPECT_EQ(get(emu, "out.txt"), folder(emu) + "\nA=keyboard\n");
    EXPECT_EQ(get(emu, "UserKeyBoardCfg/keys.ini"), "A=keyboard\nB=2\n");
    EXPECT_TRUE(log.contains("control mode: KEYBOARD"));
    EXPECT_FALSE(RunningGame::get().valid());

    // Not beside a game.
    EmulatorUtil::setLaunchObserver([&](EmulatorUtil::LaunchPhase phase) {
        if (phase == EmulatorUtil::LaunchPhase::Running)
            std::thread([&] { EXPECT_FALSE(EmulatorUtil::runEmulator(emu)); }).join();
    });
    EmulatorUtil::launchGame(game, rom);
    // One run came from runEmulator earlier and one from the game; the refused call added none.
    EXPECT_EQ(runs(), 2);
    // The busy toast comes once, from that refused call.
    EXPECT_EQ(log.count(kBusy), 1u);
}
