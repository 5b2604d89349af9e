// The launch of library games in the fake emulator, a Windows program run under Wine in the test
// run's prefix (fixture tenrik_wine) on its Xvfb: parameters, configuration copy with files,
// INI keys, registry values and the documents folder, exit code, second launches, a copy still
// running ended first, the window hooks and the pad writers read back by the emulator; and a
// small PC game started again through the PC path.
#include <gtest/gtest.h>

#include "../EmulatorTestEnv.h"
#include "support/LogCapture.h"

#include "app/RunningGame.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "db/DbUtil.h"
#include "emulator/EmulatorUtil.h"
#include "emulator/GameUtil.h"
#include "platform/JoystickList.h"
#include "platform/Process.h"
#include "platform/SdlContext.h"
#include "platform/WinHelper.h"
#include "platform/Wine.h"
#include "platform/XInput.h"
#include "support/VirtualPad.h"
#include "support/WineTestEnv.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

using tenrik::test::EmulatorTestEnv;
using tenrik::test::readBytes;
using tenrik::test::VirtualPad;
using tenrik::test::WineTestEnv;
using tenrik::test::writeBytes;
namespace fs = std::filesystem;

namespace {

using Record = std::vector<std::vector<std::string>>;

std::string utf16(const std::string &utf8)
{
    const QString text = QString::fromStdString(utf8);
    std::string bytes = "\xFF\xFE";
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

std::string fromUtf16(const std::string &bytes)
{
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0)
        return bytes;
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data() + 2),
                              static_cast<qsizetype>((bytes.size() - 2) / 2))
        .toStdString();
}

std::string win(const std::string &unixPath)
{
    return StrUtil::wideToUtf8(platform::Wine::toWindowsPath(unixPath));
}

std::string guidText(const platform::GUID &g)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

class LaunchWineTest : public EmulatorTestEnv
{
protected:
    void SetUp() override
    {
        EmulatorTestEnv::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WineTestEnv::setUp());
        game.id = 42;
        game.name = "魂斗罗";
        game.save_menu = tmp.file("游戏 库/42");
        game.filenames = {"魂斗罗 1.zip"};
        writeBytes(tmp.file("游戏 库/42/魂斗罗 1.zip"), "rom bytes");
        rom = tmp.wfile("游戏 库/42/魂斗罗 1.zip");
    }
    void TearDown() override
    {
        EmulatorUtil::setLaunchObserver({});
        EmulatorTestEnv::TearDown();
    }

    // Stores the package, installs the fake emulator as its first executable with the script.
    void install(const db::Emulator &row, const std::string &script)
    {
        ASSERT_TRUE(DbUtil::replace(row).ok());
        const fs::path exe = fs::path(folder(row)) / row.executes.front();
        fs::create_directories(exe.parent_path());
        fs::copy_file(FAKE_EMULATOR, exe, fs::copy_options::overwrite_existing);
        put(row, "fake.ini", utf16(script));
        fs::remove(exe.parent_path() / "record.txt");
        game.emu_type = static_cast<int32_t>(row.emu_type);
    }

    static Record record(const db::Emulator &row)
    {
        Record lines;
        const std::string text = get(row, "record.txt");
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::vector<std::string> fields;
            size_t f = start;
            for (;;) {
                const size_t tab = text.find('\t', f);
                if (tab == std::string::npos || tab >= end) {
                    fields.push_back(text.substr(f, end - f));
                    break;
                }
                fields.push_back(text.substr(f, tab - f));
                f = tab + 1;
            }
            lines.push_back(std::move(fields));
            start = end + 1;
        }
        return lines;
    }

    // The lines of one kind.
    static Record lines(const Record &all, const std::string &kind)
    {
        Record out;
        for (const auto &line : all)
            if (!line.empty() && line[0] == kind)
                out.push_back(line);
        return out;
    }

    // The position of the first line of the kind, -1 when there is none.
    static int position(const Record &all, const std::string &kind)
    {
        for (size_t i = 0; i < all.size(); ++i)
            if (!all[i].empty() && all[i][0] == kind)
                return static_cast<int>(i);
        return -1;
    }

    static std::vector<std::string> args(const Record &all)
    {
        std::vector<std::string> out;
        for (const auto &line : lines(all, "arg"))
            out.push_back(line.size() > 1 ? line[1] : std::string());
        return out;
    }

    db::Game game;
    std::wstring rom;
};

} // namespace

