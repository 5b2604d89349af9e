// The featured page against the test service: banners in the order their pictures arrive, every
// list filled with its kind of tile, the rank tabs, banner clicks (details, web pages only over
// http and https), replies with missing lists or odd numbers, and no picture asked twice.
#include "CopyableBox.h"
#include "ModalDriver.h"
#include "PageEnv.h"

#include "common/FileUtil.h"
#include "records/Carousel.h"
#include "ui/featured/FeaturedWidget.h"
#include "ui/gameinfo/GameInfoDialog.h"
#include "ui/gameitem/GameItem.h"
#include "ui/gameitem/NewItem.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/gameitem/QtStarRating.h"
#include "ui/gameitem/WeekItem.h"
#include "ui/widgets/QtCarousel.h"
#include "ui/widgets/SlicedFill.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QLabel>
#include <QThreadPool>
#include <QToolButton>
#include <nlohmann/json.hpp>

#include <future>

using namespace tenrik::test;
using nlohmann::json;

namespace {

class FeaturedWidgetTest : public PageTest
{
protected:
    // Every reply the page can ask for is put on the service before the widget is built and shown,
    // so requests made during construction or the first show already find them.
    void SetUp() override
    {
        PageTest::SetUp();
        service.setGames({catalogueGame(1000001, "魂斗罗"), catalogueGame(1000002, "超级马里奥"),
                          catalogueGame(1000003, "街头霸王", "126", "ARCADE")});
        serveFeatured(featured());
        // Banner 1 opens game 1000001 (turn type 1), banner 2 carries a web address (turn type 2),
        // and banner 3 has turn type 3 and no target; the click test shows that type 3 opens
        // nothing.
        serveBanners({banner(1, 1000001, 1, nullptr), banner(2, 0, 2, "https://www.tenrik.net/news"),
                      banner(3, 0, 3, nullptr)});
        page = std::make_unique<FeaturedWidget>();
        page->resize(1100, 800);
        page->show();
    }
    void TearDown() override
    {
        // The page is destroyed before the base class tears down the environment it was built in.
        page.reset();
        PageTest::TearDown();
    }

