// The library page's costs, measured in one run against a peer doing the same work the plain
// way:
// - rebuilding the grid for 1,000 and 10,000 installed games in a table of 100,000 rows: time to
//   a painted window and the process's peak memory, with tiles made as rows come into view
//   (ours) and with every tile made at once (the peer); each case runs in a process of its own,
//   started from the small measuring program, so that its peak memory is its own;
// - the folder scan and import of 10,000 ROM files in 100 game folders (50 catalogue games
//   confirmed by a local catalogue service, 50 local imports): time and the longest stall of the
//   event loop, with the work on the program's pool (ours) and on the GUI thread between event
//   processing (the peer).
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QResource>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spdlog/spdlog.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Config.h"
#include "app/Handler.h"
#include "app/TkUtil.h"
#include "benchkit/BenchApplication.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "emulator/LibraryScan.h"
#include "support/ArchiveFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/StallMeter.h"
#include "support/TestService.h"
#include "ui/base/SignalMgr.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/mygame/MyGameItem.h"
#include "ui/mygame/MyGameWidget.h"
#include "web/ServiceUrls.h"

#include <QListWidget>

extern char **environ;
namespace fs = std::filesystem;

namespace {

constexpr int kTableRows = 100000;

struct Run
{
    double seconds = 0;
    long maxRssKiB = 0;
    double cpu = 0;
    int status = -1;
};

Run measured(const std::vector<std::string> &args)
{
    const std::string report = "/tmp/tenrik-bench-pages-measure-" + std::to_string(getpid());
    std::vector<std::string> full{TENRIK_BENCH_MEASURE, report};
    full.insert(full.end(), args.begin(), args.end());
    Run run;
    run.status = tenrik::test::runProgram(full);
    std::ifstream in(report);
    in >> run.seconds >> run.maxRssKiB >> run.cpu;
    fs::remove(report);
    return run;
}

// A library of 100,000 games of which `installed` are installed.
void fillLibrary(const std::string &path, int installed)
{
    DbUtil::initStorage(StrUtil::utf8ToWide(path));
    DbUtil::init();
    std::vector<db::Game> games;
    games.reserve(kTableRows);
    for (int i = 0; i < kTableRows; ++i) {
        db::Game g;
        g.id = 1000000 + i;
        g.name = (i % 3 ? "超级游戏 " : "Game ") + std::to_string(i);
        g.size = "12.34";
        g.icon = ":/icon/tenrik.png";
        g.save_menu = "/home/player/Games/FC/" + std::to_string(g.id);
        g.filenames = {"game.nes"};
        g.emu_type = 125;
        g.type = 1;
        g.update_time = 1700000000 + i;
        // Spread over the table, as years of use would leave them.
        g.installed = i % (kTableRows / installed) == 0;
        g.lang = 1;
        games.push_back(std::move(g));
    }
    DbUtil::storage().write([&](db::orm::Session &s) { s.replaceAll(db::gameTable(), games); });
}

void initApplication(const std::string &home)
{
    tenrik::bench::initApplication(home, TENRIK_THEME_FILE);
}

// The child: rebuilds the library page once and writes the milliseconds to a painted window.
int libraryChild(const std::string &dbPath, bool eager, const std::string &out)
{
    const std::string home = fs::path(dbPath).parent_path().string() + "/child-" + std::to_string(getpid());
    initApplication(home);
    DbUtil::initStorage(StrUtil::utf8ToWide(dbPath));
    QMainWindow window;
    auto *page = new MyGameWidget;
    window.setCentralWidget(page);
    window.resize(1202, 900);
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    page->initIfNeed();
    if (eager) {
        // Every tile made at once, as a grid without lazy tiles would.
        QListWidget *list = page->list();
        for (int row = 0; row < list->count(); ++row) {
            const db::Game *game = page->gameAt(row);
            if (!game || list->itemWidget(list->item(row)))
                continue;
            auto *tile = new MyGameItem;
            tile->addTags({"FC", "网络"});
            tile->setDbGame(*game);
            list->setItemWidget(list->item(row), tile);
        }
    }
    page->ensureTiles();
    window.repaint();
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::ofstream(out) << ms << " " << page->list()->count();
    return 0;
}

void libraryBench(const std::string &self, const std::string &dir)
{
    for (int installed : {1000, 10000}) {
        const std::string db = dir + "/library-" + std::to_string(installed) + ".db";
        fillLibrary(db, installed);
        std::pair<double, Run> results[2];
        for (int eager = 0; eager < 2; ++eager) {
            const std::string out = dir + "/result";
            const Run run = measured({self, "--library-child", db, eager ? "eager" : "lazy", out});
            double ms = -1;
            int rows = 0;
            std::ifstream(out) >> ms >> rows;
            if (run.status != 0 || rows != installed)
                std::fprintf(stderr, "library child failed: status %d, rows %d\n", run.status, rows);
            results[eager] = {ms, run};
        }
        const auto &[lazyMs, lazy] = results[0];
        const auto &[eagerMs, eagerRun] = results[1];
        std::printf("library rebuild, %5d installed of %d rows: tiles in view %8.0f ms %6.0f MiB | every tile %8.0f ms "
                    "%6.0f MiB | time ratio %.3f, memory ratio %.3f\n",
                    installed, kTableRows, lazyMs, lazy.maxRssKiB / 1024.0, eagerMs, eagerRun.maxRssKiB / 1024.0,
                    lazyMs / eagerMs, double(lazy.maxRssKiB) / double(eagerRun.maxRssKiB));
        if (installed == 10000)
            std::printf("  goal at 10,000: at most 1000 ms and 200 MiB -> %s\n",
                        lazyMs <= 1000 && lazy.maxRssKiB <= 200 * 1024 ? "met" : "NOT met");
        fs::remove(db);
    }
}

// The folders of the scan: 50 catalogue games and 50 local imports of 100 ROM files each.
void makeGameFolders(const std::string &rom)
{
    for (int g = 0; g < 50; ++g) {
        const std::string catalogue = rom + "/FC/" + std::to_string(1000001 + g);
        char local[32];
        std::snprintf(local, sizeof local, "/LocalGame/FC/%07d", g + 1);
        for (const std::string &folder : {catalogue, rom + local}) {
            fs::create_directories(folder);
            for (int f = 0; f < 100; ++f)
                std::ofstream(folder + "/rom " + std::to_string(f) + ".nes") << "NES\x1a" << f;
        }
    }
}

void scanBench(const std::string &dir)
{
    initApplication(dir + "/scan");
    DbUtil::initStorage(StrUtil::utf8ToWide(dir + "/scan/tenrik.db"));
    DbUtil::init();
    const std::string rom = dir + "/scan/Games";
    makeGameFolders(rom);
    tenrik::test::TestService service;
    std::vector<nlohmann::json> games;
    for (int g = 0; g < 50; ++g)
        games.push_back(tenrik::test::fixtures::game(1000001 + g, "游戏" + std::to_string(g), "125", "fc"));
    service.setGames(games);
    CLIENT_URL = service.url();
    IMG_URL = service.url();

    QMainWindow window;
    auto *page = new MyGameWidget;
    window.setCentralWidget(page);
    window.resize(1202, 900);
    window.show();
    page->initIfNeed();
    QCoreApplication::processEvents();
    auto *scanButton = page->findChild<QPushButton *>("btnScan");

    auto reset = [&] {
        EXPECT_TRUE(DbUtil::removeAll<db::Game>().ok());
        FileUtil::clearDir(TkUtil::cacheDir);
        QCoreApplication::processEvents();
    };
    tenrik::test::StallMeter meter;
    QElapsedTimer clock;

    reset();
    meter.start();
    clock.start();
    scanButton->click(); // ours: the work on the pool, the window answering
    const double oursMs = clock.nsecsElapsed() / 1e6;
    const qint64 oursStall = meter.stop();
    std::vector<db::Game> rows;
    DbUtil::getAll(rows).found();
    const size_t oursRows = rows.size();

    reset();
    meter.start();
    clock.start();
    // The peer: the same scan on the GUI thread, events processed before each game folder.
    const Config::Snapshot settings = Config::snapshot();
    LibraryScan::scan(settings.RomPath, settings.Lang, [](size_t, size_t) { QCoreApplication::processEvents(); });
    QMetaObject::invokeMethod(page, "filter");
    QCoreApplication::processEvents();
    const double peerMs = clock.nsecsElapsed() / 1e6;
    const qint64 peerStall = meter.stop();
    DbUtil::getAll(rows).found();

    std::printf("scan and import of 10,000 files in 100 folders (%zu rows): on the pool %6.0f ms, longest stall %4lld ms | "
                "on the GUI thread %6.0f ms, longest stall %4lld ms | time ratio %.3f\n",
                oursRows, oursMs, static_cast<long long>(oursStall), peerMs, static_cast<long long>(peerStall),
                oursMs / peerMs);
    if (oursRows != 100 || rows.size() != 100)
        std::fprintf(stderr, "scan wrote %zu and %zu rows, expected 100\n", oursRows, rows.size());
    std::printf("  goal: at most 2000 ms with no stall over 100 ms -> %s\n",
                oursMs <= 2000 && oursStall <= 100 ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string dir = (fs::temp_directory_path() / "tenrik-bench-pages-XXXXXX").string();
    if (argc >= 5 && std::string(argv[1]) == "--library-child") {
        qputenv("TMPDIR", QByteArray::fromStdString(fs::path(argv[2]).parent_path().string()));
        QApplication app(argc, argv);
        return libraryChild(argv[2], std::string(argv[3]) == "eager", argv[4]);
    }
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    qputenv("TMPDIR", QByteArray::fromStdString(dir));
    std::string self = fs::read_symlink("/proc/self/exe").string();
    // "--scan" measures the scan alone.
    if (argc < 2 || std::string(argv[1]) != "--scan") {
        spdlog::set_level(spdlog::level::warn);
        libraryBench(self, dir);
    }
    {
        QApplication app(argc, argv);
        scanBench(dir);
    }
    fs::remove_all(dir);
    return 0;
}
