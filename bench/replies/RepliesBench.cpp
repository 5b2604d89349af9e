// Every list a reply of the service fills, measured in one run against a service gone wrong and
// against a sound one: the longest stall of the event loop (the longest time the window did not
// answer) while the page takes its reply. The replies gone wrong hold as much as the client lets
// through (hundreds of games in every list of the featured page, hundreds of banners,
// screenshots, emulators and modules, thousands of suggestions, names of 16 kB); the page shows
// what it asked for. Goal: no stall over 100 ms.
#include <QApplication>
#include <QCompleter>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThreadPool>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/TkUtil.h"
#include "benchkit/BenchApplication.h"
#include "common/FileUtil.h"
#include "db/DbUtil.h"
#include "download/ModuleUtil.h"
#include "emulator/EmulatorUtil.h"
#include "records/Game.h"
#include "shell/StartupTask.h"
#include "support/ServiceFixtures.h"
#include "support/StallMeter.h"
#include "support/TestService.h"
#include "ui/classify/ClassifyWidget.h"
#include "ui/featured/FeaturedWidget.h"
#include "ui/gameinfo/GameInfoDialog.h"
#include "ui/setting/SettingDialog.h"
#include "ui/widgets/QtCarousel.h"
#include "ui/widgets/SlicedFill.h"
#include "web/ServiceUrls.h"

namespace fs = std::filesystem;
using nlohmann::json;
using tenrik::test::Fault;
using tenrik::test::TestService;
namespace endpoint = tenrik::test::endpoint;
namespace fixtures = tenrik::test::fixtures;

