// tenrik_tour: the screenshot tour. Starts the built program against the demo catalogue service
// on an X server of its own, once in each theme and language, walks it with real input through
// every page and dialog and writes a PNG of each into a folder:
//   tenrik_tour [--out DIR] [name-filter...]
// DIR/<stop>-<theme>-<language>.png (DIR defaults to <build>/tour). Captions wider than their
// room and stops that cannot be reached are listed, and make the exit code 1.
#include "support/DemoService.h"
#include "Program.h"
#include "Shown.h"
#include "XSession.h"
#include "shell/startup/ProgramRun.h"
#include "support/ShotVariants.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tenrik::e2e;

namespace {

constexpr int kWaitMs = 30000;
// The newer version the demo service offers under --offer-update (its update-newer.json).
constexpr const char *kOfferedVersion = "1.0.7";


// Windows that are not a stop's own: the main window and the notification area.
bool isBackground(const QString &window)
{
    return window == "MainWindow" || window == "tray" || window == "QSystemTrayIconSys" || window == "QtToast";
}

bool hasForeground(const Screen &s)
{
    return s.find([](const Shown &x) { return !isBackground(x.window) && x.cls != "QtToast"; }).has_value();
}

class Tour
{
public:
    Tour(XSession &x, Program &program) : m_x(x), m_program(program) {}

    QStringList problems;

    bool click(const std::function<bool(const Shown &)> &match, const QString &what, int button = 1)
    {
        std::optional<Shown> target;
        m_program.waitUntil(
            [&](const Screen &s) {
                target = s.find([&](const Shown &x) { return match(x) && x.enabled && !x.rect.isEmpty(); });
                return target.has_value();
            },
            kWaitMs);
        if (!target) {
            problems << what + " is not shown";
            return false;
        }
        return m_x.click(target->centre(), button);
    }
    bool clickNamed(const QString &name) { return click([&](const Shown &s) { return s.name == name; }, name); }
    // The last of the matches shown (the first is what the stops picture).
    bool clickLast(const std::function<bool(const Shown &)> &match, const QString &what)
    {
        QList<Shown> found;
        m_program.waitUntil(
            [&](const Screen &s) {
                found = s.findAll([&](const Shown &x) { return match(x) && x.enabled && !x.rect.isEmpty(); });
                return !found.isEmpty();
            },
            kWaitMs);
        if (found.isEmpty()) {
            problems << what + " is not shown";
            return false;
        }
        return m_x.click(found.last().centre());
    }
    bool waitFor(const std::function<bool(const Screen &)> &condition, const QString &what, int timeoutMs = kWaitMs)
    {
        if (m_program.waitUntil(condition, timeoutMs))
            return true;
        problems << what + " did not happen";
        return false;
    }
    bool key(const QString &keys) { return m_x.key(keys); }
    bool type(const QString &text) { return m_x.type(text); }
    // A click on the empty part of the main window's title strip.
    bool activateMainWindow()
    {
        std::optional<Shown> strip;
        m_program.waitUntil(
            [&](const Screen &s) {
                strip = s.named(QStringLiteral("wigTitleBar"), QStringLiteral("MainWindow"));
                return strip.has_value();
            },
            kWaitMs);
        if (!strip) {
            problems << QStringLiteral("the main window's title strip is not shown");
            return false;
        }
        return m_x.click(strip->rect.center());
    }

    // Takes the picture once `ready` holds and the screen has stopped changing, and notes the
    // captions that are cut off in the window shown.
    void shoot(const QString &file, const std::function<bool(const Screen &)> &ready)
    {
        Screen now;
        // Not ready: noted, and the picture shows why.
        if (!m_program.waitUntil(ready, kWaitMs, &now))
            problems << QFileInfo(file).fileName() + ": never got ready";
        // A toast of an earlier step (the start's update check, a finished download) would
        // cover the picture: it leaves by itself within seconds.
        if (!m_program.waitUntil([](const Screen &s) { return !s.find([](const Shown &x) { return x.cls == "QtToast"; }); },
                                 kWaitMs))
            problems << QFileInfo(file).fileName() + ": a toast stays";
        // Pictures arrive over the network after the widgets: a moment for them to land.
        QThread::msleep(1500);
        now = m_program.screen();
        if (!m_program.shot(file))
            problems << QFileInfo(file).fileName() + ": no picture";
        for (const Shown &s : now.findAll([](const Shown &x) { return x.clipped; }))
            problems << QFileInfo(file).fileName() + ": cut off: " + s.describe();
    }

