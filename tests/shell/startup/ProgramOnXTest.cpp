// The whole program on a virtual X display of the test's own, against the test service, driven
// with real input events (xdotool): the featured page after the start-up task, the navigation
// and its folding across a restart, the user panel, the keyboard shortcuts, the search history
// across restarts, and a library file damaged inside left as it is.
#include "ProgramRun.h"

#include "support/DamagedFile.h"
#include "support/ServiceFixtures.h"
#include "support/TestService.h"
#include "support/XvfbDisplay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using tenrik::test::TestService;
using tenrik::test::XvfbDisplay;
namespace endpoint = tenrik::test::endpoint;

namespace {

struct Box
{
    int x = 0, y = 0, w = 0, h = 0;
    bool visible = false;
    QString window; // native id of its top-level window
};

// One run of the program on the display, talking to it through the test control seam.
class ProgramOnX
{
public:
    ProgramOnX(const ProgramHome &home, const XvfbDisplay &display, const TestService &service)
        : m_display(display.name()), m_program(environment(home, display, service))
    {
    }

    void send(const std::string &command) { m_program.send(command); }
    QString ask(const std::string &command, const QString &prefix) { return m_program.ask(command, prefix); }
    // "report" until it holds every part, or the time is up; answers the last report.
    QString waitForState(const QStringList &parts, int timeoutMs)
    {
        QString state;
        QElapsedTimer timer;
        timer.start();
        do {
            state = ask("report", QStringLiteral("state "));
            bool all = true;
            for (const QString &part : parts)
                all = all && state.split(' ').contains(part);
            if (all)
                return state;
            QThread::msleep(100);
        } while (timer.elapsed() < timeoutMs);
        return state;
    }
    Box where(const std::string &name)
    {
        const QStringList parts = ask("widget " + name, QStringLiteral("widget ")).split(' ');
        Box b;
        if (parts.size() == 8)
            b = {parts[2].toInt(), parts[3].toInt(), parts[4].toInt(), parts[5].toInt(), parts[6] == "1", parts[7]};
        return b;
    }
    // Real input through the X server.
    int xdotool(const QStringList &args)
    {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        x.setProcessEnvironment(env);
        x.start(QStringLiteral("xdotool"), args);
        x.waitForFinished(20000);
        return x.exitCode();
    }
    bool click(const std::string &name)
    {
        const Box b = where(name);
        if (!b.visible || b.w == 0)
            return false;
        return xdotool({"mousemove", "--sync", QString::number(b.x + b.w / 2), QString::number(b.y + b.h / 2),
                        "click", "1"}) == 0;
    }
    // Gives the window of the named widget the keyboard focus, as a click into it would under a
    // window manager (there is none on the test's display).
    bool focus(const std::string &widget)
    {
        const Box b = where(widget);
        if (!b.visible || b.window.isEmpty())
            return false;
        xdotool({"windowfocus", "--sync", b.window});
        QThread::msleep(200);
        return true;
    }
    bool keys(const QString &combo)
    {
        return focus("stack") && xdotool({"key", "--clearmodifiers", combo}) == 0;
    }