TEST_F(LaunchWineTest, ParameterFormsConfigurationCopyRegistryAndExitCode)
{
    // A plain emulator of the base class (FCEUX's id would bring its pad writer).
    db::Emulator row = package(1250002, 125, "nes 模拟器", {"nes.exe"});
    row.key_configs = entries({entry("keys.ini", "keys.ini"), entry("cfg/~.cfg", "cfg/~.cfg", "default.cfg")});
    row.set_configs = entries({entry("emu.reg", "HKEY_CURRENT_USER\\Software\\TenrikFakeLaunch"),
                               entry("save/slot.txt", "$\\TenrikFake\\slot.txt")});
    put(row, "KeyBoardCfg/keys.ini", "[Keys]\r\nA=keyboard\r\n");
    put(row, "KeyBoardCfg/cfg/default.cfg", "default\r\n");
    put(row, "KeyBoardCfg/save/slot.txt", "slot1\r\n");
    put(row, "KeyBoardCfg/emu.reg", utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_CURRENT_USER\\Software\\TenrikFakeLaunch]\r\n\"Volume\"=\"3\"\r\n\r\n"));
    const std::string script = "[run]\r\ncode=7\r\n"
                               "[ini]\r\n1=keys.ini|Keys|A|changed\r\n"
                               "[file]\r\n1=cfg\\魂斗罗 1.cfg|per game\r\n2=docs:TenrikFake\\slot.txt|slot2\r\n"
                               "[reg]\r\n1=HKEY_CURRENT_USER\\Software\\TenrikFakeLaunch|Volume|9\r\n";
    const std::string winRom = win(tmp.file("游戏 库/42/魂斗罗 1.zip"));
    // The last form puts the path right behind the option: its blanks split it, as on Windows.
    const std::vector<std::string> romWords = StrUtil::split(winRom, " ");
    ASSERT_EQ(romWords.size(), 3u) << winRom;
    const struct
    {
        std::string param;
        std::vector<std::string> args;
    } forms[] = {
        {"", {winRom}},
        {"-rom ~ -fullscreen", {"-rom", "魂斗罗 1", "-fullscreen"}},
        {"-cart @ -x @", {"-cart", winRom, "-x", "@"}},
        {"-f=", {"-f=" + romWords[0], romWords[1], romWords[2]}},
    };
    bool first = true;
    for (const auto &form : forms) {
        row.execute_param = form.param;
        install(row, script);
        std::vector<EmulatorUtil::LaunchPhase> refused;
        if (first) {
            // A second launch asked during the copy-in, the game and the copy-back is refused.
            EmulatorUtil::setLaunchObserver([&](EmulatorUtil::LaunchPhase phase) {
                std::thread([&] { EmulatorUtil::launchGame(game, rom); }).join();
                refused.push_back(phase);
            });
        }
        LogCapture log;
        EmulatorUtil::launchGame(game, rom);
        EmulatorUtil::setLaunchObserver({});
        const Record all = record(row);
        EXPECT_EQ(args(all), form.args) << form.param;
        ASSERT_FALSE(lines(all, "cwd").empty()) << log.text();
        EXPECT_EQ(lines(all, "cwd")[0][1], win(folder(row)));
        EXPECT_TRUE(log.contains("game exit. emu nes 模拟器, code 7")) << log.text();
        EXPECT_EQ(lines(all, "start").size(), 1u); // the refused launches started nothing
        if (first) {
            EXPECT_EQ(refused.size(), 3u);
            EXPECT_EQ(log.count("请先关闭上个游戏"), 3u);
            // What the emulator found: the keyboard store, the default for a game without its
            // own settings, the imported registry value and the documents file.
            const Record ini = lines(all, "ini");
            ASSERT_EQ(ini.size(), 1u);
            EXPECT_EQ(ini[0][4], "keyboard");
            const Record file = lines(all, "file");
            ASSERT_EQ(file.size(), 2u);
            EXPECT_EQ(file[0][2], "(none)");
            EXPECT_EQ(file[1][2], "slot1");
            const Record reg = lines(all, "reg");
            ASSERT_EQ(reg.size(), 1u);
            EXPECT_EQ(reg[0][3], "3");
        }
        first = false;
    }
    // What it changed is in the user's store, the registry value in the store's export.
    EXPECT_EQ(get(row, "UserKeyBoardCfg/keys.ini"), "[Keys]\r\nA=changed\r\n");
    EXPECT_EQ(get(row, "UserKeyBoardCfg/cfg/魂斗罗 1.cfg"), "per game\r\n");
    EXPECT_EQ(get(row, "UserKeyBoardCfg/save/slot.txt"), "slot2\r\n");
    const std::string exported = fromUtf16(get(row, "UserKeyBoardCfg/emu.reg"));
    EXPECT_NE(exported.find("[HKEY_CURRENT_USER\\Software\\TenrikFakeLaunch]"), std::string::npos) << exported;
    EXPECT_NE(exported.find("\"Volume\"=\"9\""), std::string::npos) << exported;
    EXPECT_EQ(get(row, "KeyBoardCfg/keys.ini"), "[Keys]\r\nA=keyboard\r\n");
    EXPECT_FALSE(RunningGame::get().valid());
}

