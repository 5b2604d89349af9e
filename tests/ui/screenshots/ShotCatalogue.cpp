/*
 * Builds the shots' catalogue from twelve titles in two languages, each turned into a record whose
 * cover and four screenshots are drawn and added as files on the shot's test service.
 * serveFeatured builds the featured lists from those records and sets them, together with three
 * banners and a QR picture, as fixed replies of the featured and ad endpoints.
 * ensurePageEnvironment prepares the library, the signal hub, the download manager and the Games
 * folder once per process. The page shots call it before any page is made.
 */
#include "ShotCatalogue.h"

#include "app/Config.h"
#include "app/TkUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "support/ServiceFixtures.h"
#include "ui/base/SignalMgr.h"

#include <QDir>

#include <filesystem>

using nlohmann::json;
namespace fixtures = tenrik::test::fixtures;
namespace endpoint = tenrik::test::endpoint;

namespace tenrik::shots {

namespace {

// Each row holds the Chinese name, the English name, the platform (emulator) id as text, and the
// platform's short name.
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

} // namespace

const int kTitleCount = static_cast<int>(std::size(kTitles));

// Wraps around the table, so 13 gives title 1; the index is expected to be non-negative.
const Title &title(int index)
{
    return kTitles[index % kTitleCount];
}

void ensurePageEnvironment()
{
    // The lambda runs once per process through the static's initialization. Storage is opened
    // before init, and the signal hub and the download manager are created and left alive for the
    // run.
    static bool done = [] {
        DbUtil::initStorage(TkUtil::appDir + L"/tenrik.db");
        DbUtil::init();
        new SignalMgr;
        DownloadMgr::create();
        const std::wstring games = TkUtil::appDir + L"/Games";
        std::filesystem::create_directories(std::filesystem::path(games));
        // The Games folder is created before it becomes the ROM path.
        Config::setRomPath(games);
        return true;
    }();
    (void)done;
}

// The id uses the unwrapped index, so index 12 shows title 0 with the id 1000112. File paths carry
// the language, so the files of both languages can stay side by side on the service.
json catalogueGame(ShotContext &c, int index)
{
    const Title &t = kTitles[index % kTitleCount];
    const int id = 1000100 + index;
    const std::string lang = c.language.toStdString();
    const QString name = c.text(t.zh, t.en);
    json g = fixtures::game(id, name.toStdString(), t.platform, t.shortname);
    const std::string icon = "/shots/" + lang + "/icon-" + std::to_string(id) + ".png";
    // The cover's hue is (index × 37) mod 360, so index 10 gives 10. Each screenshot shifts that
    // hue by 50 per screen.
    c.service.addFile(icon, encode(coverPicture(name, QSize(272, 170), (index * 37) % 360), "PNG"));
    g["icon"] = icon;
    json screens = json::array();
    for (int s = 0; s < 4; ++s) {
        const std::string path = "/shots/" + lang + "/screen-" + std::to_string(id) + "-" + std::to_string(s) + ".png";
        c.service.addFile(path, encode(screenPicture(QSize(480, 320), (index * 37 + s * 50) % 360), "PNG"));
        screens.push_back(path);
    }
    g["allscreens"] = screens;
    // The rating runs 3, 4, 5 by index. The size reads (index × 7 mod 40) + 1, then the last digit
    // of the index, then 0, so index 3 gives "22.30".
    g["rating"] = std::to_string(3 + index % 3);
    g["size"] = std::to_string(1 + index * 7 % 40) + "." + std::to_string(index % 10) + "0";
    // Category and language alternate with the index's parity; every title shares the same
    // description.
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

// Each list is built from fresh catalogueGame calls, so every listed record also adds its files to
// the service again. The lists are set as a fixed reply of the featured endpoint.
void serveFeatured(ShotContext &c)
{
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
    // The banners show titles 0, 2 and 4 with the ids 1000100, 1000102 and 1000104 and the hues
    // 200, 250 and 300. Their picture addresses are full URLs on the test service.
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
}

} // namespace tenrik::shots