    QProcess &process() { return m_program.process(); }

private:
    static QProcessEnvironment environment(const ProgramHome &home, const XvfbDisplay &display, const TestService &service)
    {
        QProcessEnvironment env = home.environment();
        env.insert("DISPLAY", display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        for (const char *name : {"TENRIK_UPDATE_URL", "TENRIK_CLIENT_URL", "TENRIK_PC_URL", "TENRIK_IMG_URL"})
            env.insert(name, QString::fromStdString(service.url()));
        return env;
    }

    QString m_display;
    ControlledProgram m_program;
};

// The automatic update check finds this very version: no update dialog in between.
void answerThisVersion(TestService &service)
{
    tenrik::test::Fault same;
    same.patch = {{"version", "1.0.6"}};
    service.setFault(endpoint::version, same);
}

} // namespace

TEST(ProgramOnX, FeaturedPageAfterTheStartUpTaskAndTheWindowAnswersRealInput)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    TestService service;
    answerThisVersion(service);
    // The browse page's first search keeps its wait spinner over the whole window a while, as
    // on a loaded machine: the next click must wait for it to go, or the spinner takes it.
    tenrik::test::Fault slowList;
    slowList.delayMs = 1000;
    service.setFault(endpoint::gameList, slowList);
    // A game in the catalogue's id range, for the details shortcut.
    service.setGames({tenrik::test::fixtures::game(1001), tenrik::test::fixtures::game(1000123)});
    ProgramHome home;
    {
        ProgramOnX program(home, display, service);
        // The start-up task ran under the overlay, which then gave the featured page back.
        const QString ready = program.waitForState({"page=pageFeatured", "shown=1", "overlay=0", "wait=0"}, 90000);
        ASSERT_TRUE(ready.contains("overlay=0")) << ready.toStdString() << "\n" << home.log();
        EXPECT_EQ(service.count(endpoint::registerUser), 1u);
        EXPECT_EQ(service.count(endpoint::emulators), 1u);
        EXPECT_GE(service.count(endpoint::featured), 1u);
        EXPECT_EQ(service.count(endpoint::modules), 1u);

        // The navigation switches the four pages under real clicks.
        const std::pair<const char *, const char *> items[] = {
            {"btnClassify", "page=pageClassify"},
            {"btnMyGame", "page=pageMyGame"},
            {"btnDownloadMgr", "page=pageDownloadMgr"},
            {"btnChoiceness", "page=pageFeatured"},
        };
        for (const auto &[button, page] : items) {
            ASSERT_TRUE(program.click(button)) << button;
            const QString state = program.waitForState({page, "wait=0"}, 30000);
            EXPECT_TRUE(state.contains(page) && state.contains("wait=0")) << button << ": " << state.toStdString();
        }

        // Folding narrows the bar; the next start remembers it.
        const int unfolded = program.where("wigLeftNav").w;
        ASSERT_TRUE(program.click("tbFold"));
        QElapsedTimer t;
        t.start();
        while (program.where("wigLeftNav").w >= unfolded && t.elapsed() < 10000)
            QThread::msleep(100);
        EXPECT_LT(program.where("wigLeftNav").w, unfolded);

        // The user panel under the avatar; its entries open their dialogs (closed by the seam).
        ASSERT_TRUE(program.click("tbAvatar"));
        EXPECT_TRUE(waitFor([&] { return program.where("wigUserInfo").visible; }, 10000));
        const std::pair<const char *, const char *> entries[] = {
            {"btnSetting", "test control closes 设置"},
            {"btnFeedback", "test control closes 意见反馈"},
            {"btnContactUs", "test control closes 联系我们"},
            {"btnAbout", "test control closes 关于"},
        };
        bool first = true;
        for (const auto &[button, closed] : entries) {
            // An entry closes the panel as its dialog opens: one click on the avatar opens it
            // again, and it stays for the click on the next entry.
            if (!first) {
                ASSERT_TRUE(program.click("tbAvatar")) << button;
            }
            first = false;
            ASSERT_TRUE(waitFor([&] { return program.where(button).visible; }, 10000)) << button;
            ASSERT_TRUE(program.click(button)) << button;
            EXPECT_TRUE(waitFor([&] { return QString::fromStdString(home.log()).contains(QString::fromUtf8(closed)); },
                                15000))
                << button;
            program.waitForState({"modal=-", "wait=0"}, 10000);
        }

        // Ctrl+Alt+S opens the settings.
        const auto settingsBefore = QString::fromStdString(home.log()).count(QStringLiteral("test control closes 设置"));
        ASSERT_TRUE(program.keys("ctrl+alt+s"));
        EXPECT_TRUE(waitFor(
            [&] {
                return QString::fromStdString(home.log()).count(QStringLiteral("test control closes 设置")) > settingsBefore;
            },
            15000));
        program.waitForState({"modal=-"}, 10000);

        // Ctrl+Alt+Shift+F, typed game id, Return: that game's details.
        program.send("keep-modals");
        ASSERT_TRUE(program.keys("ctrl+alt+shift+f"));
        const QString asking = program.waitForState({"modal=InputDialog"}, 15000);
        ASSERT_TRUE(asking.contains("modal=InputDialog")) << asking.toStdString();
        ASSERT_TRUE(program.focus("edtInput"));
        program.xdotool({"type", "--delay", "20", "1000123"});
        program.xdotool({"key", "Return"});
        const QString details = program.waitForState({"modal=GameInfoDialog"}, 20000);
        EXPECT_TRUE(details.contains("modal=GameInfoDialog")) << details.toStdString() << "\n"
                                                               << home.logLines().mid(home.logLines().size() - 12).join('\n').toStdString();
        EXPECT_TRUE(waitFor([&] { return service.count(endpoint::gameInfo) >= 1; }, 10000));
        program.send("close-modals");
        program.waitForState({"modal=-"}, 10000);
    }
    EXPECT_NE(tenrik::test::readBytes(home.appFile("tenrik.cfg")).find("LeftNavFolded=1"), std::string::npos);