TEST_F(LaunchWineTest, ANameWindowsCannotHoldIsImportedUnderOneItCanAndNeverLaunchedChanged)
{
    db::Emulator row = package(1250002, 125, "nes 模拟器", {"nes.exe"});
    install(row, "[run]\r\ncode=0\r\n");

    // A library row naming such a file as it is: refused with its name, the emulator not started.
    db::Game odd = game;
    odd.save_menu = tmp.file("游戏 库/43");
    odd.filenames = {"it's \"quoted\".nes"};
    writeBytes(tmp.file("游戏 库/43/it's \"quoted\".nes"), "rom");
    {
        LogCapture log;
        EmulatorUtil::launchGame(odd, tmp.wfile("游戏 库/43/it's \"quoted\".nes"));
        EXPECT_TRUE(log.contains("E | 文件名中有 Windows 无法使用的字符，无法启动：" + tmp.file("游戏 库/43/it's \"quoted\".nes")))
            << log.text();
        EXPECT_TRUE(record(row).empty()) << "the emulator was started";
    }

    // Imported, the file takes a name Windows holds, and that path reaches the emulator whole.
    config->RomPath = tmp.wfile("下载");
    for (const std::string name : {"it's \"quoted\".nes", "tab\tname.nes"}) {
        writeBytes(tmp.file("own/" + name), "rom");
        ASSERT_TRUE(GameUtil::importLocalGame({StrUtil::utf8ToWide(tmp.file("own/" + name))}, 125, 0)) << name;
    }
    std::vector<db::Game> imported;
    DbUtil::getAll(imported).found();
    ASSERT_EQ(imported.size(), 2u);
    for (const db::Game &local : imported) {
        const std::wstring file = GameUtil::getGameFiles(local).front();
        ASSERT_TRUE(GameUtil::isHoldableName(FileUtil::getFileName(file))) << StrUtil::wideToUtf8(file);
        fs::remove(fs::path(folder(row)) / "record.txt");
        EmulatorUtil::launchGame(local, file);
        EXPECT_EQ(args(record(row)), std::vector<std::string>{win(StrUtil::wideToUtf8(file))});
    }
}