namespace {

// Events until the condition holds or the time is up.
void spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    // Each pass handles pending events for at most 5 ms and then asks the condition again.
    // Reaching the deadline is not an error: the function just returns, so a case that never
    // finishes is measured up to its timeout and the run goes on.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The work runs on Qt's global pool so that this thread's event loop keeps turning, and stays
// measured, while the request waits elsewhere.
void onPool(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

// One case: `setUp` configures the service (nothing for the sound one), `run` fills the page and
// waits for it. Fresh caches each time, so every reply and picture is fetched.
qint64 longestStall(const std::function<void(TestService &)> &setUp,
                    const std::function<void(TestService &)> &run)
{
    TestService service;
    // The version endpoint gets the same fixed version in every case. It is set before setUp, so a
    // setUp may still replace it.
    Fault same;
    same.patch = {{"version", "1.0.6"}};
    service.setFault(endpoint::version, same);
    setUp(service);
    // All four service addresses point at the local test service, so every request the client
    // makes during the case reaches it.
    CLIENT_URL = PC_URL = IMG_URL = UPDATE_URL = service.url();
    FileUtil::clearDir(TkUtil::cacheDir);
    DownloadItemMgr::init();
    // The meter starts only after the service is set up and the caches are cleared, so only the
    // run and the 300 ms that follow it count.
    tenrik::test::StallMeter meter;
    meter.start();
    run(service);
    // What arrives late (pictures) counts too.
    spinUntil([] { return false; }, 300);
    return meter.stop();
}

// Returns n fixture games with ids first to first+n-1. With a nonzero nameBytes each gamename is
// replaced: games(3, 1000000, 16) gives ids 1000000 to 1000002, each with a 16-character name.
json games(int n, int first, size_t nameBytes = 0)
{
    json list = json::array();
    for (int i = 0; i < n; ++i) {
        json game = fixtures::game(first + i);
        if (nameBytes)
            game["gamename"] = std::string(nameBytes, 'n');
        list.push_back(game);
    }
    return list;
}

void featuredPage(TestService &)
{
    FeaturedWidget page;
    page.resize(1440, 900);
    page.show();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The lambda on the pool gets a plain pointer. The page stays alive because this function does
    // not return before the wait below ends.
    FeaturedWidget *target = &page;
    onPool([target, done] {
        target->initData(std::make_shared<std::string>());
        *done = true;
    });
    // The page counts as filled when the pool work has finished, the carousel holds items, and the
    // sliced fill of the new-games list has stopped.
    spinUntil([&] {
        return done->load() && !page.findChild<QtCarousel *>()->items().isEmpty() &&
               !SlicedFill::running(page.findChild<QListWidget *>("lstNew"));
    }, 20000);
}

// Each of the eight game lists gets perList games. For example, perList 90 gives 720 games with
// ids starting at 1000000.
void hostileFeatured(TestService &service, int perList, size_t nameBytes, int banners)
{
    json page = fixtures::featuredPage();
    for (const char *key : {"game_list_hot", "game_list_totalhot", "game_list_fight", "game_list_shoot",
                            "game_list_racing", "game_list_action", "game_list_recommend", "game_list_new"})
        page[key] = games(perList, 1000000, nameBytes);
    Fault f;
    f.reply = page;
    service.setFault(endpoint::featured, f);
    json data = json::array();
    // Each banner points at its own picture on the test service, /banners/0.png upward, so every
    // banner is fetched separately; game id and link stay null.
    for (int n = 0; n < banners; ++n)
        data.push_back({{"img_url", service.url() + "/banners/" + std::to_string(n) + ".png"}, {"turn_type", 3},
                        {"game_id", nullptr}, {"turn_url", nullptr}});
    Fault b;
    b.reply = json{{"code", 1}, {"msg", "success"}, {"data", data}};
    service.setFault(endpoint::adList, b);
}

void browseSearch(TestService &)
{
    ClassifyWidget page;
    page.resize(1440, 900);
    page.show();
    page.findChild<QPushButton *>("btnSearch")->click(); // waits inside for the reply
    auto *grid = page.findChild<QListWidget *>("lstClassfy");
    // Waits until the grid has rows and its sliced fill has stopped, so the measurement covers the
    // whole fill and not just the first batch.
    spinUntil([&] { return grid->count() > 0 && !SlicedFill::running(grid); }, 20000);
}

void suggestions(TestService &service)
{
    ClassifyWidget page;
    page.resize(1440, 900);
    page.show();
    // Typing into the keyword field is what should trigger the suggestion request. The wait needs
    // both the request, counted by the service, and the completer's visible popup.
    auto *edit = page.findChild<QLineEdit *>("edtKeyword");
    edit->setFocus();
    edit->setText(QStringLiteral("mario"));
    spinUntil([&] { return service.count(endpoint::searchForKey) > 0 && page.findChild<QCompleter *>()->popup()->isVisible(); },
              20000);
}

// Screenshot paths run /shots/0.png upward. The dialog is built from the record converted here,
// and the service parameter only matches the signature longestStall expects.
void details(TestService &service, int screenshots)
{
    json game = fixtures::game(1000001);
    json shots = json::array();
    for (int i = 0; i < screenshots; ++i)
        shots.push_back("/shots/" + std::to_string(i) + ".png");
    game["allscreens"] = shots;
    apifox::Game record;
    from_json(game, record);
    GameInfoDialog dialog(record);
    dialog.show();
    // The carousel is expected to end with at most 10 items: 4 screenshots give 4 and 500 give 10.
    const int expected = std::min(screenshots, 10);
    spinUntil([&] { return dialog.findChild<QtCarousel *>()->items().size() == expected; }, 20000);
    (void)service;
}

void emulatorRows(TestService &)
{
    // The emulator rows are removed first so the update stores the whole reply again. If that
    // fails, the run stops, because leftover rows would change what is measured.
    if (!DbUtil::removeAll<db::Emulator>().ok()) {
        std::fprintf(stderr, "the emulator rows could not be removed\n");
        std::exit(1);
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    onPool([done] {
        EmulatorUtil::updateEmulators(std::make_shared<std::string>());
        *done = true;
    });
    spinUntil([&] { return done->load(); }, 20000);
    QCoreApplication::processEvents(); // the rows are stored on this thread
    SettingDialog dialog;
    dialog.show();
    // The emulator view is built explicitly here, and the wait then lasts until its list has
    // finished its sliced fill.
    dialog.initEmuViewIfNeed();
    spinUntil([&] { return !SlicedFill::running(dialog.findChild<QListWidget *>("lstEmu")); }, 20000);
}

void moduleRows(TestService &)
{
    // The module list is emptied so that loadModules fills it from this case's reply.
    ModuleUtil::setModules({});
    auto done = std::make_shared<std::atomic<bool>>(false);
    onPool([done] {
        StartupTask::loadModules(std::make_shared<std::string>());
        *done = true;
    });
    spinUntil([&] { return done->load(); }, 20000);
    SettingDialog dialog;
    dialog.show();
    dialog.initModuleViewIfNeed();
    spinUntil([&] { return !SlicedFill::running(dialog.findChild<QListWidget *>("lstModule")); }, 20000);
}

// The sound run goes first, then the one gone wrong. The goal is judged on the one gone wrong
// alone.
void report(const char *what, const char *hostile, const std::function<qint64()> &soundRun,
            const std::function<qint64()> &goneRun)
{
    const qint64 sound = soundRun();
    const qint64 gone = goneRun();
    std::printf("%-28s sound service %4lld ms | %-38s %4lld ms | ratio %.2f | goal at most 100 ms -> %s\n", what,
                static_cast<long long>(sound), hostile, static_cast<long long>(gone),
                static_cast<double>(gone) / static_cast<double>(std::max<qint64>(sound, 1)), gone <= 100 ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the QApplication exists so that Qt picks the offscreen platform and no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // mkdtemp replaces the X's in place in the string's buffer; on failure the run ends before
    // anything is set up.
    std::string dir = (fs::temp_directory_path() / "tenrik-bench-replies-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    // TMPDIR points into the run's own folder, so temporary files land where the final removal
    // deletes them.
    qputenv("TMPDIR", QByteArray::fromStdString(dir));
    {
        // The application and everything made in this block are gone before the folder is removed.
        QApplication app(argc, argv);
        tenrik::bench::initApplication(dir, TENRIK_THEME_FILE);
        DbUtil::initStorage(StrUtil::utf8ToWide(dir + "/tenrik.db"));
        DbUtil::init();
        auto none = [](TestService &) {};

        // The sound featured case runs again for each report, so each ratio compares runs made
        // close together.
        report("featured page", "90 games a list, 500 banners", [&] { return longestStall(none, featuredPage); },
               [&] { return longestStall([](TestService &s) { hostileFeatured(s, 90, 0, 500); }, featuredPage); });
        report("featured page, long names", "20 games a list, names of 16 kB", [&] { return longestStall(none, featuredPage); },
               [&] { return longestStall([](TestService &s) { hostileFeatured(s, 20, 16 * 1024, 3); }, featuredPage); });

        const auto manyGames = [](TestService &s) {
            Fault f;
            // The patch puts 500 games in the game list and a count of "100000", so the client
            // takes whatever the reply holds.
            f.patch = {{"gamelist", games(500, 1000000)}, {"count", "100000"}};
            s.setFault(endpoint::gameList, f);
        };
        const auto soundGames = [](TestService &s) {
            // The sound case gives the service 60 ordinary games to serve.
            std::vector<json> list;
            for (const json &g : games(60, 1000000))
                list.push_back(g);
            s.setGames(list);
        };
        report("browse page search", "500 games for a page of 40", [&] { return longestStall(soundGames, browseSearch); },
               [&] { return longestStall(manyGames, browseSearch); });

        const auto manyNames = [](TestService &s) {
            json names = json::array();
            // The 5,000 names are "mario 0" to "mario 4999", so they all match the typed keyword.
            for (int i = 0; i < 5000; ++i)
                names.push_back("mario " + std::to_string(i));
            Fault f;
            f.patch = {{"data", names}};
            s.setFault(endpoint::searchForKey, f);
        };
        // Both suggestion runs use soundGames, so only the suggestion reply differs.
        report("search suggestions", "5,000 names", [&] { return longestStall(soundGames, suggestions); },
               [&] { return longestStall(manyNames, suggestions); });

        report("game details", "500 screenshots", [&] { return longestStall(none, [](TestService &s) { details(s, 4); }); },
               [&] { return longestStall(none, [](TestService &s) { details(s, 500); }); });

        const auto manyEmulators = [](TestService &s) {
            json data = json::object();
            // 500 emulators for each of the two types, with ids type*1000+i (121000 to 121499 and
            // 125000 to 125499), listed under each type written as a string.
            for (const int type : {121, 125}) {
                json list = json::array();
                for (int i = 0; i < 500; ++i) {
                    json e = fixtures::emulator(type * 1000 + i, "emu" + std::to_string(type * 1000 + i));
                    e["emulatortype"] = type;
                    e["system"] = "64";
                    list.push_back(e);
                }
                data[std::to_string(type)] = list;
            }
            Fault f;
            f.reply = json{{"code", 1}, {"msg", "success"}, {"data", data}};
            s.setFault(endpoint::emulators, f);
        };
        report("emulator list and rows", "1,000 emulators", [&] { return longestStall(none, emulatorRows); },
               [&] { return longestStall(manyEmulators, emulatorRows); });

        const auto manyModules = [](TestService &s) {
            json list = json::array();
            // The 5,000 modules have ids 100 to 5099. The fault is set on the data host, so the
            // reply is served there.
            for (int i = 0; i < 5000; ++i)
                list.push_back(fixtures::moduleItem(100 + i, "module" + std::to_string(i)));
            Fault f;
            f.host = TestService::dataHost;
            f.reply = json{{"code", 1}, {"data", list}};
            s.setFault(endpoint::modules, f);
        };
        report("module list and rows", "5,000 modules", [&] { return longestStall(none, moduleRows); },
               [&] { return longestStall(manyModules, moduleRows); });
    }
    // The folder is removed after the application is destroyed, so the database and caches inside
    // it are no longer in use.
    fs::remove_all(dir);
    return 0;
}
