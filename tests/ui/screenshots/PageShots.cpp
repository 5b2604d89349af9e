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
#include "support/ServiceFixtures.h"
#include "ui/base/SignalMgr.h"
#include "ui/classify/ClassifyWidget.h"
#include "ui/download/DownloadWidget.h"
#include "ui/downloadmgr/DownloadMgrWidget.h"
#include "ui/featured/FeaturedWidget.h"
#include "ui/gameinfo/GameInfoDialog.h"
#include "ui/gameitem/AbstractItem.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/mygame/MyGameItem.h"
#include "ui/mygame/MyGameWidget.h"
#include "ui/widgets/QtCarousel.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QListWidget>
#include <QPushButton>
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
    serveFeatured(c);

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
                {FINISHED, 12 * 1024 * 1024, 12 * 1024 * 1024, L"", L""}};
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
        t.id = 500 + index;
        t.name = StrUtil::utf8ToWide(g.name);
        t.status = r.status;
        t.downloaded_size = r.done;
        t.total_size = r.total;
        t.ico = StrUtil::utf8ToWide(c.service.url() + record["icon"].get<std::string>());
        t.item_type = index == 4 ? ITEM_EMULATOR : ITEM_GAME;
        t.tid = static_cast<int32_t>(g.id);
        if (index == 4) {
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
    }
    return grabWidget(frame, [&] {
        for (int i = 0; i < page.rowCount(); ++i)
            if (page.rowAt(i)->iconLabel()->pixmap().isNull())
                return false;
        return page.rowCount() == 5;
    });
});

} // namespace
