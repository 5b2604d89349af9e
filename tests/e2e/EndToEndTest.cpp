// The whole road as a user: the built program under an X server of its own with a fresh home,
// started through the run command's script with its demo catalogue service, driven only with
// real input events at the places where
// the program shows its widgets (learned from their object names and texts through the test
// control seam). Every wait polls for a state with a generous limit; nothing is judged by time.
#include "support/DemoService.h"
#include "Program.h"
#include "Shown.h"
#include "XSession.h"
#include "shell/startup/ProgramRun.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

using namespace tenrik::e2e;
namespace fs = std::filesystem;

namespace {

// Limits for a loaded machine: a start, a step the user waits for, a download or a game.
constexpr int kStartMs = 120000;
constexpr int kStepMs = 60000;
constexpr int kLongMs = 240000;

// The demo games the road takes: one to play and delete, one that stays in the library, and one
// made large and sent slowly, to pause and resume.
const QString kPlayed = QStringLiteral("像素忍者");   // Pixel Ninja, GBA
const QString kKept = QStringLiteral("口袋侦探");     // Pocket Detective, GBA
const QString kPaused = QStringLiteral("海底探险");   // Deep Blue, GBA
// One whose emulator (FC) needs the demo DirectX module.
const QString kNeedsModule = QStringLiteral("星际漫游"); // Star Drift, FC

// A game of another demo platform, got and launched through its own emulator package; it stays
// in the library.
struct PlatformGame
{
    const char *platform;
    const char *keyword;
    QString name;
    const char *program;
    const char *file;
    const char *keys; // the emulator's key configuration, copied back after the game
};
// Its emulator needs the module the FC game brought: found installed, not installed again.
const PlatformGame kFirstDay = {"SFC", "Forest", QStringLiteral("森林物语"), "snes9x-x64.exe", "1002101.zip", "snes9x.conf"};
// Got on a later day, after the run command was started again (a new service process): the
// game and its emulator, never got before, come from the addresses the service gives that day.
const PlatformGame kSecondDay = {"MD", "Sonic", QStringLiteral("音速刺猬"), "gens.exe", "1002301.zip", "gens.cfg"};
constexpr int kPausedBytes = 6 * 1024 * 1024;
constexpr int kRate = 192 * 1024;

using Match = std::function<bool(const Shown &)>;

Match named(const QString &name)
{
    return [name](const Shown &s) { return s.name == name; };
}
Match namedWithText(const QString &name, const QString &text)
{
    return [name, text](const Shown &s) { return s.name == name && s.text == text; };
}
Match inside(const QRect &area, const Match &match)
{
    return [area, match](const Shown &s) { return area.contains(s.rect.center()) && match(s); };
}

// The rectangle of the row or tile (by class) that holds a label whose text is the text or
// begins with it and " - " (a download row names the file it is at).
std::optional<QRect> holder(const Screen &s, const QString &cls, const QString &labelName, const QString &text)
{
    const auto label = s.find([&](const Shown &x) {
        return x.name == labelName && (x.text == text || x.text.startsWith(text + QStringLiteral(" - ")));
    });
    if (!label)
        return std::nullopt;
    const auto box = s.find([&](const Shown &x) { return x.cls == cls && x.rect.contains(label->rect.center()); });
    return box ? std::optional<QRect>(box->rect) : std::nullopt;
}

class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.start();
        ASSERT_TRUE(m_x.start()) << m_x.why().toStdString();
        // The test's own port in place of the run command's fixed one, used on every start as
        // the fixed one is; tests running beside this one keep theirs.
        m_demoPort = Program::freeDemoPort();
        ASSERT_GT(m_demoPort, 0);
        // The demo packages, with the game to pause made large enough to be seen downloading.
        fs::copy(tenrik::test::DemoService::builtPackages().toStdString(), m_packages.path(), fs::copy_options::recursive);
        std::mt19937 random(16);
        std::string image(kPausedBytes, '\0');
        for (char &c : image)
            c = static_cast<char>(random());
        tenrik::test::ZipBuilder zip;
        zip.addFile("Deep Blue.gba", image);
        tenrik::test::writeBytes(m_packages.path() / "games/1002203.zip", zip.bytes());
    }

    void step(const char *what)
    {
        std::printf("[e2e %6.1fs] %s\n", static_cast<double>(m_clock.elapsed()) / 1000.0, what);
        std::fflush(stdout);
        m_step = what;
    }

    // What a failure message says besides the step: the last screen and the log's end.
    std::string context(const Screen &last) const
    {
        const QStringList log = m_home.logLines();
        return "step: " + m_step + "\nshown:\n" + last.summary().toStdString() + "\nlog end:\n"
               + log.mid(std::max<qsizetype>(0, log.size() - 25)).join('\n').toStdString();
    }

    // As the README's run command starts it: the script brings the demo service (serving the
    // test's packages at the test's rate) and keeps it while the program runs.
    void startProgram()
    {
        m_program = std::make_unique<Program>(
            m_home, m_x,
            QStringList{QStringLiteral("--packages"), QString::fromStdString(m_packages.path().string()),
                        QStringLiteral("--rate"), QString::number(kRate)},
            m_demoPort);
        m_program->prepareWine();
        ASSERT_TRUE(m_program->start());
    }

    using Finder = std::function<std::optional<Shown>(const Screen &)>;

    // Waits until the thing is shown and enabled and clicks its middle.
    ::testing::AssertionResult clickOn(const Finder &find, const char *what, int button = 1, int timeoutMs = kStepMs)
    {
        Screen last;
        std::optional<Shown> target;
        const bool shown = m_program->waitUntil(
            [&](const Screen &s) {
                target = find(s);
                return target && target->enabled && !target->rect.isEmpty();
            },
            timeoutMs, &last);
        if (!shown)
            return ::testing::AssertionFailure() << what << " is not shown\n" << context(last);
        if (!m_x.click(target->centre(), button))
            return ::testing::AssertionFailure() << "xdotool cannot click " << what;
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult clickOn(const Match &match, const char *what, int button = 1, int timeoutMs = kStepMs)
    {
        return clickOn([&](const Screen &s) { return s.find([&](const Shown &x) { return match(x) && x.enabled; }); },
                       what, button, timeoutMs);
    }

    ::testing::AssertionResult waitFor(const std::function<bool(const Screen &)> &condition, const char *what,
                                       int timeoutMs = kStepMs)
    {
        Screen last;
        if (m_program->waitUntil(condition, timeoutMs, &last))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << " did not happen\n" << context(last);
    }

    ::testing::AssertionResult waitForFile(const std::function<bool()> &condition, const char *what,
                                           int timeoutMs = kLongMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs)
                return ::testing::AssertionFailure() << what << " did not happen\n" << context(m_program->screen());
            QThread::msleep(250);
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult openPage(const char *button)
    {
        if (auto r = clickOn(named(QString::fromLatin1(button)), button); !r)
            return r;
        return waitFor(
            [&](const Screen &s) {
                const auto b = s.named(QString::fromLatin1(button));
                return b && b->checked;
            },
            button);
    }

    // Searches the catalogue from the title strip and opens the one game found's details.
    ::testing::AssertionResult searchAndOpen(const QString &keyword, const QString &game)
    {
        if (auto r = clickOn(named("tbSearch"), "the search button"); !r)
            return r;
        if (auto r = clickOn(named("edtKeyword"), "the keyword field"); !r)
            return r;
        m_x.key(QStringLiteral("ctrl+a"));
        m_x.type(keyword);
        m_x.key(QStringLiteral("Return"));
        if (auto r = waitFor(
                [&](const Screen &s) {
                    const auto names = s.findAll([](const Shown &x) { return x.name == "lblName" && x.window == "MainWindow"; });
                    return names.size() == 1 && names.first().text == game;
                },
                "the search finding only the game");
            !r)
            return r;
        if (auto r = clickOn(namedWithText("lblName", game), "the game's tile"); !r)
            return r;
        return waitFor([&](const Screen &s) { return s.find(namedWithText("lblGameName", game)).has_value(); },
                       "the game's details");
    }

    // In the open details: get the game and accept the source.
    ::testing::AssertionResult getFromDetails()
    {
        if (auto r = clickOn([](const Shown &s) { return s.name == "btnStart" && s.window == "GameInfoDialog"; },
                             "the details' get button");
            !r)
            return r;
        return clickOn([](const Shown &s) { return s.name == "btnOk" && s.modal && s.window != "GameInfoDialog"; },
                       "the source dialog's download button");
    }

    // Escape closes the open details.
    ::testing::AssertionResult closeDetails()
    {
        m_x.key(QStringLiteral("Escape"));
        return waitFor([](const Screen &s) { return !s.hasWindow("GameInfoDialog"); }, "the details closing");
    }

    // In the open details: get the game, wait until its button offers the launch, close them.
    ::testing::AssertionResult getUntilLaunchable(const char *what)
    {
        if (auto r = getFromDetails(); !r)
            return r;
        if (auto r = waitFor([](const Screen &s) { return s.find(namedWithText("btnStart", "启动")).has_value(); }, what,
                             kLongMs);
            !r)
            return r;
        return closeDetails();
    }

    // Right-click on the notification area's icon, then the menu's quit: the program ends with 0.
    void quitFromTray()
    {
        ASSERT_TRUE(clickOn([](const Shown &s) { return s.cls == "tray"; }, "the tray icon", 3));
        ASSERT_TRUE(clickOn([](const Shown &s) { return s.cls == "QAction" && s.text == "退出"; }, "the tray menu's quit"));
        EXPECT_EQ(m_program->waitForExit(kStepMs), 0) << m_program->console().toStdString();
    }

    std::string appFile(const std::string &relative) const { return m_home.appFile(relative); }

    // The folder of the demo emulator whose program has that name, found where the program put it.
    fs::path emulatorDir(const char *program) const
    {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(appFile("Emulator"), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->path().filename() == program)
                return it->path().parent_path();
        return {};
    }

    // Launches the game from its library tile; true once the demo emulator ran it under Wine
    // and exited (its record names the game's file).
    ::testing::AssertionResult launchFromLibrary(const QString &game, const char *program, const char *file)
    {
        if (auto r = openPage("btnMyGame"); !r)
            return r;
        std::optional<QRect> tile;
        if (auto r = waitFor(
                [&](const Screen &s) {
                    return (tile = holder(s, QStringLiteral("MyGameItem"), QStringLiteral("lblName"), game)).has_value();
                },
                "the library tile");
            !r)
            return r;
        if (auto r = clickOn(inside(*tile, namedWithText("btnDownload", "启动")), "the library tile's launch button"); !r)
            return r;
        if (auto r = waitForFile([&] { return !emulatorDir(program).empty(); }, "the emulator package installed"); !r)
            return r;
        const fs::path emulator = emulatorDir(program);
        if (auto r = waitForFile(
                [&] { return tenrik::test::readBytes(emulator / "record.txt").find("exit\t0") != std::string::npos; },
                "the demo emulator starting under Wine and exiting");
            !r)
            return r;
        const std::string record = tenrik::test::readBytes(emulator / "record.txt");
        // The game's image given as the argument, from the game's folder under the download folder.
        if (record.find("arg\t") == std::string::npos || record.find(file) == std::string::npos)
            return ::testing::AssertionFailure() << "the emulator ran without the game's file " << file << ":\n" << record;
        return ::testing::AssertionSuccess();
    }

    // Gets a game of another platform, launches it and waits for its key configuration to come back.
    void getAndPlay(const PlatformGame &game)
    {
        ASSERT_TRUE(searchAndOpen(QString::fromLatin1(game.keyword), game.name)) << game.platform;
        ASSERT_TRUE(getUntilLaunchable("the game with its emulator installed")) << game.platform;
        ASSERT_TRUE(launchFromLibrary(game.name, game.program, game.file)) << game.platform;
        ASSERT_TRUE(waitForFile(
            [&] {
                return tenrik::test::readBytes(emulatorDir(game.program) / "UserKeyBoardCfg" / game.keys)
                           .find("saved by the demo emulator")
                       != std::string::npos;
            },
            "the key configuration copied back after the game"))
            << game.platform;
    }

    XSession m_x;
    int m_demoPort = 0;
    tenrik::test::TempDir m_packages;
    ProgramHome m_home;
    std::unique_ptr<Program> m_program;
    QElapsedTimer m_clock;
    std::string m_step;
};