    // Closes what is in front of the main window: Escape, else a click on the main window's
    // title strip (a panel hides when the main window becomes active again).
    void closeForeground()
    {
        const auto closed = [](const Screen &s) { return !hasForeground(s); };
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_program.waitUntil(closed, 2000))
                return;
            m_x.key(QStringLiteral("Escape"));
        }
        if (m_program.waitUntil(closed, 2000))
            return;
        // Without a window manager nothing activated the panel: a click on its margin does, then
        // one on the title strip takes the focus away from it.
        const Screen now = m_program.screen();
        if (const auto panel = now.find([](const Shown &x) { return !isBackground(x.window) && x.window == x.name; }))
            m_x.click(panel->rect.topLeft() + QPoint(4, 4));
        if (const auto strip = now.named(QStringLiteral("wigTitleBar"), QStringLiteral("MainWindow")))
            m_x.click(strip->rect.topLeft() + QPoint(20, strip->rect.height() / 2));
        if (!m_program.waitUntil(closed, kWaitMs))
            problems << QStringLiteral("a window stays in front of the main window");
    }

private:
    XSession &m_x;
    Program &m_program;
};

struct Stop
{
    const char *name;
    std::function<void(Tour &)> open;
    std::function<bool(const Screen &)> ready;
    bool isPage; // a page of the main window: nothing to close
};

std::function<bool(const Screen &)> pageShown(const char *button)
{
    return [button](const Screen &s) {
        const auto b = s.named(QString::fromLatin1(button), QStringLiteral("MainWindow"));
        const auto overlay = s.named(QStringLiteral("wigLoading"), QStringLiteral("MainWindow"));
        return b && b->checked && !overlay;
    };
}

std::function<void(Tour &)> viaUserPanel(const char *button)
{
    return [button](Tour &t) {
        t.clickNamed(QStringLiteral("tbAvatar"));
        t.clickNamed(QString::fromLatin1(button));
    };
}

// The details of a game of the browse page.
void openDetails(Tour &t)
{
    t.clickNamed(QStringLiteral("btnClassify"));
    t.click([](const Shown &x) { return x.name == "lblName" && x.window == "MainWindow" && !x.text.isEmpty(); },
            QStringLiteral("a game tile"));
}

std::function<bool(const Screen &)> inWindow(const char *window)
{
    return [window](const Screen &s) { return s.hasWindow(QString::fromLatin1(window)); };
}

// A page of the settings dialog, opened from the user panel.
std::function<void(Tour &)> settingsPage(const char *button)
{
    return [button](Tour &t) {
        viaUserPanel("btnSetting")(t);
        t.clickNamed(QString::fromLatin1(button));
    };
}

// Rows of a list outside the main window (the settings' emulator and module lists).
std::function<bool(const Screen &)> rowsShown(const char *list)
{
    return [list](const Screen &s) {
        return s.named(QString::fromLatin1(list)).has_value()
               && s.find([](const Shown &x) { return x.name == "lblName" && x.window != "MainWindow"; }).has_value();
    };
}

bool isLaunchCaption(const QString &text)
{
    return text == QStringLiteral("启动") || text == QStringLiteral("Launch");
}

// Gets the last game of the browse page (the stops picture the first one's details), so that the
// library and the download list have something to show: details, get, the source accepted, until
// the game can be launched.
void fillLibrary(Tour &t)
{
    t.clickNamed(QStringLiteral("btnClassify"));
    t.clickLast([](const Shown &x) { return x.name == "lblName" && x.window == "MainWindow" && !x.text.isEmpty(); },
                QStringLiteral("the last game tile"));
    t.waitFor(inWindow("GameInfoDialog"), QStringLiteral("the last game's details"));
    t.click([](const Shown &x) { return x.name == "btnStart" && x.window == "GameInfoDialog"; },
            QStringLiteral("the details' get button"));
    t.click([](const Shown &x) { return x.name == "btnOk" && x.modal && x.window != "GameInfoDialog"; },
            QStringLiteral("the source dialog's download button"));
    t.waitFor(
        [](const Screen &s) {
            return s.find([](const Shown &x) {
                        return x.name == "btnStart" && x.window == "GameInfoDialog" && isLaunchCaption(x.text);
                    })
                .has_value();
        },
        QStringLiteral("the game got"), 180000);
    t.closeForeground();
}

