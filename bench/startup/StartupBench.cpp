// Cold start of the program to its first painted main window on a virtual X display, with
// 10,000 and with 100,000 installed games in the library, against a bare Qt window program
// started the same way. They alternate, and each ratio is taken pair by pair (ours over the
// bare window of the same round, 100,000 games over 10,000 of the same round), so a machine busy
// with other work skews both sides alike.
// Prints the medians of the times and of the pair ratios. Usage: tenrik_bench_startup [rounds]
#include "StartedProgram.h"

#include "support/XvfbDisplay.h"

#include "db/DbUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 11;

// Milliseconds from the start of the process to its "painted" line; -1 when it never came.
double timeToPaint(const QString &program, const QProcessEnvironment &env)
{
    StartedProgram p(program, {}, env);
    const double ms = p.waitForPaint();
    p.quit();
    return ms;
}

struct Size
{
    int games = 0;
    std::vector<double> ours, bare, ratios;
    // The library file check that each start runs (DbUtil::checkFile), in this process.
    std::vector<double> fileCheck;
    // The download folder's question to the library for a folder it holds no game in (every row
    // read), in this process: asked only when the folder is not there or empty.
    std::vector<double> folderQuestion;
};

double timeFolderQuestion(const std::string &folder)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::string> found;
    const bool any = DbUtil::getInstalledGameFoldersIn(folder, 4, found).found();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return any ? -1 : ms;
}

double timeFileCheck()
{
    QElapsedTimer timer;
    timer.start();
    const DbUtil::FileState state = DbUtil::checkFile();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return state == DbUtil::FileState::Usable ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
    tenrik::test::XvfbDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    // Both homes are made first; then each round starts ours with each library and the bare
    // window once per library, in an order that changes round by round, so a change of the
    // machine's load meets both sizes alike and their ratio is taken pair by pair too.
    constexpr int kSizes[] = {10000, 100000};
    std::vector<std::unique_ptr<ProgramHome>> homes;
    std::vector<QProcessEnvironment> envs;
    std::vector<Size> sizes;
    for (int games : kSizes) {
        homes.push_back(std::make_unique<ProgramHome>());
        const ProgramHome &home = *homes.back();
        QProcessEnvironment env = home.environment();
        env.insert("DISPLAY", display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The first start makes the folders, settings and library; then the library is filled.
        if (timeToPaint(QStringLiteral(TENRIK_PROGRAM), env) < 0) {
            std::fprintf(stderr, "the program did not paint\n%s\n", home.log().c_str());
            return 1;
        }
        fillLibrary(home, games);
        envs.push_back(env);
        Size size;
        size.games = games;
        sizes.push_back(std::move(size));
    }
    std::vector<double> sizeRatios;
    for (int i = 0; i < rounds; ++i) {
        for (size_t k = 0; k < sizes.size(); ++k) {
            // The library of the home is the one this process has open for its own questions.
            DbUtil::initStorage(std::filesystem::path(homes[k]->appFile("tenrik.db")).wstring());
            Size &size = sizes[k];
            size.fileCheck.push_back(timeFileCheck());
            if (size.fileCheck.back() < 0) {
                std::fprintf(stderr, "the library file check failed\n");
                return 1;
            }
            size.folderQuestion.push_back(timeFolderQuestion(homes[k]->dir().file("elsewhere/Games")));
            if (size.folderQuestion.back() < 0) {
                std::fprintf(stderr, "the library holds games where it holds none\n");
                return 1;
            }
        }
        // Which size goes first, and whether ours or the bare window leads, change each round.
        const size_t firstSize = static_cast<size_t>(i % 2);
        const bool programFirst = (i / 2) % 2 == 0;
        for (size_t n = 0; n < sizes.size(); ++n) {
            const size_t k = (firstSize + n) % sizes.size();
            const auto run = [&](bool program) {
                return timeToPaint(program ? QStringLiteral(TENRIK_PROGRAM) : QStringLiteral(TENRIK_BARE_WINDOW), envs[k]);
            };
            const double first = run(programFirst);
            const double second = run(!programFirst);
            const double ours = programFirst ? first : second;
            const double bare = programFirst ? second : first;
            if (ours < 0 || bare < 0) {
                std::fprintf(stderr, "a start did not paint\n");
                return 1;
            }
            sizes[k].ours.push_back(ours);
            sizes[k].bare.push_back(bare);
            sizes[k].ratios.push_back(ours / bare);
        }
        sizeRatios.push_back(sizes[1].ours.back() / sizes[0].ours.back());
    }
    std::printf("rounds: %d per library size (medians of times and of pair ratios)\n", rounds);
    for (const Size &size : sizes) {
        std::printf("program with %d games: %.1f ms, bare Qt window %.1f ms: %.2fx (pairs %.2f..%.2f, goal at most "
                    "2.0x)\n",
                    size.games, median(size.ours), median(size.bare), median(size.ratios),
                    *std::min_element(size.ratios.begin(), size.ratios.end()),
                    *std::max_element(size.ratios.begin(), size.ratios.end()));
        std::printf("library file check (PRAGMA quick_check) with %d games: %.1f ms\n", size.games,
                    median(size.fileCheck));
        std::printf("installed games in a folder the library holds none in, %d games: %.1f ms\n", size.games,
                    median(size.folderQuestion));
    }
    std::printf("100,000 against 10,000 games: %.2fx (pairs %.2f..%.2f, goal at most 1.10x)\n", median(sizeRatios),
                *std::min_element(sizeRatios.begin(), sizeRatios.end()),
                *std::max_element(sizeRatios.begin(), sizeRatios.end()));
    return 0;
}