    ProgramOnX again(home, display, service);
    again.waitForState({"overlay=0"}, 90000);
    EXPECT_LE(again.where("wigLeftNav").w, 100) << "folded at the next start";
}

namespace {

// The search history as the settings file holds it (the program's own file: UTF-8).
std::string storedHistory(const ProgramHome &home)
{
    const std::string cfg = tenrik::test::readBytes(home.appFile("tenrik.cfg"));
    const auto key = cfg.find("SearchHistories=");
    if (key == std::string::npos)
        return {};
    const auto start = key + std::string("SearchHistories=").size();
    return cfg.substr(start, cfg.find_first_of("\r\n", start) - start);
}

// Types the keyword into the browse page's field and searches with Return; true once the
// service was asked.
bool search(ProgramOnX &program, const TestService &service, const std::string &keyword)
{
    const std::size_t before = service.count(endpoint::gameList);
    if (!program.focus("edtKeyword") || !program.click("edtKeyword"))
        return false;
    // Typing replaces the last keyword (a Backspace in the empty field would open the history).
    program.xdotool({"key", "ctrl+a"});
    program.xdotool({"type", "--delay", "5", QString::fromStdString(keyword)});
    program.xdotool({"key", "Return"});
    return waitFor([&] { return service.count(endpoint::gameList) > before; }, 20000)
           && program.waitForState({"page=pageClassify", "wait=0"}, 20000).contains("wait=0");
}

// Quits through the tray menu's "退出" and waits for the end.
bool quitFromTray(ProgramOnX &program)
{
    program.send("quit");
    return program.process().waitForFinished(30000) && program.process().exitCode() == 0;
}

} // namespace