const std::vector<Stop> &stops()
{
    static const std::vector<Stop> list = {
        {"page-featured", [](Tour &t) { t.clickNamed("btnChoiceness"); }, pageShown("btnChoiceness"), true},
        {"page-classify", [](Tour &t) { t.clickNamed("btnClassify"); }, pageShown("btnClassify"), true},
        {"page-mygame", [](Tour &t) { t.clickNamed("btnMyGame"); }, pageShown("btnMyGame"), true},
        {"page-downloads", [](Tour &t) { t.clickNamed("btnDownloadMgr"); }, pageShown("btnDownloadMgr"), true},
        // A question in a message box: the download list's clear (closed with Escape: cancelled).
        {"message-box",
         [](Tour &t) {
             t.clickNamed("btnDownloadMgr");
             t.clickNamed("btnClear");
         },
         inWindow("MessageBox"), false},
        {"user-panel", [](Tour &t) { t.clickNamed("tbAvatar"); }, hasForeground, false},
        {"settings-dialog", viaUserPanel("btnSetting"), hasForeground, false},
        {"settings-license", settingsPage("btnLicense"), [](const Screen &s) { return s.named("edtLicense").has_value(); },
         false},
        {"settings-emulators", settingsPage("btnEmu"), rowsShown("lstEmu"), false},
        {"settings-modules", settingsPage("btnModule"), rowsShown("lstModule"), false},
        // The demo service offers a newer version (started with --offer-update); the start's
        // own check skips it (the settings name it skipped), the settings' check shows it.
        {"update-dialog", settingsPage("btnUpdate"), inWindow("UpdateDialog"), false},
        {"feedback-dialog", viaUserPanel("btnFeedback"), hasForeground, false},
        {"about-dialog", viaUserPanel("btnAbout"), hasForeground, false},
        {"about-qt-dialog", viaUserPanel("btnAboutQT"), hasForeground, false},
        {"contact-dialog", viaUserPanel("btnContactUs"), hasForeground, false},
        {"qr-dialog", viaUserPanel("btnBuyHandShank"), hasForeground, false},
        {"game-details-dialog", openDetails, inWindow("GameInfoDialog"), false},
        {"source-dialog",
         [](Tour &t) {
             openDetails(t);
             t.click([](const Shown &x) { return x.name == "btnStart" && x.window == "GameInfoDialog"; },
                     QStringLiteral("the details' get button"));
         },
         [](const Screen &s) { return s.find([](const Shown &x) { return x.name == "btnOk" && x.window != "GameInfoDialog"; }).has_value(); },
         false},
        {"game-id-input-dialog",
         [](Tour &t) {
             // A window shortcut needs the main window active, and without a window manager
             // only a click makes it so.
             t.activateMainWindow();
             t.key(QStringLiteral("ctrl+alt+shift+f"));
         },
         hasForeground, false},
        {"gamepad-test-dialog", [](Tour &t) { t.clickNamed("tbGamepadTest"); }, hasForeground, false},
        // The popups: the keyword field's history (a search, then Backspace in the emptied
        // field), a combo box's list and a line edit's menu.
        {"keyword-popup",
         [](Tour &t) {
             t.clickNamed(QStringLiteral("btnClassify"));
             t.clickNamed(QStringLiteral("edtKeyword"));
             t.type(QStringLiteral("Star"));
             t.key(QStringLiteral("Return"));
             t.waitFor(pageShown("btnClassify"), QStringLiteral("the search"));
             t.clickNamed(QStringLiteral("edtKeyword"));
             t.key(QStringLiteral("ctrl+a"));
             t.key(QStringLiteral("BackSpace"));
             t.key(QStringLiteral("BackSpace"));
         },
         [](const Screen &s) { return s.find([](const Shown &x) { return x.cls == "item" && x.window == "QListView"; }).has_value(); },
         false},
        {"combo-list",
         [](Tour &t) {
             t.clickNamed(QStringLiteral("btnClassify"));
             t.clickNamed(QStringLiteral("cbLanguage"));
         },
         [](const Screen &s) {
             return s.find([](const Shown &x) { return x.cls == "item" && x.window.startsWith("QComboBox"); }).has_value();
         },
         false},
        {"edit-menu",
         [](Tour &t) {
             t.clickNamed(QStringLiteral("btnClassify"));
             t.click([](const Shown &x) { return x.name == "edtKeyword"; }, QStringLiteral("the keyword field"), 3);
         },
         [](const Screen &s) { return s.find([](const Shown &x) { return x.cls == "QAction" && x.window != "tray"; }).has_value(); },
         false},
        {"tray-menu", [](Tour &t) { t.click([](const Shown &s) { return s.cls == "tray"; }, "the tray icon", 3); },
         [](const Screen &s) { return s.find([](const Shown &x) { return x.cls == "QAction"; }).has_value(); }, false},
    };
    return list;
}

