// The game pages with catalogue data of the local test service and a library of their own: the
// featured page, the browse page, the game details, the library page and the download manager.
#include "ShotCatalogue.h"
#include "ShotRegistry.h"
#include "common/StrUtil.h"
#include "app/Config.h"
#include "app/TkUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "records/Game.h"
#include "support/DamagedFile.h"
#include "support/ServiceFixtures.h"
#include "support/TempDir.h"
#include "ui/base/MainWindowRef.h"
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
#include "ui/widgets/QtToast.h"
#include "ui/widgets/SlicedFill.h"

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

// A page as the main window shows it: on the window's own background.
class PageFrame : public QMainWindow
{
public:
    // The frame takes ownership of the page through setCentralWidget, so each shot creates the
    // page with new and the stack-held frame deletes it when the shot returns.
    explicit PageFrame(QWidget *page)
    {
        setCentralWidget(page);
        resize(1094, 860);
    }
};

// True only when every row's widget is an AbstractItem and each tile that has an icon widget has a
// loaded picture. A row holding any other widget gives false, and an empty list gives true, so
// callers that need tiles also check the count.
bool coversIn(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i) {
        auto *tile = qobject_cast<AbstractItem *>(list->itemWidget(list->item(i)));
        if (!tile || (tile->iconWidget() && tile->iconWidget()->picture.isNull()))
            return false;
    }
    return true;
}

// Serves the featured lists and banners, then waits until none of the four lists is still filling
// in slices. It also waits for the carousel to hold the three banners that serveFeatured serves,
// for the QR picture to load, and for every tile of the weekly, hot and new lists to have its
// cover; the lstTK list is only waited on for its filling.
const Registrar featured("featured-page", [](ShotContext &c) {
    ensurePageEnvironment();
    serveFeatured(c);

    auto *widget = new FeaturedWidget;
    PageFrame frame(widget);
    FeaturedWidget &page = *widget;
    page.initData(std::make_shared<std::string>());
    page.initQr();
    auto *carousel = page.findChild<QtCarousel *>("wigBanner");
    auto *qr = page.findChild<QLabel *>("lblQr");
    // The predicate runs on each poll; returning false at once while a list is still filling keeps
    // the later checks from reading a half-built list.
    const QImage image = grabWidget(frame, [&] {
        for (const char *name : {"lstWeek", "lstHot", "lstTK", "lstNew"})
            if (SlicedFill::running(page.findChild<QListWidget *>(name)))
                return false;
        return carousel->items().size() == 3 && !qr->pixmap().isNull() &&
               coversIn(page.findChild<QListWidget *>("lstWeek")) && coversIn(page.findChild<QListWidget *>("lstHot")) &&
               coversIn(page.findChild<QListWidget *>("lstNew"));
    });
    // The featured replies stay in place until this call, so it comes after the grab, and it runs
    // even when the grab gave a null image.
    c.service.clearFaults();
    return image;
});

// Eighteen records cycle through the sample titles. With twelve titles, i = 12 to 17 reuse titles
// 0 to 5 and their ids 1000100 to 1000105, so the list holds six repeated ids.
const Registrar classify("classify-page", [](ShotContext &c) {
    ensurePageEnvironment();
    std::vector<json> games;
    for (int i = 0; i < 18; ++i)
        games.push_back(catalogueGame(c, i % kTitleCount));
    c.service.setGames(games);
    // The cache folder is emptied and recreated so that replies cached by the shots taken before
    // don't answer for this catalogue.
    QDir(QString::fromStdWString(TkUtil::cacheDir)).removeRecursively();
    QDir().mkpath(QString::fromStdWString(TkUtil::cacheDir));
    auto *widget = new ClassifyWidget;
    PageFrame frame(widget);
    ClassifyWidget &page = *widget;
    page.initData(std::make_shared<std::string>());
    page.on_btnReset_clicked();
    auto *grid = page.findChild<QListWidget *>("lstClassfy");
    // A count above zero is needed because coversIn is true on an empty grid.
    return grabWidget(frame, [&] { return grid->count() > 0 && !SlicedFill::running(grid) && coversIn(grid); });
});