TEST_F(LaunchWineTest, PadStoreWithAPadAttachedAndPadWritersReadBackByTheEmulator)
{
    if (!platform::SdlContext::acquire())
        GTEST_SKIP() << "SDL cannot start here";
    platform::setXInputBackend(nullptr);
    config->ControlMode = static_cast<int32_t>(ControlMode::AUTO);
    VirtualPad pad(true);
    std::string padGuid;
    for (const platform::JoystickDevice &d : platform::JoystickList::attached())
        if (d.gameController)
            padGuid = guidText(d.instanceGuid);
    ASSERT_FALSE(padGuid.empty());

    db::Emulator fusion = package(1220001, 122, "fusion", {"Fusion.exe"});
    fusion.key_configs = entries({entry("Fusion.ini", "Fusion.ini")});
    put(fusion, "GamePadCfg/Fusion.ini", "Joystick1Using=0\r\n[Sound]\r\nVolume=5\r\n");
    install(fusion, "[ini]\r\n1=Fusion.ini||Joystick1Using|2\r\n2=Fusion.ini|Sound|Volume|6\r\n");
    LogCapture log;
    EmulatorUtil::launchGame(game, rom);
    EXPECT_TRUE(log.contains("control mode: GAMEPAD"));
    Record ini = lines(record(fusion), "ini");
    ASSERT_EQ(ini.size(), 2u) << log.text();
    EXPECT_EQ(ini[0][4], "2");
    EXPECT_EQ(ini[1][4], "5");
    EXPECT_EQ(get(fusion, "UserGamePadCfg/Fusion.ini"), "Joystick1Using=2\r\n[Sound]\r\nVolume=6\r\n");

    db::Emulator project64 = package(1300001, 130, "project64", {"Project64.exe"});
    project64.key_configs = entries({entry("Project64.cfg", "Config/Project64.cfg")});
    put(project64, "GamePadCfg/Project64.cfg", "[DirectInput-Controller 0]\r\nGUID=old\r\n");
    install(project64, "[ini]\r\n1=Config\\Project64.cfg|DirectInput-Controller 0|GUID|" + padGuid + "\r\n");
    EmulatorUtil::launchGame(game, rom);
    ini = lines(record(project64), "ini");
    ASSERT_EQ(ini.size(), 1u);
    EXPECT_EQ(ini[0][4], padGuid);

    // FCEUX (its own id selects its writer): slot 0 of the first pad's ten buttons names the pad;
    // the other pads keep what they had.
    db::Emulator fceux = package(1250001, 125, "fceux", {"fceux.exe"});
    fceux.key_configs = entries({entry("fceux.cfg", "fceux.cfg")});
    put(fceux, "GamePadCfg/fceux.cfg",
        "!version 1\nGamePadConfig base64:" + QByteArray(3360, '\x11').toBase64().toStdString() + "\n");
    install(fceux, "[fceux]\r\n1=fceux.cfg\r\n");
    EmulatorUtil::launchGame(game, rom);
    const Record fceuxPads = lines(record(fceux), "fceux");
    ASSERT_EQ(fceuxPads.size(), 4u) << get(fceux, "record.txt");
    EXPECT_EQ(fceuxPads[0][3], padGuid);
    for (size_t pad = 1; pad < 4; ++pad)
        EXPECT_EQ(fceuxPads[pad][3], "11111111-1111-1111-1111-111111111111") << pad;

    // Wine's own DirectInput sees no pad here (SDL's virtual pads live in this process only),
    // so the GUIDs above are SDL's; the helper's list of Wine's pads works and is empty.
    platform::WinHelper helper;
    ASSERT_TRUE(helper.open());
    const auto winePads = helper.directInputPads();
    ASSERT_TRUE(winePads.has_value());
    EXPECT_TRUE(winePads->empty());
}