    // The games are copied into a JSON array, so an empty list gives [] and later changes to a
    // game object do not reach lists already built.
    static json listOf(std::initializer_list<json> games) { return json::array_t(games); }
    // Traced by the first test: lstWeek shows game_list_hot, lstHot shows game_list_totalhot until
    // a rank tab is chosen, lstTK shows game_list_recommend and lstNew shows game_list_new. Racing
    // is an empty array, so its tab empties the rank list. The ratings "4" and "3.5" check how
    // stars are rounded.
    json featured() const
    {
        json reply = fixtures::featuredPage();
        reply["game_list_hot"] = listOf({catalogueGame(1000001, "魂斗罗"), catalogueGame(1000002, "超级马里奥")});
        reply["game_list_totalhot"] = listOf({catalogueGame(1000001, "魂斗罗")});
        reply["game_list_fight"] = listOf({catalogueGame(1000003, "街头霸王", "126", "ARCADE"),
                                           catalogueGame(1000001, "魂斗罗")});
        reply["game_list_shoot"] = listOf({catalogueGame(1000002, "超级马里奥")});
        reply["game_list_racing"] = json::array();
        reply["game_list_action"] = listOf({catalogueGame(1000002, "超级马里奥")});
        reply["game_list_recommend"] = listOf({catalogueGame(1000002, "超级马里奥"), catalogueGame(1000003, "街头霸王")});
        json fresh = catalogueGame(1000003, "街头霸王");
        fresh["rating"] = "4";
        json half = catalogueGame(1000002, "超级马里奥");
        half["rating"] = "3.5";
        reply["game_list_new"] = listOf({fresh, half});
        return reply;
    }
    // A zero id or a null address is written as JSON null, not left out, so every record has all
    // four keys. img_url points at /banners/n.png on the test service, which lets a test delay or
    // count each picture.
    json banner(int n, int64_t gameId, int turnType, const char *turnUrl) const
    {
        json b{{"img_url", service.url() + "/banners/" + std::to_string(n) + ".png"}, {"turn_type", turnType}};
        b["game_id"] = gameId ? json(gameId) : json(nullptr);
        b["turn_url"] = turnUrl ? json(turnUrl) : json(nullptr);
        return b;
    }
    // The Fault carries only a reply body, with no delay or status, for the featured endpoint.
    void serveFeatured(const json &reply)
    {
        Fault f;
        f.reply = reply;
        service.setFault(endpoint::featured, f);
    }
    // Wraps the banner array in the envelope the page reads: code 1, msg "success", and the
    // records under data.
    void serveBanners(const json &data)
    {
        Fault f;
        f.reply = json{{"code", 1}, {"msg", "success"}, {"data", data}};
        service.setFault(endpoint::adList, f);
    }
    // initData on a thread of the program's pool, as the start-up task runs it.
    int load()
    {
        // onPool hands back initData's result, so the call waits for it. Tests expect 1 on success
        // and the HTTP status, such as 502, when a request fails.
        return onPool([this] { return page->initData(std::make_shared<std::string>()); });
    }
    template <class T>
    T *child(const char *name) const { return page->findChild<T *>(QLatin1String(name)); }
    QtCarousel *carousel() const { return child<QtCarousel>("wigBanner"); }
    QListWidget *list(const char *name) const { return child<QListWidget>(name); }
    // The widget set into that row, cast to AbstractItem; qobject_cast gives null if the row holds
    // another kind of widget.
    static AbstractItem *tile(QListWidget *list, int row) { return qobject_cast<AbstractItem *>(list->itemWidget(list->item(row))); }
    // Ids in row order. Every row must hold an AbstractItem, since the result of tile() is
    // dereferenced unchecked. A game whose id could not be read shows 0.
    std::vector<int64_t> gameIds(QListWidget *l) const
    {
        std::vector<int64_t> ids;
        for (int i = 0; i < l->count(); ++i)
            ids.push_back(tile(l, i)->dbGame()->id);
        return ids;
    }
    // True once every tile in the four lists has a non-null picture; an empty list counts as
    // arrived.
    bool allCoversArrived() const
    {
        for (const char *name : {"lstWeek", "lstHot", "lstTK", "lstNew"}) {
            QListWidget *l = list(name);
            for (int i = 0; i < l->count(); ++i)
                if (tile(l, i)->iconWidget()->picture.isNull())
                    return false;
        }
        return true;
    }
    // Counts GET requests whose path ends in ".png"; the size check keeps substr within range for
    // paths of four characters or fewer.
    size_t pictureRequests() const
    {
        size_t n = 0;
        for (const auto &r : service.requests())
            if (r.method == "GET" && r.path.size() > 4 && r.path.substr(r.path.size() - 4) == ".png")
                ++n;
        return n;
    }

    // Created in SetUp and reset in TearDown, so each test gets a new page.
    std::unique_ptr<FeaturedWidget> page;
};

using Ids = std::vector<int64_t>;

} // namespace