// The dialog shows title 0; catalogueGame serves four screenshots for it, which is why the wait
// asks for four carousel items along with the icon.
const Registrar gameInfo("gameinfo-dialog", [](ShotContext &c) {
    ensurePageEnvironment();
    apifox::Game game;
    from_json(catalogueGame(c, 0), game);
    GameInfoDialog dialog(game, c.window);
    auto *strip = dialog.findChild<QtCarousel *>("wigBanner");
    auto *icon = dialog.findChild<QLabel *>("lblIco");
    return grabWidget(dialog, [&] { return strip->items().size() == 4 && !icon->pixmap().isNull(); });
});

// Ten library games are stored. Rows i = 3 and 7 are local (type 2) with the built-in icon and the
// ids 4 and 8; the others keep the catalogue id 1000100 + i. The ids never collide, so the grid
// can reach exactly ten tiles.
const Registrar myGame("mygame-page", [](ShotContext &c) {
    ensurePageEnvironment();
    EXPECT_TRUE(DbUtil::removeAll<db::Game>().ok());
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
        // Update times lie an hour apart: i = 0 gives 1700000000, and i = 9 gives 1700032400.
        g.update_time = 1700000000 + i * 3600;
        g.installed = true;
        // The language code is 2 for an English shot and 1 otherwise.
        g.lang = c.english() ? 2 : 1;
        EXPECT_TRUE(DbUtil::replace(g).ok());
    }
    auto *widget = new MyGameWidget;
    PageFrame frame(widget);
    MyGameWidget &page = *widget;
    page.initIfNeed();
    QListWidget *grid = page.list();
    return grabWidget(frame, [&] {
        // Tiles are asked for on every poll, not once, and the wait ends only when all ten are
        // present with covers.
        page.ensureTiles();
        return grid->count() == 10 && coversIn(grid);
    });
});

