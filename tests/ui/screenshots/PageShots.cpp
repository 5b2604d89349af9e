// The game pages with catalogue data of the local test service and a library of their own: the
// featured page, the browse page, the game details, the library page and the download manager.
#include "ShotRegistry.h"
#include "common/StrUtil.h"
#include "app/Config.h"
#include "app/TkUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "records/Game.h"
#include "support/ServiceFixtures.h"
#include "ui/base/SignalMgr.h"
#include "ui/classify/ClassifyWidget.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"
#include "ui/featured/FeaturedWidget.h"
#include "ui/gameinfo/GameInfoDialog.h"
#include "ui/base/WaitOverlay.h"
#include "ui/gameitem/AbstractItem.h"
#include "ui/gameitem/GameItem.h"
#include "ui/gameitem/NewItem.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtStarRating.h"
#include "ui/gameitem/WeekItem.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/mygame/MyGameItem.h"
#include "ui/mygame/MyGameWidget.h"
#include "ui/widgets/QtCarousel.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace tenrik::shots;
using nlohmann::json;
namespace fixtures = tenrik::test::fixtures;
namespace endpoint = tenrik::test::endpoint;

namespace {

struct Title
{
    const char *zh;
    const char *en;
    const char *platform; // emulator id
    const char *shortname;
};

const Title kTitles[] = {
    {"魂斗罗", "Contra", "125", "FC"},
    {"超级马里奥兄弟3", "Super Mario Bros. 3", "125", "FC"},
    {"塞尔达传说：众神的三角力量", "The Legend of Zelda: A Link to the Past", "121", "SFC"},
    {"洛克人X", "Mega Man X", "121", "SFC"},
    {"街头霸王II", "Street Fighter II", "126", "ARCADE"},
    {"拳皇97", "The King of Fighters '97", "123", "MAME"},
    {"精灵宝可梦 绿宝石", "Pokémon Emerald", "120", "GBA"},
    {"恶魔城 晓月圆舞曲", "Castlevania: Aria of Sorrow", "120", "GBA"},
    {"最终幻想VII", "Final Fantasy VII", "119", "PS"},
    {"合金装备", "Metal Gear Solid", "119", "PS"},
    {"马里奥赛车64", "Mario Kart 64", "130", "N64"},
    {"索尼克", "Sonic the Hedgehog", "122", "MD"},
};
constexpr int kTitleCount = static_cast<int>(std::size(kTitles));

// The library, the queue and the signal hub the pages expect, once per run; the download folder
// in the program's temporary folder.
void ensurePageEnvironment()
{
    static bool done = [] {
        DbUtil::initStorage(TkUtil::appDir + L"/tenrik.db");
        DbUtil::init();
        new SignalMgr;
        DownloadMgr::create();
        const std::wstring games = TkUtil::appDir + L"/Games";
        std::filesystem::create_directories(std::filesystem::path(games));
        Config::setRomPath(games);
        return true;
    }();
    (void)done;
}

// The catalogue record of a title, with a cover and screenshots served by the test service in
// the shot's language.
json catalogueGame(ShotContext &c, int index)
{
    const Title &t = kTitles[index % kTitleCount];
    const int id = 1000100 + index;
    const std::string lang = c.language.toStdString();
    const QString name = c.text(t.zh, t.en);
    json g = fixtures::game(id, name.toStdString(), t.platform, t.shortname);
    const std::string icon = "/shots/" + lang + "/icon-" + std::to_string(id) + ".png";
    c.service.addFile(icon, encode(coverPicture(name, QSize(272, 170), (index * 37) % 360), "PNG"));
    g["icon"] = icon;
    json screens = json::array();
    for (int s = 0; s < 4; ++s) {
        const std::string path = "/shots/" + lang + "/screen-" + std::to_string(id) + "-" + std::to_string(s) + ".png";
        c.service.addFile(path, encode(screenPicture(QSize(480, 320), (index * 37 + s * 50) % 360), "PNG"));
        screens.push_back(path);
    }
    g["allscreens"] = screens;
    g["rating"] = std::to_string(3 + index % 3);
    g["size"] = std::to_string(1 + index * 7 % 40) + "." + std::to_string(index % 10) + "0";
    g["categoryshortname"] = index % 2 ? "动作" : "射击";
    g["language"] = index % 2 ? "中文|英文" : "日文";
    g["description"] = c.text("经典的横版动作射击游戏：两名玩家并肩作战，穿越丛林、基地与外星巢穴，"
                              "用各种武器击退入侵地球的外星军团。支持双人同屏，手柄与键盘均可操作。",
                              "The classic side-scrolling run-and-gun: two players fight side by side through "
                              "jungles, bases and alien lairs with a range of weapons to drive back the invaders. "
                              "Two players on one screen, with a gamepad or the keyboard.")
                           .toStdString();
    g["orgname"] = t.en;
    return g;
}

// A page as the main window shows it: on the window's own background.
class PageFrame : public QMainWindow
{
public:
    explicit PageFrame(QWidget *page)
    {
        setCentralWidget(page);
        resize(1094, 860);
    }
};

bool coversIn(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i) {
        auto *tile = qobject_cast<AbstractItem *>(list->itemWidget(list->item(i)));
        if (!tile || (tile->iconWidget() && tile->iconWidget()->picture.isNull()))
            return false;
    }
    return true;
}

