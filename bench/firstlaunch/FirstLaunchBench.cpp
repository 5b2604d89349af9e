// The first launch of a game on a fresh home, 30 s after the program started, against the
// warm launch that follows it in the same run (no wineserver running and the program idle
// before either): once with the Wine prefix prepared in the background as the program does,
// once without (the seam TENRIK_PREPARE_WINE=0: the prefix is made when the launch needs it). A
// launch is timed from the click on the details' launch button to the demo emulator's window.
// The program runs under an X server of its own, started by the run command's script with the
// demo service, with its own prefix in the home.
//   tenrik_bench_firstlaunch [runs]   (default 1 run of each kind; each makes a prefix)
#include "Program.h"
#include "Shown.h"
#include "XSession.h"
#include "shell/startup/ProgramRun.h"
#include "support/WinePrograms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

using namespace tenrik::e2e;
namespace fs = std::filesystem;

namespace {

constexpr int kSinceStartMs = 30000;
constexpr int kIdleMs = 15000;
constexpr int kStepMs = 60000;
const QString kGame = QStringLiteral("像素忍者"); // Pixel Ninja, GBA: no runtime module

struct Launches
{
    double first = -1;
    double warm = -1;
};

bool clickWhen(Program &program, const XSession &x, const std::function<bool(const Shown &)> &match)
{
    std::optional<Shown> target;
    if (!program.waitUntil(
            [&](const Screen &s) {
                target = s.find([&](const Shown &w) { return match(w) && w.enabled && !w.rect.isEmpty(); });
                return target.has_value();
            },
            kStepMs))
        return false;
    return x.click(target->centre());
}

int countLines(const fs::path &file, const std::string &start)
{
    const std::string text = tenrik::test::readBytes(file);
    int n = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        n += text.compare(at, start.size(), start) == 0 ? 1 : 0;
        at = end + 1;
    }
    return n;
}

fs::path emulatorDir(const ProgramHome &home)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home.appFile("Emulator"), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == "mGBA.exe")
            return it->path().parent_path();
    return {};
}

bool isLaunchButton(const Shown &s)
{
    return s.name == "btnStart" && s.window == "GameInfoDialog" && s.text == "启动";
}

// Clicks the details' launch button; milliseconds until the emulator's window is up.
double launch(Program &program, const XSession &x, const fs::path &record, int windowsBefore)
{
    std::optional<Shown> button;
    if (!program.waitUntil([&](const Screen &s) { return (button = s.find(isLaunchButton)) && button->enabled; }, kStepMs))
        return -1;
    QElapsedTimer timer;
    timer.start();
    if (!x.click(button->centre()))
        return -1;
    // Polled finely: this is the figure.
    while (countLines(record, "window\t") <= windowsBefore) {
        if (timer.elapsed() > 240000)
            return -1;
        QThread::msleep(5);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

std::optional<Launches> run(bool prepareInBackground)
{
    XSession x;
    if (!x.start()) {
        std::fprintf(stderr, "the X server did not start: %s\n", qPrintable(x.why()));
        return std::nullopt;
    }
    ProgramHome home;
    // Through the run command's script, which brings the demo service.
    Program program(home, x, QStringList{}, Program::freeDemoPort());
    if (prepareInBackground)
        program.prepareWine();
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (!program.start())
        return std::nullopt;
    const auto fail = [&](const char *what) {
        std::fprintf(stderr, "%s\n%s\n", what, home.log().c_str());
        return std::nullopt;
    };

    // Search the game, open its details, get it with its emulator.
    if (!clickWhen(program, x, [](const Shown &s) { return s.name == "tbSearch"; })
        || !clickWhen(program, x, [](const Shown &s) { return s.name == "edtKeyword"; }))
        return fail("no search");
    x.key(QStringLiteral("ctrl+a"));
    x.type(QStringLiteral("Ninja"));
    x.key(QStringLiteral("Return"));
    // The results replace the browse page's tiles: wait for the one game alone.
    if (!program.waitUntil(
            [](const Screen &s) {
                const auto names = s.findAll([](const Shown &w) { return w.name == "lblName" && w.window == "MainWindow"; });
                return names.size() == 1 && names.first().text == kGame;
            },
            kStepMs))
        return fail("the search did not find the game alone");
    if (!clickWhen(program, x, [](const Shown &s) { return s.name == "lblName" && s.window == "MainWindow" && s.text == kGame; })
        || !clickWhen(program, x, [](const Shown &s) { return s.name == "btnStart" && s.window == "GameInfoDialog"; })
        || !clickWhen(program, x, [](const Shown &s) { return s.name == "btnOk" && s.modal && s.window != "GameInfoDialog"; }))
        return fail("the game could not be gotten");
    if (!program.waitUntil([](const Screen &s) { return s.find(isLaunchButton).has_value(); }, 240000))
        return fail("the game did not finish downloading");
    const fs::path record = emulatorDir(home) / "record.txt";
    const std::string prefix = home.appFile("wine");

    // The first launch once the program has run for 30 s.
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, kSinceStartMs - sinceStart.elapsed())));
    if (!tenrik::test::programsInPrefix(prefix).empty())
        std::fprintf(stderr, "note: wine still busy in the prefix at the first launch\n");
    Launches result;
    result.first = launch(program, x, record, 0);
    if (result.first < 0)
        return fail("the first launch did not show the emulator");
    // The game ends by itself; the warm launch starts as the first did: no wineserver, and the
    // program idle for a while.
    if (!waitFor([&] { return countLines(record, "exit\t") >= 1 && tenrik::test::programsInPrefix(prefix).empty(); },
                 120000))
        return fail("the first game did not end");
    QThread::msleep(kIdleMs);
    result.warm = launch(program, x, record, 1);
    if (result.warm < 0)
        return fail("the warm launch did not show the emulator");
    waitFor([&] { return countLines(record, "exit\t") >= 2; }, 120000);
    return result;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    for (const bool background : {true, false}) {
        std::vector<double> first, warm;
        for (int i = 0; i < runs; ++i) {
            const auto r = run(background);
            if (!r)
                return 1;
            first.push_back(r->first);
            warm.push_back(r->warm);
        }
        const double f = median(first), w = median(warm);
        std::printf("%s: first launch after a 30 s start %.0f ms, warm launch %.0f ms: %.2fx the warm launch%s\n",
                    background ? "prefix prepared in the background" : "prefix made at the launch     ", f, w, f / w,
                    background ? " (goal at most 1.0x)" : "");
        std::fflush(stdout);
    }
    return 0;
}