bool catalogueShown(const Screen &s)
{
    return s.find([](const Shown &x) { return x.name == "lblName" && x.window == "MainWindow" && !x.text.isEmpty(); })
        .has_value();
}

std::optional<Shown> rowPart(const Screen &s, const QString &game, const QString &part)
{
    const auto row = holder(s, QStringLiteral("DownloadWidget"), QStringLiteral("lblName"), game);
    if (!row)
        return std::nullopt;
    return s.find(inside(*row, named(part)));
}

} // namespace

TEST_F(EndToEndTest, AUserBrowsesGetsPlaysAndComesBack)
{
    step("start the program with a fresh home; the featured page fills");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFor(catalogueShown, "the featured page's games", kStartMs));

    step("browse the catalogue");
    ASSERT_TRUE(openPage("btnClassify"));
    ASSERT_TRUE(waitFor(
        [](const Screen &s) {
            return s.find(namedWithText("lblName", kPlayed)) && s.find(namedWithText("lblName", QStringLiteral("星际漫游")));
        },
        "the browse page's games"));

    step("search for a game and open its details");
    ASSERT_TRUE(searchAndOpen(QStringLiteral("Ninja"), kPlayed));

    step("get it, accepting the source");
    ASSERT_TRUE(getUntilLaunchable("the details' button turning into launch"));

    step("the download row reached the end");
    ASSERT_TRUE(openPage("btnDownloadMgr"));
    ASSERT_TRUE(waitFor(
        [](const Screen &s) {
            const auto speed = rowPart(s, kPlayed, "lblSpeed");
            const auto bar = rowPart(s, kPlayed, "pb");
            return speed && speed->text == "下载成功" && bar && bar->value == 100;
        },
        "the finished download row"));

    step("find it in the library and launch it");
    ASSERT_TRUE(launchFromLibrary(kPlayed, "mGBA.exe", "1002202.zip"));
    ASSERT_TRUE(waitForFile(
        [&] {
            return tenrik::test::readBytes(emulatorDir("mGBA.exe") / "UserKeyBoardCfg/config.ini")
                       .find("saved by the demo emulator")
                   != std::string::npos;
        },
        "the key configuration copied back after the game"));

    step("delete it from the library");
    std::optional<QRect> tile;
    ASSERT_TRUE(waitFor(
        [&](const Screen &s) { return (tile = holder(s, QStringLiteral("MyGameItem"), QStringLiteral("lblName"), kPlayed)).has_value(); },
        "the library tile"));
    m_x.move(tile->center());
    ASSERT_TRUE(clickOn(inside(*tile, named("btnRemove")), "the tile's delete button"));
    ASSERT_TRUE(clickOn([](const Shown &s) { return s.cls == "QPushButton" && s.modal && (s.text == "确定" || s.text == "OK"); },
                        "the confirmation's OK"));
    ASSERT_TRUE(waitFor([](const Screen &s) { return !s.find(namedWithText("lblName", kPlayed)); },
                        "the tile leaving the library"));
    ASSERT_TRUE(waitForFile([&] { return !fs::exists(m_home.dir().path() / "home/Games/GBA/1002202"); },
                            "the game's folder deleted", kStepMs));

    step("get a game whose emulator needs a runtime module: the module installs, the game launches");
    ASSERT_TRUE(searchAndOpen(QStringLiteral("Star"), kNeedsModule));
    ASSERT_TRUE(getUntilLaunchable("the game with its emulator and module installed"));
    ASSERT_TRUE(launchFromLibrary(kNeedsModule, "fceux.exe", "1002001.zip"));

    step("get and launch a game of SFC");
    ASSERT_NO_FATAL_FAILURE(getAndPlay(kFirstDay));
    {
        const std::string log = m_home.log();
        const std::string installed = "install module DirectX 9 success";
        const size_t first = log.find(installed);
        EXPECT_TRUE(first != std::string::npos && log.find(installed, first + 1) == std::string::npos)
            << "the module is installed once, for the first emulator that needs it";
    }

    step("change the theme: the program starts again, and the service still answers it");
    ASSERT_TRUE(clickOn(named("tbAvatar"), "the avatar"));
    ASSERT_TRUE(clickOn(named("btnSetting"), "the user panel's settings"));
    ASSERT_TRUE(clickOn(named("rbThemeDark"), "the dark theme"));
    ASSERT_TRUE(m_program->restartsAfter(
        [&] {
            return static_cast<bool>(clickOn(
                [](const Shown &s) {
                    return s.cls == "QPushButton" && s.modal && s.window != "SettingDialog" && (s.text == "确定" || s.text == "OK");
                },
                "the restart question's OK"));
        },
        kStartMs))
        << context(m_program->screen());
    ASSERT_TRUE(waitFor(catalogueShown, "the featured page after the restart", kStartMs));
    EXPECT_TRUE(m_home.log().find("tk_dark.rcc") != std::string::npos) << "the restarted program took the dark theme";

    step("get a second game after the restart, which stays in the library");
    ASSERT_TRUE(searchAndOpen(QStringLiteral("Pocket"), kKept));
    ASSERT_TRUE(getUntilLaunchable("the second game finished"));

    step("get a large game, pause and resume its download");
    ASSERT_TRUE(searchAndOpen(QStringLiteral("Deep"), kPaused));
    ASSERT_TRUE(getFromDetails());
    ASSERT_TRUE(closeDetails());
    ASSERT_TRUE(openPage("btnDownloadMgr"));
    ASSERT_TRUE(waitFor(
        [](const Screen &s) {
            const auto bar = rowPart(s, kPaused, "pb");
            return bar && bar->value > 0 && bar->value < 100;
        },
        "the large game downloading"));
    const auto rowButton = [](const QString &caption) -> Finder {
        return [caption](const Screen &s) -> std::optional<Shown> {
            const auto button = rowPart(s, kPaused, QStringLiteral("btnPause"));
            return button && button->text == caption ? button : std::nullopt;
        };
    };
    ASSERT_TRUE(clickOn(rowButton(QStringLiteral("暂停")), "the row's pause"));
    int pausedAt = -1;
    ASSERT_TRUE(waitFor(
        [&](const Screen &s) {
            const auto speed = rowPart(s, kPaused, "lblSpeed");
            const auto bar = rowPart(s, kPaused, "pb");
            pausedAt = bar ? bar->value : -1;
            return speed && speed->text == "已暂停";
        },
        "the download paused"));
    ASSERT_LT(pausedAt, 100);
    ASSERT_TRUE(clickOn(rowButton(QStringLiteral("恢复")), "the row's resume"));
    ASSERT_TRUE(waitFor(
        [&](const Screen &s) {
            const auto bar = rowPart(s, kPaused, "pb");
            return bar && bar->value > pausedAt;
        },
        "the download going on after the resume", kLongMs));
    ASSERT_TRUE(clickOn(rowButton(QStringLiteral("暂停")), "the row's pause"));
    ASSERT_TRUE(waitFor(
        [](const Screen &s) {
            const auto speed = rowPart(s, kPaused, "lblSpeed");
            return speed && speed->text == "已暂停";
        },
        "the download paused again"));

    step("quit from the tray menu");
    ASSERT_NO_FATAL_FAILURE(quitFromTray());

    step("start again: the library and the unfinished download are back");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitFor(catalogueShown, "the featured page after the restart", kStartMs));
    ASSERT_TRUE(openPage("btnMyGame"));
    ASSERT_TRUE(waitFor(
        [](const Screen &s) {
            return holder(s, QStringLiteral("MyGameItem"), QStringLiteral("lblName"), kFirstDay.name)
                   && holder(s, QStringLiteral("MyGameItem"), QStringLiteral("lblName"), kKept)
                   && holder(s, QStringLiteral("MyGameItem"), QStringLiteral("lblName"), kNeedsModule)
                   && !holder(s, QStringLiteral("MyGameItem"), QStringLiteral("lblName"), kPlayed);
        },
        "the library with the kept games only"));
    ASSERT_TRUE(openPage("btnDownloadMgr"));
    ASSERT_TRUE(waitFor(
        [](const Screen &s) {
            // Paused, with the part received before the quit ("3.37 MB/6.00 MB").
            const auto speed = rowPart(s, kPaused, "lblSpeed");
            const auto size = rowPart(s, kPaused, "lblSize");
            return speed && speed->text == "已暂停" && size && size->text.endsWith(QStringLiteral("/6.00 MB"))
                   && !size->text.startsWith(QLatin1Char('0')) && !size->text.startsWith(QStringLiteral("6.00"));
        },
        "the unfinished download restored, paused"));

    step("the second day: get and launch a game not got before, with its emulator");
    ASSERT_NO_FATAL_FAILURE(getAndPlay(kSecondDay));

    step("quit from the tray menu again");
    ASSERT_NO_FATAL_FAILURE(quitFromTray());
    step("done");
}