bool wanted(const char *name, const QStringList &filters)
{
    if (filters.isEmpty())
        return true;
    for (const QString &f : filters)
        if (QString::fromLatin1(name).contains(f))
            return true;
    return false;
}

void writeSettings(const ProgramHome &home, const tenrik::test::ShotTheme &theme, const tenrik::test::ShotLanguage &language)
{
    // The version the demo service offers is skipped: no update dialog over the pages.
    const std::string text = "[Set]\r\nLang=" + std::to_string(language.setting) + "\r\nNextLang="
                             + std::to_string(language.setting) + "\r\nTheme=" + std::to_string(theme.setting)
                             + "\r\nSkipVersion=" + kOfferedVersion + "\r\n";
    tenrik::test::writeBytes(home.appFile("tenrik.cfg"), text);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString outDir = QStringLiteral(TENRIK_BINARY_DIR "/tour");
    QStringList filters;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size())
            outDir = args[++i];
        else
            filters << args[i];
    }
    QDir().mkpath(outDir);

    XSession x;
    if (!x.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(x.why()));
        return 1;
    }
    tenrik::test::DemoService service;
    if (!service.start({QStringLiteral("--offer-update")})) {
        std::fprintf(stderr, "the demo catalogue service does not start\n");
        return 1;
    }

    QStringList problems;
    int written = 0;
    for (const tenrik::test::ShotTheme &theme : tenrik::test::kShotThemes) {
        for (const tenrik::test::ShotLanguage &language : tenrik::test::kShotLanguages) {
            const QString suffix = QStringLiteral("-%1-%2.png").arg(theme.label, language.code);
            std::printf("tour in %s, %s\n", theme.label, language.code);
            std::fflush(stdout);
            ProgramHome home;
            writeSettings(home, theme, language);
            Program program(home, x, service.url());
            Tour tour(x, program);
            if (!program.start()
                || !program.waitUntil(
                    [](const Screen &s) { return s.named(QStringLiteral("btnChoiceness")).has_value(); }, 120000)) {
                problems << QStringLiteral("the program does not come up in ") + suffix;
                continue;
            }
            if (wanted("page-mygame", filters) || wanted("page-downloads", filters) || wanted("message-box", filters))
                fillLibrary(tour);
            for (const Stop &stop : stops()) {
                if (!wanted(stop.name, filters))
                    continue;
                const QString file = outDir + "/" + QString::fromLatin1(stop.name) + suffix;
                stop.open(tour);
                tour.shoot(file, stop.ready);
                if (QFileInfo::exists(file))
                    ++written;
                if (!stop.isPage)
                    tour.closeForeground();
                if (!program.running()) {
                    // Nothing further can be pictured: say how it ended, and keep its log and
                    // crash dump (the home goes with the variant) beside the pictures.
                    const QStringList console = program.console().split(QLatin1Char('\n'));
                    const QString kept = outDir + "/" + QString::fromLatin1(stop.name) + suffix.chopped(4);
                    QFile::remove(kept + ".log");
                    QFile::remove(kept + ".dmp");
                    QFile::copy(QString::fromStdString(home.appFile("logs/tenrik.log")), kept + ".log");
                    const bool dumped = QFile::copy(QString::fromStdString(home.appFile("Tenrik.dmp")), kept + ".dmp");
                    problems << QStringLiteral("the program ended after %1%2 with %3%4; its log is %5.log; its console ends:\n%6")
                                    .arg(QString::fromLatin1(stop.name), suffix)
                                    .arg(program.waitForExit(0))
                                    .arg(dumped ? QStringLiteral(", a crash dump in ") + kept + ".dmp" : QString())
                                    .arg(kept)
                                    .arg(console.mid(std::max<qsizetype>(0, console.size() - 30)).join('\n'));
                    break;
                }
            }
            problems << tour.problems;
            program.waitForExit(0);
        }
    }
    for (const QString &p : problems)
        std::fprintf(stderr, "%s\n", qPrintable(p));
    std::printf("%d pictures written to %s, %lld problems\n", written, qPrintable(outDir),
                static_cast<long long>(problems.size()));
    return problems.isEmpty() ? 0 : 1;
}