TEST_F(LaunchWineTest, FbAlphaRomCopyAndWindowRaisedUnlessNoGameIsLoaded)
{
    db::Emulator row = package(1260001, 126, "fbalpha", {"fba.exe"}, "~");
    for (const bool loaded : {true, false}) {
        const std::string title = loaded ? "FB Alpha - 魂斗罗" : "FB Alpha (未载入)";
        SCOPED_TRACE(title);
        install(row, "[run]\r\nsleep=6000\r\nwindow=window\r\nwindow_class=FB Alpha\r\nwindow_title=" + title
                         + "\r\ndecoy=1\r\n[exists]\r\n1=roms\\魂斗罗 1.zip\r\n");
        LogCapture log(spdlog::level::debug);
        EmulatorUtil::launchGame(game, rom);
        const Record all = record(row);
        ASSERT_EQ(lines(all, "exists").size(), 1u) << log.text();
        EXPECT_EQ(lines(all, "exists")[0][2], "1"); // the ROM was in "roms" while the game ran
        EXPECT_FALSE(has(row, "roms/魂斗罗 1.zip"));  // and is gone after it
        EXPECT_EQ(readBytes(tmp.file("游戏 库/42/魂斗罗 1.zip")), "rom bytes");
        const int decoy = position(all, "decoy");
        ASSERT_GE(decoy, 0);
        bool raised = false;
        for (size_t i = static_cast<size_t>(decoy) + 1; i < all.size(); ++i)
            raised = raised || all[i][0] == "activated";
        EXPECT_EQ(raised, loaded) << title << "\n" << log.text() << get(row, "record.txt");
        EXPECT_TRUE(log.contains("launch success, emu fbalpha"));
    }
}

TEST_F(LaunchWineTest, MameConsoleWindowIsMinimisedWithinFiveSeconds)
{
    db::Emulator row = package(1230001, 123, "mame", {"mame64.exe"}, "~");
    install(row, "[run]\r\nsleep=8000\r\nwindow=window\r\nwindow_class=ConsoleWindowClass\r\nwindow_title=@exe\r\n");
    LogCapture log;
    EmulatorUtil::launchGame(game, rom);
    const Record all = record(row);
    const Record window = lines(all, "window");
    const Record minimized = lines(all, "minimized");
    ASSERT_EQ(window.size(), 1u) << log.text();
    ASSERT_EQ(minimized.size(), 1u) << log.text();
    // The watch lasts five seconds from the start; the minimising itself goes through a helper
    // started under Wine, which a loaded machine can slow by a few seconds more.
    EXPECT_LT(std::stoi(minimized[0][1]) - std::stoi(window[0][2]), 15000);
    EXPECT_GE(std::stoi(minimized[0][1]), std::stoi(window[0][2]));
}

TEST_F(LaunchWineTest, DesmumeStartDialogReceivesEscapeAndCloses)
{
    db::Emulator row = package(1270001, 127, "desmume", {"DeSmuME.exe"});
    install(row, "[run]\r\ncode=5\r\nsleep=30000\r\nwindow=dialog\r\nwindow_title=DeSmuME 0.9.11 svn0 x86-JIT\r\n"
                 "decoy=1\r\nuntil=closed\r\n");
    LogCapture log(spdlog::level::debug);
    const auto start = std::chrono::steady_clock::now();
    EmulatorUtil::launchGame(game, rom);
    const Record all = record(row);
    EXPECT_GE(position(all, "escape"), 0) << log.text() << get(row, "record.txt");
    EXPECT_GT(position(all, "closed"), position(all, "escape"));
    EXPECT_TRUE(log.contains("game exit. emu desmume, code 5"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)); // closed, not timed out
}

