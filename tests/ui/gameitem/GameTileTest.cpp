// Game tiles against the test service and the library: the cover's address, the button's
// caption and target, the get-or-launch flow on an unbound button, the details on a click, the
// name elided once, and the captions after a game left the library.
#include "ModalDriver.h"
#include "PageEnv.h"

#include "db/DbUtil.h"
#include "ui/gameinfo/GameInfoDialog.h"
#include "ui/gameitem/GameItem.h"
#include "ui/gameitem/NewItem.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/gameitem/WeekItem.h"
#include "ui/glide/DownloadItemMgr.h"

#include <QLabel>
#include <QTest>

#include <memory>

using namespace tenrik::test;

namespace {

class GameTileTest : public PageTest
{
protected:
    // Builds a library record with a fixed name and emu_type 125. Type defaults to 1, and the
    // tests below use type 2 for a resource cover and for local imports.
    static db::Game game(int64_t id, const std::string &icon, int32_t type = 1)
    {
        db::Game g;
        g.id = id;
        g.name = "魂斗罗";
        g.icon = icon;
        g.type = type;
        g.emu_type = 125;
        return g;
    }
    // The cover counts as arrived once the tile's icon widget holds a non-null picture.
    bool coverArrived(AbstractItem &tile) { return waitUntil([&] { return !tile.iconWidget()->picture.isNull(); }); }
};

} // namespace

TEST_F(GameTileTest, CoverAddressesFollowTheIconText)
{
    GameItem relative;
    relative.setDbGame(game(1000001, "/icons/a.png"));
    ASSERT_TRUE(coverArrived(relative));
    EXPECT_EQ(service.count("/icons/a.png"), 1u) << "a path is fetched from the image host";

    GameItem full;
    // A full address on the test service itself: the same host, so its request is counted too.
    full.setDbGame(game(1000002, service.url() + "/covers/b.png"));
    ASSERT_TRUE(coverArrived(full));
    EXPECT_EQ(service.count("/covers/b.png"), 1u);

    GameItem resource;
    resource.setDbGame(game(5, ":/icon/tenrik.png", 2));
    ASSERT_TRUE(coverArrived(resource));
    // The total is two, one for each earlier tile, so the resource picture added none.
    EXPECT_EQ(service.requests().size(), 2u) << "a resource picture is no request";

    EXPECT_EQ(AbstractItem::coverUrl(""), "");
    // A bare path is prefixed with the image host's address.
    EXPECT_EQ(AbstractItem::coverUrl("/x.png"), service.url() + "/x.png");
}

TEST_F(GameTileTest, ATileGoneBeforeItsCoverIsNotTouched)
{
    Fault slow;
    // The 300 ms delay keeps the cover in flight while the tile is destroyed.
    slow.delayMs = 300;
    service.setFault("/icons/slow.png", slow);
    auto tile = std::make_unique<GameItem>();
    tile->setDbGame(game(1000001, "/icons/slow.png"));
    tile.reset();
    // The tile is gone before its cover comes. The download manager must drain to zero items.
    EXPECT_TRUE(waitUntil([] { return DownloadItemMgr::itemCount() == 0; }));
    // The short spin leaves room for any late callback, which must not reach the destroyed tile.
    spin(50);
}

TEST_F(GameTileTest, CaptionAndTargetComeFromTheLibrary)
{
    db::Game installed = game(1000001, "");
    installed.installed = true;
    EXPECT_TRUE(DbUtil::replace(installed).ok());
    struct Case
    {
        db::Game game;
        const char *caption;
    } cases[] = {{installed, "启动"}, {game(1000002, ""), "获取"}, {game(7, "", 2), "获取"}};
    db::Game local = game(7, "", 2);
    EXPECT_TRUE(DbUtil::replace(local).ok());
    cases[2].caption = "启动"; // a local import is launched, installed or not

    for (const Case &c : cases) {
        GameItem tile;
        tile.setDbGame(c.game);
        EXPECT_EQ(tile.progressButton()->text().toStdString(), c.caption) << c.game.id;
        EXPECT_EQ(tile.progressButton()->targetId, c.game.id);
        // Every tile's button targets item type 1, even for the type 2 record.
        EXPECT_EQ(tile.progressButton()->itemType, 1);
    }
    WeekItem week;
    // A week tile has no button, and setDbGame on it must cope with that.
    EXPECT_EQ(week.progressButton(), nullptr);
    week.setDbGame(installed);
}

