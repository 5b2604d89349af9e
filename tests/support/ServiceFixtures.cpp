/*
 * Builds the JSON replies the test service sends and record tests parse, one function per kind of
 * reply, each building a new value with no state kept between calls. Larger replies are made from
 * smaller ones: featuredPage from game, adItem and specialItem, modules from moduleItem, emulators
 * from emulator, while gameList wraps whatever game array the caller passes. Ids go in as integers
 * and come out as decimal text, so a test can predict every path and name derived from an id.
 */
#include "support/ServiceFixtures.h"

using nlohmann::json;

namespace tenrik::test::fixtures {

// Every id-derived field comes from the one text sid: id 1001 gives gameid and fid "1001",
// filename "game1001.zip", icon "/icons/1001.png" and screens "/screens/1001-1.png" and "-2.png".
// An empty name falls back to "游戏" plus the id. Of the non-null values, needsize alone is a JSON
// number; counts such as downloads, filesize and size are text.
json game(int id, const std::string &name, const std::string &emulatorid,
          const std::string &emulatorshortname, const std::string &categoryid)
{
    const std::string sid = std::to_string(id);
    return json{
        {"allscreens", json::array({"/screens/" + sid + "-1.png", "/screens/" + sid + "-2.png"})},
        {"app_alias_name", nullptr},
        {"bad", "2"},
        {"carfreestr", ""},
        {"categoryid", categoryid},
        {"categoryshortname", "act"},
        {"description", "游戏 " + sid + " 的介绍"},
        {"directx", nullptr},
        {"dotnet", nullptr},
        {"download_price", "0"},
        {"downloads", "1024"},
        {"emucore", nullptr},
        {"emulatorid", emulatorid},
        {"emulatorshortname", emulatorshortname},
        {"fbnname", nullptr},
        {"fee", "0"},
        {"fid", sid},
        {"filename", "game" + sid + ".zip"},
        {"filesize", "262144"},
        {"gameid", sid},
        {"gamename", name.empty() ? "游戏" + sid : name},
        {"good", "98"},
        {"icon", "/icons/" + sid + ".png"},
        {"is_comment", "1"},
        {"is_control", "0"},
        {"is_copyright", "0"},
        {"is_download", "1"},
        {"is_fight", "0"},
        {"is_handle", "1"},
        {"is_ol", "0"},
        {"is_pk", "0"},
        {"is_pthrough", "0"},
        {"is_try", "0"},
        {"isrootdir", "0"},
        {"language", "中文|英文"},
        {"max", "2"},
        {"min", "1"},
        {"needsize", 4194304},
        {"orgname", "Game " + sid},
        {"package_name", nullptr},
        {"pcver", nullptr},
        {"playurl", nullptr},
        {"rating", "4.5"},
        {"req_device_version", nullptr},
        {"req_system_version", nullptr},
        {"share_reason", nullptr},
        {"size", "0.25"},
        {"start_sell_time", nullptr},
        {"storeurl", nullptr},
        {"topicon", nullptr},
        {"tv_icon", nullptr},
        {"uid", "0"},
        {"updatedtime", "2024-05-01 10:00:00"},
        {"username", "tenrik"},
        {"vcver", nullptr},
        {"version", "1.0"},
        {"versioncode", "1"},
        {"video_thumbnail", nullptr},
        {"video_url", nullptr},
        {"vr", "0"},
    };
}

// Keeps the id scheme of game but fixes the platform to emulator 125 "fc", with needsize 1024 and
// size "0.1" instead of game's values.
json minimalGame(int id)
{
    const std::string sid = std::to_string(id);
    return json{{"categoryshortname", "act"}, {"emulatorid", "125"}, {"emulatorshortname", "fc"},
                {"gameid", sid},           {"gamename", "游戏" + sid}, {"icon", "/icons/" + sid + ".png"},
                {"needsize", 1024},        {"size", "0.1"}};
}

// count becomes text: groupItem("1", "动作", 2) gives {"count":"2","id":"1","name":"动作"}.
json groupItem(const std::string &id, const std::string &name, int count)
{
    return json{{"count", std::to_string(count)}, {"id", id}, {"name", name}};
}

json gameList(const json &games)
{
    // count is the size of the array passed in, as text; the three filter groups and their counts
    // stay fixed whatever games holds, and TestService::normalReply later overwrites count with
    // the number of matching games.
    return json{
        {"categorygroup", json::array({groupItem("0", "全部", 3), groupItem("1", "动作", 2),
                                       groupItem("2", "射击", 1)})},
        {"count", std::to_string(games.size())},
        {"emulatorgroup", json::array({groupItem("0", "全部", 3), groupItem("125", "FC", 2),
                                       groupItem("121", "SFC", 1)})},
        {"gamelist", games},
        {"languagegroup", json::array({groupItem("0", "全部", 3), groupItem("1", "中文", 2)})},
        {"msg", "success"},
        {"status", 1},
    };
}

json adItem(int id)
{
    // attach_id joins "10" and the id as text, not a sum: id 2 gives "102", id 12 gives "1012".
    const std::string sid = std::to_string(id);
    return json{{"action", "game"}, {"ad_id", sid},        {"attach_id", "10" + sid},
                {"desc", "广告"},   {"device", "pc"},      {"group_id", "1"},
                {"icon", "/ads/" + sid + ".png"},          {"id", sid},
                {"needlogin", "0"}, {"order_num", sid},    {"target", nullptr},
                {"title", "广告" + sid}, {"version", "1"}};
}

json specialItem(int id)
{
    const std::string sid = std::to_string(id);
    // commentcount is a JSON number while count is text.
    return json{{"banner", "/special/" + sid + ".png"}, {"commentcount", 3}, {"count", "2"},
                {"desc", "专题"}, {"icon", nullptr}, {"id", sid}, {"name", "专题" + sid}};
}

json featuredPage()
{
    // Empty lists appear in two forms, game_list_racing as an empty array and game_list_shoot as
    // null. Game 1004 sits on emulator 121 "sfc" in category 2; 1001 appears in several lists and
    // as game_top, each its own copy.
    return json{
        {"ads_index_gamedetail", json::array({adItem(1)})},
        {"ads_index_left", json::array({adItem(2), adItem(3)})},
        {"game_list_action", json::array({game(1001), game(1002)})},
        {"game_list_fight", json::array({game(1003)})},
        {"game_list_hot", json::array({game(1001), game(1004, "", "121", "sfc", "2")})},
        {"game_list_new", json::array({game(1002)})},
        {"game_list_racing", json::array()},
        {"game_list_recommend", json::array({game(1004, "", "121", "sfc", "2")})},
        {"game_list_shoot", nullptr},
        {"game_list_totalhot", json::array({game(1001)})},
        {"game_top", game(1001)},
        {"special_list", json::array({specialItem(1)})},
        {"msg", "success"},
        {"status", 1},
    };
}

json carousel()
{
    // Type 1 names game 1001 with a null turn_url, type 2 has a null game_id and a link instead;
    // success is reported in "code", not "status".
    return json{{"code", 1},
                {"data", json::array({json{{"game_id", 1001}, {"img_url", "/carousel/1.png"},
                                           {"turn_type", 1}, {"turn_url", nullptr}},
                                      json{{"game_id", nullptr}, {"img_url", "/carousel/2.png"},
                                           {"turn_type", 2}, {"turn_url", "http://127.0.0.1/news"}}})},
                {"msg", "success"}};
}

json downloadUrl(const std::string &baseUrl, int gameid)
{
    const std::string file = baseUrl + "/files/game" + std::to_string(gameid) + ".zip";
    return json{{"filelist", json::array({file})},
                {"filelist2", json::array({file})},
                {"filemd5", nullptr},
                {"fileurl", file},
                {"fileurl2", file},
                {"msg", "success"},
                {"source_data", json{{"address", "本地测试"}, {"share_name", "tenrik"}}},
                {"status", 1},
                {"volume", "0"},
                {"volumeurl", nullptr}};
}

json userInfo(int uid)
{
    const std::string sid = std::to_string(uid);
    // uid 7 gives ticket "ticket-7" and username "guest7".
    return json{{"_run_time", 0.01}, {"msg", "success"}, {"prohibited", false}, {"status", 1},
                {"ticket", "ticket-" + sid}, {"uid", sid}, {"username", "guest" + sid}};
}

json updateInfo(const std::string &version)
{
    return json{{"description", "修复问题"}, {"downloadurl", "http://127.0.0.1/Tenrik-" + version + ".zip"},
                {"pubdate", "2024-05-01"}, {"version", version}};
}

json emulator(int id, const std::string &name)
{
    // emulatorid and emulatortype both take the id as a JSON number, unlike game's text
    // emulatorid; executeparam is "{}" wrapped in double quotes.
    return json{
        {"configtype", 1},
        {"dependencies", json::array({"1"})},
        {"description", name + " emulator"},
        {"downloadurl", "http://127.0.0.1/emulators/" + name + ".zip"},
        {"emulatorid", id},
        {"emulatortype", id},
        {"execute", json::array({name + ".exe"})},
        {"executeparam", "\"{}\""},
        {"keyconfig", json::array({json{{"defaultsource", nullptr}, {"source", "cfg/keys.cfg"},
                                        {"target", "keys.cfg"}}})},
        {"name", name},
        {"setconfig", json::array()},
        {"system", "64"},
        {"updatetime", "2024-05-01"},
        {"version", "2.6.6"},
    };
}

json emulators()
{
    // Keys are the platform codes as text, "125" and "121", the values game uses for emulatorid.
    return json{{"125", json::array({emulator(125, "fceux")})},
                {"121", json::array({emulator(121, "snes9x")})}};
}

json moduleItem(int id, const std::string &name)
{
    return json{{"desc", name + " runtime"}, {"exe_name", name + ".exe"}, {"id", id},
                {"name", name}, {"params", json::array({"/silent"})}, {"reg_name", nullptr},
                {"status", nullptr}, {"url", "http://127.0.0.1/modules/" + name + ".exe"}};
}

json modules()
{
    return json{{"code", 1}, {"data", json::array({moduleItem(1, "directx9"), moduleItem(2, "vcredist")})},
                {"msg", "success"}};
}

json contactUs()
{
    return json{{"code", 1}, {"email", "support@tenrik.test"}, {"qq", "10001"},
                {"qq_group", "20002"}, {"website", "http://127.0.0.1/"}};
}

json uploadReply(const std::string &fullurl, const std::string &url)
{
    return json{{"code", 1}, {"data", json{{"fullurl", fullurl}, {"url", url}}}, {"msg", "上传成功"},
                {"time", "2024-05-01 10:00:00"}};
}

} // namespace tenrik::test::fixtures