// Six queue rows cover paused, failed, finished, idle, a finished emulator and a paused task that
// is switched to downloading below; sizes are in MiB, so the first row is 48 of 120 MiB.
const Registrar downloads("downloadmgr-page", [](ShotContext &c) {
    ensurePageEnvironment();
    EXPECT_TRUE(DbUtil::removeAll<db::DownloadTask>().ok());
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
    // Row 4 becomes an emulator task pointing at this record, which is why its emu_type matches
    // the games stored below.
    db::Emulator fceux;
    fceux.id = 37;
    fceux.name = "FCEUX";
    fceux.version = "2.6.6";
    fceux.emu_type = 125;
    fceux.installed = true;
    EXPECT_TRUE(DbUtil::replace(fceux).ok());
    int index = 0;
    for (const Row &r : rows) {
        // The rows use titles 2 to 7. Their games are stored under 1000200 + index, apart from the
        // catalogue ids 1000100 + index.
        json record = catalogueGame(c, index + 2);
        db::Game g;
        g.id = 1000200 + index;
        g.name = record["gamename"];
        g.type = 1;
        g.emu_type = 125;
        EXPECT_TRUE(DbUtil::replace(g).ok());
        db::DownloadTask t;
        // Examples of the ids: a light Chinese shot uses 500 to 505, and a dark English shot uses
        // 530 to 535. Runs are ten apart, so the six ids of one theme and language never reach the
        // next.
        t.id = base + index;
        t.name = StrUtil::utf8ToWide(g.name);
        t.status = r.status;
        t.downloaded_size = r.done;
        t.total_size = r.total;
        // The catalogue icon is a path on the test service, so the service's URL is put in front
        // of it to make a full address.
        t.ico = StrUtil::utf8ToWide(c.service.url() + record["icon"].get<std::string>());
        t.item_type = index == 4 ? ITEM_EMULATOR : ITEM_GAME;
        t.tid = static_cast<int32_t>(g.id);
        if (index == 4) {
            t.tid = static_cast<int32_t>(fceux.id);
            t.name = L"FCEUX 2.6.6";
            t.ico = L":/icon/tenrik.png";
        }
        EXPECT_TRUE(DbUtil::replace(t).ok());
        ++index;
    }
    auto *widget = new DownloadMgrWidget;
    PageFrame frame(widget);
    DownloadMgrWidget &page = *widget;
    page.initIfNeed();
    // The failed row shows its reason as the worker reported it.
    for (int i = 0; i < page.rowCount(); ++i) {
        DownloadWidget *row = page.rowAt(i);
        // The row's info is copied, changed and written back with setInfo. rows[1] is the failed
        // entry of the table, so its reason is taken in the shot's language.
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
    // The wait ends only when there are six rows and every row's icon has loaded.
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
    // Clearing the games leaves only the installed rows made here in the library.
    ensurePageEnvironment();
    EXPECT_TRUE(DbUtil::removeAll<db::Game>().ok());
    QMainWindow frame;
    auto *surface = new QWidget;
    frame.setCentralWidget(surface);
    auto *grid = new QGridLayout(surface);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(12);

    // Every tile built here is collected so that the wait can check each cover.
    std::vector<AbstractItem *> made;
    int index = 0;
    // A catalogue tile of the next title; installed ones are in the library and say "启动".
    auto catalogueTile = [&](AbstractItem *tile, bool installed) {
        // index is shared with the entries and the library below, so each tile takes the next
        // title. Installed games are also stored as library rows under RomPath/FC/gameid.
        const json record = catalogueGame(c, index++);
        apifox::Game game;
        from_json(record, game);
        if (installed) {
            db::Game row;
            DbUtil::toDbGame(game, row);
            row.installed = true;
            row.filenames = {"game.nes"};
            row.save_menu = StrUtil::wideToUtf8(Config::snapshot().RomPath) + "/FC/" + game.gameid;
            EXPECT_TRUE(DbUtil::replace(row).ok());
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
    // The three cards are not installed, downloading at 42 percent, and installed; the weekly card
    // follows, held at the top.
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
    // The value -1 marks a tile that is not installed and -2 an installed one; neither gets a
    // report, while every other state is reported with its percent.
    const struct
    {
        int status;
        int percent;
    } states[] = {{-1, 0}, {IDLE, 0}, {DOWNLOADING, 65}, {PAUSE, 65}, {UNZIPING, 100}, {INSTALLING, 100}, {-2, 0}};
    for (const auto &state : states) {
        auto *entry = new NewItem;
        // The star count reads index before catalogueTile advances it, so the stars cycle through
        // 3, 4 and 5.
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
        // The cards use titles 0 to 3 and the entries 4 to 10, so the network tile takes title 11
        // and the local one title 12, which wraps to 0. index has already advanced, so the network
        // tile's id is 1000112; the local tile's id is 1.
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
        EXPECT_TRUE(DbUtil::replace(g).ok());
        auto *tile = new MyGameItem;
        tile->addTags({QString::fromStdString(record["emulatorshortname"].get<std::string>()),
                       type == 1 ? MyGameWidget::tr("网络") : MyGameWidget::tr("本地")});
        tile->setDbGame(g);
        // Only the local tile keeps its rename button.
        if (type == 1)
            tile->renameButton()->hide();
        // The tile's current size is fixed so the row layout can't stretch it.
        tile->setFixedSize(tile->size());
        made.push_back(tile);
        library->addWidget(tile, 0, Qt::AlignTop);
    }
    library->addStretch();
    grid->addLayout(library, 1, 1, Qt::AlignTop);
    frame.resize(1180, 760);
    // There is no count check here, because every tile is already in the layout before the wait
    // begins.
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
    // Three local games with the ids 1 to 3 and names in the shot's language are stored under
    // RomPath/LocalGame/shots. The local tab is clicked, and the overlay shows a fixed count of 37
    // of 100 while the page is grabbed.
    ensurePageEnvironment();
    EXPECT_TRUE(DbUtil::removeAll<db::Game>().ok());
    const std::string rom = StrUtil::wideToUtf8(Config::snapshot().RomPath);
    for (int i = 0; i < 3; ++i) {
        db::Game g;
        g.id = i + 1;
        g.name = c.text(title(i).zh, title(i).en).toStdString();
        g.icon = ":/icon/tenrik.png";
        g.type = 2;
        g.emu_type = std::stoi(title(i).platform);
        g.save_menu = rom + "/LocalGame/shots/" + std::to_string(g.id);
        g.filenames = {"game.bin"};
        g.update_time = 1700000000 + i;
        g.installed = true;
        EXPECT_TRUE(DbUtil::replace(g).ok());
    }
    auto *widget = new MyGameWidget;
    PageFrame frame(widget);
    MyGameWidget &page = *widget;
    page.initIfNeed();
    page.findChild<QAbstractButton *>("btnLocal")->click();
    // The overlay lives on the stack until the shot returns, so it covers the frame during the
    // grab.
    WaitOverlay overlay(&frame, MyGameWidget::tr("处理中 (%1/%2)").arg(37).arg(100));
    QListWidget *grid = page.list();
    return grabWidget(frame, [&] {
        page.ensureTiles();
        return grid->count() == 3 && page.importButton()->isVisible();
    });
});

// A scan with a library file damaged inside: the page with the error toast over it.
const Registrar myGameScanDamaged("mygame-scan-damaged", [](ShotContext &) {
    // The current library path is kept first, so the end of the shot can point the storage back at
    // it. A library holding one emulator row is then built in a temporary folder, damaged, and
    // opened again before the page scans.
    ensurePageEnvironment();
    const std::string library = DbUtil::filePath();
    tenrik::test::TempDir tmp;
    const std::string damaged = tmp.file("tenrik.db");
    DbUtil::initStorage(StrUtil::utf8ToWide(damaged));
    DbUtil::init();
    db::Emulator emulator;
    emulator.id = 1250002;
    emulator.emu_type = 125;
    EXPECT_TRUE(DbUtil::replace(emulator).ok());
    tenrik::test::damageInside(damaged, 4096, 4096);
    DbUtil::initStorage(StrUtil::utf8ToWide(damaged));

    auto *widget = new MyGameWidget;
    PageFrame frame(widget);
    // The toast is placed on this frame. The reference is cleared after the grab so later shots
    // don't use a frame that is gone.
    MainWindowRef::set(&frame); // the toast's place
    MyGameWidget &page = *widget;
    page.initIfNeed();
    page.findChild<QAbstractButton *>("btnScan")->click();
    const QImage image = grabWidget(frame, [&] {
        const auto toasts = frame.findChildren<QtToast *>();
        // The wait ends only when the first toast has reached y = 8.
        return !toasts.isEmpty() && toasts.first()->y() == 8;
    });
    MainWindowRef::set(nullptr);
    // The original library is restored before returning; the temporary folder is removed only
    // after that, when tmp goes out of scope.
    DbUtil::initStorage(StrUtil::utf8ToWide(library));
    return image;
});

// The platform choice of the local import.
const Registrar importPlatform("import-platform-dialog", [](ShotContext &) {
    // The frame must be shown here, because grabModal only grabs the dialog; the click opens it,
    // and grabModal's poll grabs it and rejects it.
    ensurePageEnvironment();
    auto *widget = new MyGameWidget;
    PageFrame frame(widget);
    frame.show();
    return grabModal([&] { widget->importButton()->click(); });
});

} // namespace