TEST_F(GameTileTest, RemovalFromTheLibraryRecomputesEveryCaption)
{
    db::Game a = game(1000001, "");
    a.installed = true;
    db::Game b = game(1000002, "");
    b.installed = true;
    EXPECT_TRUE(DbUtil::replace(a).ok());
    EXPECT_TRUE(DbUtil::replace(b).ok());
    GameItem tileA, tileB;
    tileA.setDbGame(a);
    tileB.setDbGame(b);
    ASSERT_EQ(tileA.progressButton()->text(), "启动");

    // The row is removed from the store first, so that when the signal fires each tile's
    // recomputed caption reads the library without it.
    EXPECT_TRUE(DbUtil::remove<db::Game>(a.id).ok());
    emit SignalMgr::instance()->gameRemoved(static_cast<uint64_t>(a.id));
    EXPECT_EQ(tileA.progressButton()->text(), "获取");
    // The other tile, still in the library, keeps its launch caption.
    EXPECT_EQ(tileB.progressButton()->text(), "启动");
}

TEST_F(GameTileTest, UnboundButtonRunsTheGetOrLaunchFlowBoundOneDoesNot)
{
    NewItem tile;
    tile.setDbGame(game(1000001, ""));
    tile.show();
    QTest::mouseClick(tile.progressButton(), Qt::LeftButton);
    // With no task bound, the click goes to the get-or-launch flow with this tile's game and
    // button.
    ASSERT_EQ(launchOrDownloadCalls.size(), 1u);
    EXPECT_EQ(launchOrDownloadCalls[0].id, 1000001);
    EXPECT_EQ(lastButton, tile.progressButton());

    tile.progressButton()->taskId = 42; // following a download: the button handles its own click
    QTest::mouseClick(tile.progressButton(), Qt::LeftButton);
    EXPECT_EQ(launchOrDownloadCalls.size(), 1u);
}

TEST_F(GameTileTest, LeftClickOnACatalogueGameOpensItsDetails)
{
    service.setGames({catalogueGame(1000001, "魂斗罗")});
    GameItem catalogue;
    catalogue.setDbGame(game(1000001, ""));
    catalogue.show();
    GameItem local;
    local.setDbGame(game(3, "", 2));
    local.show();

    // A right click on a catalogue game and a left click on a type 2 game must not fetch the
    // record.
    QTest::mouseClick(&catalogue, Qt::RightButton);
    QTest::mouseClick(&local, Qt::LeftButton);
    spin(100);
    EXPECT_EQ(service.count(endpoint::gameInfo), 0u) << "a right click or a local import opens nothing";

    std::string shownName;
    auto ran = onModal([&](QDialog *dialog) {
        if (auto *info = qobject_cast<GameInfoDialog *>(dialog))
            shownName = info->game().gamename;
        dialog->reject();
    });
    QTest::mouseClick(&catalogue, Qt::LeftButton);
    // The timeout is raised to 10000 ms for the record fetch and the modal.
    ASSERT_TRUE(waitUntil([&] { return *ran; }, 10000));
    EXPECT_EQ(shownName, "魂斗罗");
    EXPECT_EQ(service.count(endpoint::gameInfo), 1u);
}

TEST_F(GameTileTest, NameIsElidedOnceWithTheFullNameAsToolTip)
{
    db::Game g = game(1000001, "");
    g.name = "超级马里奥兄弟三代之最终的冒险与无尽的旅程特别版";
    GameItem tile;
    tile.setDbGame(g);
    tile.show();
    QLabel *name = tile.nameLabel();
    // The tooltip keeps the full name while the label shows a shortened one ending in an ellipsis,
    // U+2026.
    EXPECT_EQ(name->toolTip().toStdString(), g.name);
    EXPECT_NE(name->text().toStdString(), g.name);
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    const QString first = name->text();
    tile.hide();
    // Showing again keeps the same text, so the name is elided from the full name and not from its
    // own shortened result.
    tile.show();
    EXPECT_EQ(name->text(), first);
}