// A copy of the emulator still running in our prefix (opened alone from the settings, say) is
// ended before the game starts, and nothing else is: not a Windows program of another name in
// the prefix, not a native program of the emulator's name.
TEST_F(LaunchWineTest, ARunningCopyOfTheEmulatorIsEndedFirstAndOnlyIt)
{
    db::Emulator row = package(1290001, 129, "snes 模拟器", {"snes9x.exe"});
    install(row, "[run]\r\ncode=3\r\n");
    put(row, "left.ini", utf16("[run]\r\nsleep=120000\r\nrecord=left.txt\r\n"));
    platform::Process left =
        platform::Wine::start(folder(row) + "/snes9x.exe", {"--script", "left.ini"}, folder(row));
    fs::create_directories(tmp.file("tools"));
    fs::copy_file(FAKE_EMULATOR, tmp.file("tools/snes9x-tools.exe"));
    writeBytes(tmp.file("tools/fake.ini"), utf16("[run]\r\nsleep=120000\r\n"));
    platform::Process otherName = platform::Wine::start(tmp.file("tools/snes9x-tools.exe"), {}, tmp.file("tools"));
    fs::create_directories(tmp.file("native"));
    fs::copy_file("/bin/sleep", tmp.file("native/snes9x.exe"));
    platform::Process::Spawn spec;
    spec.program = tmp.file("native/snes9x.exe");
    spec.argv = {spec.program, "120"};
    spec.environment = platform::Wine::environment(); // it even names our prefix
    platform::Process native = platform::Process::spawn(spec);
    ASSERT_TRUE(left && otherName && native) << platform::Process::lastError();
    auto started = [&] {
        return get(row, "left.txt").find("start") != std::string::npos
               && readBytes(tmp.file("tools/record.txt")).find("start") != std::string::npos;
    };
    for (int attempt = 0; attempt < 600 && !started(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(started());

    std::optional<bool> endedBeforeTheCopy;
    EmulatorUtil::setLaunchObserver([&](EmulatorUtil::LaunchPhase phase) {
        if (phase == EmulatorUtil::LaunchPhase::CopyIn)
            endedBeforeTheCopy = left.wait(0) == platform::Process::WaitResult::Ended;
    });
    LogCapture log;
    EmulatorUtil::launchGame(game, rom);
    EXPECT_EQ(endedBeforeTheCopy, true);
    EXPECT_EQ(left.exitCode(), 128u + 9u); // ended by the launch, not of itself
    EXPECT_EQ(lines(record(row), "start").size(), 1u);
    EXPECT_TRUE(log.contains("game exit. emu snes 模拟器, code 3")) << log.text();
    EXPECT_EQ(get(row, "left.txt").find("exit"), std::string::npos);
    EXPECT_EQ(otherName.wait(0), platform::Process::WaitResult::Timeout);
    EXPECT_EQ(native.wait(0), platform::Process::WaitResult::Timeout);
    for (const platform::Process *p : {&otherName, &native}) {
        p->terminate(0);
        p->wait();
    }
}

// A PC game runs once at a time (it holds a named mutex, as many do): a copy still running is
// ended, and the game started again from its own folder runs to its end.
TEST_F(LaunchWineTest, APcGameAlreadyRunningIsEndedFirstAndStartedAgain)
{
    const std::string dir = tmp.file("PC 游戏/仙剑");
    fs::create_directories(dir);
    fs::copy_file(PC_GAME, dir + "/pal.exe");
    game.emu_type = 138;
    platform::Process left = platform::Wine::start(dir + "/pal.exe", {"120000"}, dir);
    ASSERT_TRUE(left) << platform::Process::lastError();
    for (int attempt = 0; attempt < 600 && readBytes(dir + "/plays.txt").empty(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    LogCapture log;
    EmulatorUtil::launchGame(game, StrUtil::utf8ToWide(dir + "/pal.exe"));
    EXPECT_EQ(left.wait(0), platform::Process::WaitResult::Ended);
    EXPECT_EQ(left.exitCode(), 128u + 9u);
    std::vector<std::vector<std::string>> plays;
    for (const std::string &line : StrUtil::split(readBytes(dir + "/plays.txt"), "\n"))
        if (!line.empty())
            plays.push_back(StrUtil::split(line, "\t"));
    ASSERT_EQ(plays.size(), 3u) << readBytes(dir + "/plays.txt") << log.text();
    EXPECT_EQ(plays[0][0], "start");
    EXPECT_EQ(plays[1][0], "start"); // not "busy": the first copy was gone
    EXPECT_EQ(plays[2][0], "end");
    EXPECT_NE(plays[1][1], plays[0][1]);
    EXPECT_EQ(plays[2][1], plays[1][1]);
    ASSERT_EQ(plays[1].size(), 3u);
    EXPECT_EQ(plays[1][2], win(dir));
    EXPECT_TRUE(log.contains("game exit. code 0")) << log.text();
    EXPECT_FALSE(RunningGame::get().valid());
}