TEST_F(FeaturedWidgetTest, FillsTheBannersAndEveryList)
{
    ASSERT_EQ(load(), 1);
    // The banners come after their pictures are fetched, so the test waits for all three before
    // checking anything.
    ASSERT_TRUE(waitUntil([&] { return carousel()->items().size() == 3; }));
    EXPECT_EQ(gameIds(list("lstWeek")), (Ids{1000001, 1000002}));
    EXPECT_EQ(gameIds(list("lstHot")), (Ids{1000001}));
    EXPECT_EQ(gameIds(list("lstTK")), (Ids{1000002, 1000003}));
    EXPECT_EQ(gameIds(list("lstNew")), (Ids{1000003, 1000002}));
    EXPECT_TRUE(qobject_cast<WeekItem *>(tile(list("lstWeek"), 0)));
    EXPECT_TRUE(qobject_cast<GameItem *>(tile(list("lstTK"), 0)));
    auto *fresh = qobject_cast<NewItem *>(tile(list("lstNew"), 0));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->rating()->starCount(), 4);
    EXPECT_EQ(qobject_cast<NewItem *>(tile(list("lstNew"), 1))->rating()->starCount(), 3) << "3.5 shows 3";
    EXPECT_EQ(tile(list("lstHot"), 0)->iconWidget()->tags, QStringList{"FC"});
    EXPECT_EQ(list("lstHot")->item(0)->sizeHint(), QSize(272, 216));
    EXPECT_EQ(tile(list("lstHot"), 0)->progressButton()->text(), "获取");

    // The banner's data is the record as compact JSON, an absent optional written as null.
    const QList<BannerItem> &items = carousel()->items();
    // Banner 1 is searched for, not taken by position, because the carousel's order follows the
    // order in which pictures arrive.
    bool seen = false;
    for (const BannerItem &item : items) {
        if (item.data.toString().contains("/banners/1.png")) {
            seen = true;
            // nlohmann::json keeps object keys sorted, so the compact dump lists game_id, img_url,
            // turn_type, turn_url in that order.
            EXPECT_EQ(item.data.toString().toStdString(),
                      R"({"game_id":1000001,"img_url":")" + service.url() + R"(/banners/1.png","turn_type":1,"turn_url":null})");
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(FeaturedWidgetTest, BannersAppearInTheOrderTheirPicturesArrive)
{
    // With delays of 600, 0 and 300 ms, picture 2 arrives first, then 3 at about 300 ms and 1 at
    // about 600 ms, which gives the expected order 2, 3, 1.
    for (const auto &[n, delay] : {std::pair{1, 600}, std::pair{2, 0}, std::pair{3, 300}}) {
        Fault f;
        f.delayMs = delay;
        service.setFault("/banners/" + std::to_string(n) + ".png", f);
    }
    ASSERT_EQ(load(), 1);
    // After 150 ms only picture 2 can have arrived, so an empty carousel shows that the page waits
    // for the whole set.
    spin(150);
    EXPECT_TRUE(carousel()->items().isEmpty()) << "nothing until every picture is there";
    ASSERT_TRUE(waitUntil([&] { return carousel()->items().size() == 3; }));
    QStringList order;
    for (const BannerItem &item : carousel()->items())
        order << QString::fromStdString(json::parse(item.data.toString().toStdString())["img_url"].get<std::string>())
                     .section('/', -1);
    EXPECT_EQ(order, (QStringList{"2.png", "3.png", "1.png"}));
}

TEST_F(FeaturedWidgetTest, RankTabsFillTheRankListAndARefillShowsTheTotalAgain)
{
    ASSERT_EQ(load(), 1);
    // The fight tab shows game_list_fight, 1000003 and then 1000001.
    auto *fight = child<QToolButton>("btnGrappleRank");
    fight->click();
    EXPECT_EQ(gameIds(list("lstHot")), (Ids{1000003, 1000001}));
    // The race car tab shows the empty racing list, so the rank list has no rows.
    child<QToolButton>("btnRaceCarRank")->click();
    EXPECT_EQ(list("lstHot")->count(), 0);
    fight->click();
    // The page is loaded again while the fight tab is still checked.
    ASSERT_EQ(load(), 1);
    EXPECT_TRUE(fight->isChecked());
    EXPECT_EQ(gameIds(list("lstHot")), (Ids{1000001})) << "a refill shows the total list";
}

TEST_F(FeaturedWidgetTest, BannerClicksOpenDetailsOrWebPagesOnly)
{
    ASSERT_EQ(load(), 1);
    QtCarousel *banners = carousel();
    // Emits the carousel's click signal with the record dumped as JSON, then spins the event loop
    // for 50 ms so the handler runs before the next click.
    auto click = [&](const json &record) {
        emit banners->clicked(0, QString::fromStdString(record.dump()));
        spin(50);
    };
    std::string shown;
    // Each dialog the click opens is rejected. A GameInfoDialog also records which game it showed,
    // so the test can tell which game was opened.
    auto ran = onModal([&](QDialog *dialog) {
        if (auto *info = qobject_cast<GameInfoDialog *>(dialog))
            shown = info->game().gameid;
        dialog->reject();
    });
    // The clicked record's id, 1000002, is what opens, not the 1000001 the served banner carried.
    click(banner(1, 1000002, 1, nullptr));
    // Up to 10 s, because the details are fetched from the service before the dialog shows.
    ASSERT_TRUE(waitUntil([&] { return *ran; }, 10000));
    EXPECT_EQ(shown, "1000002");

    // Of these eight clicks only the https and http addresses reach the opener. The file,
    // javascript and custom schemes, the null address, the type-3 banner with an address and the
    // type-1 banner without an id open nothing, and so do the empty data and the data that is not
    // JSON.
    click(banner(2, 0, 2, "https://www.tenrik.net/news"));
    click(banner(2, 0, 2, "http://127.0.0.1/a"));
    click(banner(2, 0, 2, "file:///etc/passwd"));
    click(banner(2, 0, 2, "javascript:alert(1)"));
    click(banner(2, 0, 2, "tenrik://run"));
    click(banner(2, 0, 2, nullptr));
    click(banner(3, 0, 3, "https://www.tenrik.net/three"));
    click(banner(1, 0, 1, nullptr));
    emit banners->clicked(0, QString());
    emit banners->clicked(0, QStringLiteral("not json"));
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[0], QUrl("https://www.tenrik.net/news"));
    EXPECT_EQ(urls.opened[1], QUrl("http://127.0.0.1/a"));
    // Only the first click asked the service for game details.
    EXPECT_EQ(service.count(endpoint::gameInfo), 1u) << "a banner without a game id opens nothing";
}

// A banner that links to a page, with no browser to open it: the address is told in text the
// player can copy.
TEST_F(FeaturedWidgetTest, ABannerPageWithoutABrowserTellsTheAddressInCopyableText)
{
    ASSERT_EQ(load(), 1);
    // With both handlers removed and `none` kept alive for the whole test, the page is left with
    // no way to open the address.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    tenrik::test::NoDesktopOpener none;
    tenrik::test::BoxCopy box;
    auto told = onModal([&](QDialog *b) { box = tenrik::test::copyFromBox(b); });
    emit carousel()->clicked(0, QString::fromStdString(banner(2, 0, 2, "https://www.tenrik.net/news").dump()));
    ASSERT_TRUE(waitUntil([&] { return *told; }, 10000));
    EXPECT_TRUE(box.plain);
    // The expected text is built with the same translation context and argument, so it matches
    // whichever translation is loaded.
    EXPECT_EQ(box.text, QCoreApplication::translate("DesktopOpen", "系统未能打开浏览器，请手动访问：\n%1")
                            .arg(QStringLiteral("https://www.tenrik.net/news")));
    EXPECT_TRUE(box.copied.contains(QStringLiteral("https://www.tenrik.net/news"))) << box.copied.toStdString();
}

TEST_F(FeaturedWidgetTest, MissingListsAndOddNumbersShowEmptyValues)
{
    json reply = featured();
    // new is removed outright and totalhot is null, two different ways for a list to be missing.
    reply.erase("game_list_new");
    reply["game_list_totalhot"] = nullptr;
    json odd = catalogueGame(1000001, "魂斗罗");
    odd["rating"] = "很好";
    json noRating = catalogueGame(1000002, "超级马里奥");
    noRating.erase("rating");
    json badId = catalogueGame(1000003, "街头霸王");
    // A non-numeric id; the tile below reads it as 0 and keeps the name.
    badId["gameid"] = "abc";
    reply["game_list_recommend"] = listOf({odd, noRating, badId});
    reply["game_list_action"] = listOf({odd});
    // odd was already copied into the recommend and action lists, so only the hot list holds the
    // game with an empty id.
    odd["gameid"] = "";
    reply["game_list_hot"] = listOf({odd});
    serveFeatured(reply);
    // An empty banner array leaves the carousel empty.
    serveBanners(json::array());

    ASSERT_EQ(load(), 1);
    EXPECT_EQ(list("lstNew")->count(), 0);
    EXPECT_EQ(list("lstHot")->count(), 0);
    EXPECT_TRUE(carousel()->items().isEmpty());
    QListWidget *tk = list("lstTK");
    // All three recommended games get tiles, including the unparsable rating, the missing rating
    // and the bad id.
    ASSERT_EQ(tk->count(), 3);
    AbstractItem *unusable = tile(tk, 2);
    EXPECT_EQ(unusable->dbGame()->id, 0);
    EXPECT_EQ(unusable->dbGame()->name, "街头霸王");
    EXPECT_TRUE(unusable->progressButton()->isHidden()) << "nothing to get for a game without an id";
    // The game with the empty id still gets its row in lstWeek.
    ASSERT_EQ(list("lstWeek")->count(), 1);

    // Tabs whose lists are absent show them empty.
    child<QToolButton>("btnTotalRank")->click();
    EXPECT_EQ(list("lstHot")->count(), 0);
    // The action list holds the game with the odd rating, so this tab shows one row.
    child<QToolButton>("btnMovementRank")->click();
    EXPECT_EQ(list("lstHot")->count(), 1);
}

TEST_F(FeaturedWidgetTest, AFailedRequestLeavesThePageAndReportsTheCode)
{
    ASSERT_EQ(load(), 1);
    Fault down;
    down.httpStatus = 502;
    // Only the banner request fails, with 502; the featured reply is still served.
    service.setFault(endpoint::adList, down);
    FileUtil::clearDir(TkUtil::cacheDir); // the replies are cached for 12 hours
    // Called once beforehand so that only toasts raised by the next load are checked below.
    toasts();
    EXPECT_EQ(load(), 502);
    EXPECT_FALSE(toasts().empty());
    EXPECT_EQ(gameIds(list("lstWeek")), (Ids{1000001, 1000002})) << "the page keeps what it showed";
}

TEST_F(FeaturedWidgetTest, ASecondFillingAsksForNoPicture)
{
    // A 60×60 JPEG served for the QR code; initQr fetches it.
    service.addFile("/images/tksbnew.jpg", encodedPicture(QSize(60, 60), "JPG", Qt::darkGreen));
    ASSERT_EQ(load(), 1);
    page->initQr();
    ASSERT_TRUE(waitUntil([&] { return carousel()->items().size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return !child<QLabel>("lblQr")->pixmap().isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return allCoversArrived(); }));
    const size_t first = pictureRequests();
    // At least the three banner pictures and one more png.
    EXPECT_GE(first, 3u + 1u);
    EXPECT_EQ(service.count("/images/tksbnew.jpg"), 1u);

    // The request log is cleared, so the counts below cover only the second filling.
    service.clearRequests();
    page->hide();
    page->show();
    ASSERT_EQ(load(), 1);
    page->initQr();
    ASSERT_TRUE(waitUntil([&] { return carousel()->items().size() == 3; }));
    spin(100);
    // Neither the banner pictures nor the QR code are fetched again on the second filling.
    EXPECT_EQ(pictureRequests(), 0u);
    EXPECT_EQ(service.count("/images/tksbnew.jpg"), 0u);
}

// A reply far longer than the page (a service gone wrong): each list shows its first twenty
// games, rank tabs included, and only the first ten banners are fetched.
TEST_F(FeaturedWidgetTest, ALongReplyShowsTwentyGamesAListAndTenBanners)
{
    json reply = fixtures::featuredPage();
    json games = json::array();
    // 100 games in each of five lists and 60 banners, both far above what the page shows.
    for (int i = 0; i < 100; ++i)
        games.push_back(catalogueGame(1000001 + i, "游戏" + std::to_string(i)));
    for (const char *key : {"game_list_hot", "game_list_totalhot", "game_list_fight", "game_list_recommend",
                            "game_list_new"})
        reply[key] = games;
    serveFeatured(reply);
    json banners = json::array();
    for (int n = 1; n <= 60; ++n)
        banners.push_back(banner(n, 0, 3, nullptr));
    serveBanners(banners);

    ASSERT_EQ(load(), 1);
    // Ids 1000001 to 1000020, the first twenty games of the reply.
    Ids first20;
    for (int i = 0; i < 20; ++i)
        first20.push_back(1000001 + i);
    // The tiles come a few each turn of the event loop.
    EXPECT_LT(list("lstNew")->count(), 20);
    // Waits until SlicedFill has stopped adding tiles to that list, then reads its ids.
    auto filled = [&](const char *name) {
        EXPECT_TRUE(waitUntil([&] { return !SlicedFill::running(list(name)); })) << name;
        return gameIds(list(name));
    };
    for (const char *name : {"lstWeek", "lstHot", "lstTK", "lstNew"})
        EXPECT_EQ(filled(name), first20) << name;
    // The fight list also holds 100 games and is cut to twenty like the others.
    child<QToolButton>("btnGrappleRank")->click();
    EXPECT_EQ(filled("lstHot"), first20);
    ASSERT_TRUE(waitUntil([&] { return carousel()->items().size() == 10; }));
    // A further 200 ms with no eleventh banner shows that the count has stopped at ten, not merely
    // passed it.
    spin(200);
    EXPECT_EQ(carousel()->items().size(), 10);
    size_t bannerRequests = 0;
    for (const auto &r : service.requests())
        bannerRequests += r.path.rfind("/banners/", 0) == 0 ? 1 : 0;
    EXPECT_EQ(bannerRequests, 10u);
}