const Registrar featured("featured-page", [](ShotContext &c) {
    ensurePageEnvironment();
    json reply = fixtures::featuredPage();
    auto list = [&](std::initializer_list<int> indexes) {
        json l = json::array();
        for (int i : indexes)
            l.push_back(catalogueGame(c, i));
        return l;
    };
    reply["game_list_hot"] = list({0, 1, 2, 3, 4, 5, 6});
    reply["game_list_totalhot"] = list({1, 2, 4, 6, 8, 10});
    reply["game_list_fight"] = list({4, 5});
    reply["game_list_shoot"] = list({0, 9});
    reply["game_list_racing"] = list({10});
    reply["game_list_action"] = list({0, 3, 7});
    reply["game_list_recommend"] = list({2, 3, 7, 8, 9, 11});
    reply["game_list_new"] = list({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    tenrik::test::Fault lists;
    lists.reply = reply;
    c.service.setFault(endpoint::featured, lists);
    json banners = json::array();
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/shots/" + c.language.toStdString() + "/banner-" + std::to_string(i) + ".png";
        c.service.addFile(path, encode(coverPicture(c.text(kTitles[i * 2].zh, kTitles[i * 2].en), QSize(1120, 400), 200 + 50 * i), "PNG"));
        banners.push_back(json{{"game_id", 1000100 + i * 2}, {"img_url", c.service.url() + path}, {"turn_type", 1}, {"turn_url", nullptr}});
    }
    tenrik::test::Fault ads;
    ads.reply = json{{"code", 1}, {"msg", "success"}, {"data", banners}};
    c.service.setFault(endpoint::adList, ads);
    c.service.addFile("/images/tksbnew.jpg", encode(qrPicture(258), "JPG"));
    // Each language is a new catalogue reply: the response cache must not answer for it.
    QDir(QString::fromStdWString(TkUtil::cacheDir)).removeRecursively();
    QDir().mkpath(QString::fromStdWString(TkUtil::cacheDir));

    auto *widget = new FeaturedWidget;
    PageFrame frame(widget);
    FeaturedWidget &page = *widget;
    page.initData(std::make_shared<std::string>());
    page.initQr();
    auto *carousel = page.findChild<QtCarousel *>("wigBanner");
    auto *qr = page.findChild<QLabel *>("lblQr");
    const QImage image = grabWidget(frame, [&] {
        return carousel->items().size() == 3 && !qr->pixmap().isNull() &&
               coversIn(page.findChild<QListWidget *>("lstWeek")) && coversIn(page.findChild<QListWidget *>("lstHot")) &&
               coversIn(page.findChild<QListWidget *>("lstNew"));
    });
    c.service.clearFaults();
    return image;
});

const Registrar classify("classify-page", [](ShotContext &c) {
    ensurePageEnvironment();
    std::vector<json> games;
    for (int i = 0; i < 18; ++i)
        games.push_back(catalogueGame(c, i % kTitleCount));
    c.service.setGames(games);
    QDir(QString::fromStdWString(TkUtil::cacheDir)).removeRecursively();
    QDir().mkpath(QString::fromStdWString(TkUtil::cacheDir));
    auto *widget = new ClassifyWidget;
    PageFrame frame(widget);
    ClassifyWidget &page = *widget;
    page.initData(std::make_shared<std::string>());
    page.on_btnReset_clicked();
    page.search(1);
    auto *grid = page.findChild<QListWidget *>("lstClassfy");
    return grabWidget(frame, [&] { return grid->count() > 0 && coversIn(grid); });
});

const Registrar gameInfo("gameinfo-dialog", [](ShotContext &c) {
    ensurePageEnvironment();
    apifox::Game game;
    from_json(catalogueGame(c, 0), game);
    GameInfoDialog dialog(game, c.window);
    auto *strip = dialog.findChild<QtCarousel *>("wigBanner");
    auto *icon = dialog.findChild<QLabel *>("lblIco");
    return grabWidget(dialog, [&] { return strip->items().size() == 4 && !icon->pixmap().isNull(); });
});

const Registrar myGame("mygame-page", [](ShotContext &c) {
    ensurePageEnvironment();
    DbUtil::removeAll<db::Game>();
    const std::string rom = StrUtil::wideToUtf8(Config::snapshot().RomPath);
    for (int i = 0; i < 10; ++i) {
        json record = catalogueGame(c, i);
        db::Game g;
        g.id = 1000100 + i;
        g.name = record["gamename"];
        g.icon = i % 4 == 3 ? ":/icon/tenrik.png" : record["icon"].get<std::string>();
        g.type = i % 4 == 3 ? 2 : 1;
        g.emu_type = std::stoi(record["emulatorid"].get<std::string>());
        if (g.type == 2)
            g.id = i + 1;
        g.save_menu = rom + "/shots/" + std::to_string(g.id);
        g.filenames = {"game.bin"};
        g.update_time = 1700000000 + i * 3600;
        g.installed = true;
        g.lang = c.english() ? 2 : 1;
        DbUtil::replace(g);
    }
    auto *widget = new MyGameWidget;
    PageFrame frame(widget);
    MyGameWidget &page = *widget;
    page.initIfNeed();
    QListWidget *grid = page.list();
    return grabWidget(frame, [&] {
        page.ensureTiles();
        return grid->count() == 10 && coversIn(grid);
    });
});

const Registrar downloads("downloadmgr-page", [](ShotContext &c) {
    ensurePageEnvironment();
    DbUtil::removeAll<db::DownloadTask>();
    struct Row
    {
        int status;
        int64_t done;
        int64_t total;
        const wchar_t *reasonZh;
        const wchar_t *reasonEn;
    } rows[] = {{PAUSE, 48 * 1024 * 1024, 120 * 1024 * 1024, L"", L""},
                {FAILED, 3 * 1024 * 1024, 64 * 1024 * 1024, L"网络错误 (连接超时)", L"Network error (connection timed out)"},
                {FINISHED, 300 * 1024 * 1024, 300 * 1024 * 1024, L"", L""},
                {IDLE, 0, 0, L"", L""},
                {FINISHED, 12 * 1024 * 1024, 12 * 1024 * 1024, L"", L""},
                {PAUSE, 20 * 1024 * 1024, 80 * 1024 * 1024, L"", L""}};
    // Task ids of this theme and language: the queue keeps the tasks restored by the shots
    // taken before, and a queued task is not restored again.
    const int64_t base = 500 + 10 * ((c.theme == QLatin1String("dark") ? 2 : 0) + (c.english() ? 1 : 0));
    db::Emulator fceux;
    fceux.id = 37;
    fceux.name = "FCEUX";
    fceux.version = "2.6.6";
    fceux.emu_type = 125;
    fceux.installed = true;
    DbUtil::replace(fceux);
    int index = 0;
    for (const Row &r : rows) {
        json record = catalogueGame(c, index + 2);
        db::Game g;
        g.id = 1000200 + index;
        g.name = record["gamename"];
        g.type = 1;
        g.emu_type = 125;
        DbUtil::replace(g);
        db::DownloadTask t;
        t.id = base + index;
        t.name = StrUtil::utf8ToWide(g.name);
        t.status = r.status;
        t.downloaded_size = r.done;
        t.total_size = r.total;
        t.ico = StrUtil::utf8ToWide(c.service.url() + record["icon"].get<std::string>());
        t.item_type = index == 4 ? ITEM_EMULATOR : ITEM_GAME;
        t.tid = static_cast<int32_t>(g.id);
        if (index == 4) {
            t.tid = static_cast<int32_t>(fceux.id);
            t.name = L"FCEUX 2.6.6";
            t.ico = L":/icon/tenrik.png";
        }
        DbUtil::replace(t);
        ++index;
    }
    auto *widget = new DownloadMgrWidget;
    PageFrame frame(widget);
    DownloadMgrWidget &page = *widget;
    page.initIfNeed();
    // The failed row shows its reason as the worker reported it.
    for (int i = 0; i < page.rowCount(); ++i) {
        DownloadWidget *row = page.rowAt(i);
        DownloadInfo info = row->info();
        if (info.status == FAILED) {
            info.reason = c.english() ? rows[1].reasonEn : rows[1].reasonZh;
            row->setInfo(info);
        }
        // The newest task runs: 20 MiB were there, 30 MiB came in the last 75 seconds.
        if (info.taskId == base + 5) {
            info.status = DOWNLOADING;
            info.cachedSize = 20 * 1024 * 1024;
            info.received = 30 * 1024 * 1024;
            info.startSec = QDateTime::currentSecsSinceEpoch() - 75;
            row->setInfo(info);
        }
    }
    return grabWidget(frame, [&] {
        for (int i = 0; i < page.rowCount(); ++i)
            if (page.rowAt(i)->iconLabel()->pixmap().isNull())
                return false;
        return page.rowCount() == 6;
    });
});

// Every tile form with the captions of its get/launch button: not installed, queued, downloading,
// paused, unpacking, installing and installed, as the queue's reports leave them.
const Registrar tiles("game-tiles", [](ShotContext &c) {
    ensurePageEnvironment();
    DbUtil::removeAll<db::Game>();
    QMainWindow frame;
    auto *surface = new QWidget;
    frame.setCentralWidget(surface);
    auto *grid = new QGridLayout(surface);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(12);

    std::vector<AbstractItem *> made;
    int index = 0;
    // A catalogue tile of the next title; installed ones are in the library and say "启动".
    auto catalogueTile = [&](AbstractItem *tile, bool installed) {
        const json record = catalogueGame(c, index++);
        apifox::Game game;
        from_json(record, game);
        if (installed) {
            db::Game row;
            DbUtil::toDbGame(game, row);
            row.installed = true;
            row.filenames = {"game.nes"};
            row.save_menu = StrUtil::wideToUtf8(Config::snapshot().RomPath) + "/FC/" + game.gameid;
            DbUtil::replace(row);
        }
        tile->addTags({QString::fromStdString(game.emulatorshortname)});
        tile->setCatalogueGame(game);
        made.push_back(tile);
        return tile;
    };
    // What the queue reports for the tile's game.
    auto report = [](AbstractItem *tile, int status, int percent) {
        DownloadInfo info;
        info.taskId = 900 + tile->dbGame()->id % 100;
        info.targetId = static_cast<int32_t>(tile->dbGame()->id);
        info.itemType = 1;
        info.status = status;
        info.totalSize = 100 * 1024 * 1024;
        info.received = info.totalSize * percent / 100;
        tile->progressButton()->onTaskStatusChanged(info);
    };

    // First row: the cover cards of the lists and the weekly card.
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    AbstractItem *get = catalogueTile(new GameItem, false);
    AbstractItem *downloading = catalogueTile(new GameItem, false);
    report(downloading, DOWNLOADING, 42);
    AbstractItem *launch = catalogueTile(new GameItem, true);
    for (AbstractItem *tile : {get, downloading, launch})
        cards->addWidget(tile);
    cards->addWidget(catalogueTile(new WeekItem, false), 0, Qt::AlignTop);
    cards->addStretch();
    grid->addLayout(cards, 0, 0, 1, 2);

    // Second row: the new-arrival entries in every state, and the library tiles.
    auto *entries = new QVBoxLayout;
    entries->setSpacing(6);
    const struct
    {
        int status;
        int percent;
    } states[] = {{-1, 0}, {IDLE, 0}, {DOWNLOADING, 65}, {PAUSE, 65}, {UNZIPING, 100}, {INSTALLING, 100}, {-2, 0}};
    for (const auto &state : states) {
        auto *entry = new NewItem;
        entry->rating()->setStarCount(3 + index % 3);
        catalogueTile(entry, state.status == -2);
        if (state.status >= 0)
            report(entry, state.status, state.percent);
        entries->addWidget(entry);
    }
    entries->addStretch();
    grid->addLayout(entries, 1, 0, Qt::AlignTop);

    auto *library = new QHBoxLayout;
    library->setSpacing(12);
    for (int type : {1, 2}) {
        const json record = catalogueGame(c, index++);
        db::Game g;
        g.id = type == 1 ? 1000100 + index : 1;
        g.name = record["gamename"];
        g.icon = type == 1 ? record["icon"].get<std::string>() : ":/icon/tenrik.png";
        g.type = type;
        g.emu_type = std::stoi(record["emulatorid"].get<std::string>());
        g.save_menu = StrUtil::wideToUtf8(Config::snapshot().RomPath) + "/shots/" + std::to_string(g.id);
        g.filenames = {"game.bin"};
        g.installed = true;
        DbUtil::replace(g);
        auto *tile = new MyGameItem;
        tile->addTags({QString::fromStdString(record["emulatorshortname"].get<std::string>()),
                       type == 1 ? MyGameWidget::tr("网络") : MyGameWidget::tr("本地")});
        tile->setDbGame(g);
        if (type == 1)
            tile->renameButton()->hide();
        tile->setFixedSize(tile->size());
        made.push_back(tile);
        library->addWidget(tile, 0, Qt::AlignTop);
    }
    library->addStretch();
    grid->addLayout(library, 1, 1, Qt::AlignTop);
    frame.resize(1180, 760);
    return grabWidget(frame, [&] {
        for (AbstractItem *tile : made)
            if (tile->iconWidget() && tile->iconWidget()->picture.isNull())
                return false;
        return true;
    });
});

// The library page showing the local imports, with the floating import button, while a scan
// counts its folders.
const Registrar myGameScan("mygame-scan", [](ShotContext &c) {
    ensurePageEnvironment();
    DbUtil::removeAll<db::Game>();
    const std::string rom = StrUtil::wideToUtf8(Config::snapshot().RomPath);
    for (int i = 0; i < 3; ++i) {
        db::Game g;
        g.id = i + 1;
        g.name = c.text(kTitles[i].zh, kTitles[i].en).toStdString();
        g.icon = ":/icon/tenrik.png";
        g.type = 2;
        g.emu_type = std::stoi(kTitles[i].platform);
        g.save_menu = rom + "/LocalGame/shots/" + std::to_string(g.id);
        g.filenames = {"game.bin"};
        g.update_time = 1700000000 + i;
        g.installed = true;
        DbUtil::replace(g);
    }
    auto *widget = new MyGameWidget;
    PageFrame frame(widget);
    MyGameWidget &page = *widget;
    page.initIfNeed();
    page.findChild<QAbstractButton *>("btnLocal")->click();
    WaitOverlay overlay(&frame, MyGameWidget::tr("处理中 (%1/%2)").arg(37).arg(100));
    QListWidget *grid = page.list();
    return grabWidget(frame, [&] {
        page.ensureTiles();
        return grid->count() == 3 && page.importButton()->isVisible();
    });
});

// The platform choice of the local import.
const Registrar importPlatform("import-platform-dialog", [](ShotContext &) {
    ensurePageEnvironment();
    auto *widget = new MyGameWidget;
    PageFrame frame(widget);
    frame.show();
    return grabModal([&] { widget->importButton()->click(); });
});

} // namespace