// Searches on the browse page, a long keyword among short ones, then "退出" from the tray, twice
// started again: every keyword comes back whole, and a quit from the tray writes what the
// session added.
TEST(ProgramOnX, TheSearchHistoryKeepsEveryKeywordAcrossTrayQuitsAndRestarts)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    TestService service;
    answerThisVersion(service);
    // No suggestions: their popup would take the Return meant for the search.
    tenrik::test::Fault noNames;
    noNames.result = 0;
    service.setFault(endpoint::searchForKey, noNames);
    ProgramHome home;
    const std::string longKeyword = "long" + std::string(296, 'k');
    const auto openBrowse = [&](ProgramOnX &program) {
        const QString ready = program.waitForState({"shown=1", "overlay=0", "wait=0"}, 90000);
        ASSERT_TRUE(ready.contains("overlay=0")) << ready.toStdString() << "\n" << home.log();
        ASSERT_TRUE(program.click("btnClassify"));
        ASSERT_TRUE(program.waitForState({"page=pageClassify", "wait=0"}, 30000).contains("page=pageClassify"));
    };
    {
        ProgramOnX program(home, display, service);
        openBrowse(program);
        for (const std::string &keyword : {std::string("mario"), longKeyword, std::string("zelda")})
            ASSERT_TRUE(search(program, service, keyword)) << keyword.substr(0, 10);
        ASSERT_TRUE(quitFromTray(program));
    }
    EXPECT_EQ(storedHistory(home), "zelda|" + longKeyword + "|mario") << "the tray's quit writes the settings";

    {
        ProgramOnX program(home, display, service);
        openBrowse(program);
        ASSERT_TRUE(search(program, service, "kirby"));
        ASSERT_TRUE(quitFromTray(program));
    }
    EXPECT_EQ(storedHistory(home), "kirby|zelda|" + longKeyword + "|mario") << "read back whole after a restart";

    {
        ProgramOnX program(home, display, service);
        program.waitForState({"shown=1", "overlay=0"}, 90000);
        ASSERT_TRUE(quitFromTray(program));
    }
    EXPECT_EQ(storedHistory(home), "kirby|zelda|" + longKeyword + "|mario") << "and again after a second restart";
}

// A library file damaged inside, as a disk leaves one (its header and schema sound, a stretch of
// pages overwritten): the start says so, and nothing writes to it, neither the emulator list of
// the catalogue's reply nor a visit to My Games nor a scan, which says the file is damaged.
TEST(ProgramOnX, ALibraryFileDamagedInsideIsLeftAsItIsThroughTheStartMyGamesAndAScan)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    TestService service;
    answerThisVersion(service);
    ProgramHome home;
    const std::string library = home.appFile("tenrik.db");
    const auto logHas = [&home](const std::string &text) { return home.log().find(text) != std::string::npos; };
    {
        ProgramOnX program(home, display, service);
        const QString ready = program.waitForState({"shown=1", "overlay=0", "wait=0"}, 90000);
        ASSERT_TRUE(ready.contains("overlay=0")) << ready.toStdString() << "\n" << home.log();
        ASSERT_TRUE(waitFor([&] { return service.count(endpoint::emulators) >= 1; }, 20000));
        ASSERT_TRUE(quitFromTray(program));
    }
    ASSERT_TRUE(tenrik::test::damageInside(library, 5000, 6000)) << tenrik::test::readBytes(library).size();
    const std::string damaged = tenrik::test::readBytes(library);

    {
        ProgramOnX program(home, display, service);
        // The games' pages are sound: what can be read is shown, and the box says so.
        ASSERT_TRUE(waitFor([&] { return logHas("游戏库文件已损坏。仍能读出的内容照常显示"); }, 90000)) << home.log();
        EXPECT_FALSE(logHas("游戏库将显示为空"));
        // The catalogue's emulator list (asked again, or from the response cache) was to be stored
        // over rows that cannot be read: not even tried.
        ASSERT_TRUE(waitFor([&] { return logHas("emulator list not stored, library not read"); }, 30000)) << home.log();
        ASSERT_TRUE(program.waitForState({"shown=1", "overlay=0", "wait=0"}, 60000).contains("overlay=0"));
        ASSERT_TRUE(program.click("btnMyGame"));
        ASSERT_TRUE(program.waitForState({"page=pageMyGame", "wait=0"}, 30000).contains("page=pageMyGame"));
        ASSERT_TRUE(program.click("btnScan"));
        EXPECT_TRUE(waitFor([&] { return logHas("扫描失败：游戏库文件已损坏（" + library + "）"); }, 30000)) << home.log();
        ASSERT_TRUE(quitFromTray(program));
    }
    EXPECT_TRUE(tenrik::test::readBytes(library) == damaged) << "the damaged library file was written to";
}
