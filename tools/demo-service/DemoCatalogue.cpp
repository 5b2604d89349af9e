/*
 * Builds the demo service's JSON replies from files in a data folder. The constructor loads seven
 * files and replaces every "{base}" inside their strings with the base address. It also requires a
 * "games" array. Game queries search that array by gameid, and fullGame expands each hit into a
 * full record. Names come from the platform and category tables, and sizes come from the game's
 * zip under the packages folder. The loaded data is not changed after construction; registerUser
 * is the only call that changes state, by advancing the next uid.
 */
#include "DemoCatalogue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "common/Md5.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Every "{base}" inside the strings of the value, recursively.
void replaceBase(json &value, const std::string &base)
{
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        for (size_t at = text.find("{base}"); at != std::string::npos; at = text.find("{base}", at + base.size()))
            text.replace(at, 6, base);
        value = text;
    } else if (value.is_structured()) {
        // Looping over a structured value visits array elements and object values, so object keys
        // are never rewritten.
        for (auto &child : value)
            replaceBase(child, base);
    }
}

json readJson(const std::string &dir, const std::string &name, const std::string &base)
{
    std::ifstream in(fs::path(dir) / name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name + " in " + dir);
    // Parsing with exceptions off returns a discarded value on bad input, which is turned into a
    // runtime_error naming the file.
    json value = json::parse(in, nullptr, false);
    if (value.is_discarded())
        throw std::runtime_error(name + " is not valid JSON");
    replaceBase(value, base);
    return value;
}

std::string md5OfFile(const fs::path &path, uint64_t &size)
{
    std::ifstream in(path, std::ios::binary);
    Md5 md5;
    char buffer[65536];
    size = 0;
    // Reads 64 KiB blocks until the stream fails, counting the last short block through gcount. A
    // file that cannot be opened leaves size 0 and gives the digest of no input.
    while (in) {
        in.read(buffer, sizeof(buffer));
        const auto got = in.gcount();
        if (got > 0) {
            md5.update(buffer, static_cast<uint32_t>(got));
            size += static_cast<uint64_t>(got);
        }
    }
    return md5.finalize().hexdigest();
}

std::string text(const json &object, const char *key, const std::string &fallback = std::string())
{
    const auto it = object.find(key);
    // A missing key and a value that is not a string both give the fallback, so numbers in the
    // data files read as the fallback.
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Whether a game's "|"-separated language names hold the name ("英文" in "简体中文|英文").
bool speaks(const json &game, const std::string &language)
{
    std::stringstream names(text(game, "language"));
    for (std::string name; std::getline(names, name, '|');)
        if (name == language)
            return true;
    return false;
}

} // namespace

DemoCatalogue::DemoCatalogue(const std::string &dataDir, const std::string &packagesDir,
                             const std::string &base)
    : m_packagesDir(packagesDir), m_base(base)
{
    m_catalogue = readJson(dataDir, "catalogue.json", base);
    m_carousel = readJson(dataDir, "carousel.json", base);
    m_modules = readJson(dataDir, "modules.json", base);
    m_emulators = readJson(dataDir, "emulators.json", base);
    m_contact = readJson(dataDir, "contact.json", base);
    m_update = readJson(dataDir, "update.json", base);
    m_newerUpdate = readJson(dataDir, "update-newer.json", base);
    if (!m_catalogue.contains("games") || !m_catalogue["games"].is_array())
        throw std::runtime_error("catalogue.json has no game list");
}

const json *DemoCatalogue::findGame(const std::string &gameid) const
{
    // A linear scan where the first game with the gameid wins. It returns null when none matches.
    for (const auto &game : m_catalogue["games"])
        if (text(game, "gameid") == gameid)
            return &game;
    return nullptr;
}

json DemoCatalogue::fullGame(const json &game) const
{
    const std::string id = text(game, "gameid");
    const std::string platform = text(game, "emulatorid");
    std::string platformShort;
    // There is no break, so the last matching platform wins; an unknown id leaves the short name
    // empty.
    for (const auto &p : m_catalogue["platforms"])
        if (text(p, "id") == platform)
            platformShort = text(p, "short");
    std::string categoryShort;
    for (const auto &c : m_catalogue["categories"])
        if (text(c, "id") == text(game, "categoryid"))
            categoryShort = text(c, "short");

    uint64_t size = 0;
    const fs::path package = fs::path(m_packagesDir) / "games" / (id + ".zip");
    std::error_code ec;
    // A missing package leaves the size at 0.
    if (fs::exists(package, ec))
        size = fs::file_size(package, ec);
    // Megabytes with two decimals, rounded up: the demo's packages are a few hundred bytes, and
    // "0.00" would say there is nothing to download.
    const uint64_t hundredths = (size * 100 + 1024 * 1024 - 1) / (1024 * 1024);
    char megabytes[32];
    std::snprintf(megabytes, sizeof(megabytes), "%llu.%02llu", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));

    // Three fields carry the package size: "filesize" as text, "needsize" as twice that number,
    // and "size" as the megabyte text. The remaining fields come from the game entry or are fixed
    // values and nulls.
    json full = {
        {"allscreens", json::array({"/screens/" + id + "-1.png", "/screens/" + id + "-2.png"})},
        {"app_alias_name", nullptr}, {"bad", "3"}, {"carfreestr", ""},
        {"categoryid", text(game, "categoryid")}, {"categoryshortname", categoryShort},
        {"description", text(game, "description")}, {"directx", nullptr}, {"dotnet", nullptr},
        {"download_price", "0"}, {"downloads", text(game, "downloads", "0")}, {"emucore", nullptr},
        {"emulatorid", platform}, {"emulatorshortname", platformShort}, {"fbnname", nullptr},
        {"fee", "0"}, {"fid", id}, {"filename", id + ".zip"}, {"filesize", std::to_string(size)},
        {"gameid", id}, {"gamename", text(game, "gamename")}, {"good", "97"},
        {"icon", "/icons/" + id + ".png"}, {"is_comment", "1"}, {"is_control", "0"},
        {"is_copyright", "1"}, {"is_download", "1"}, {"is_fight", "0"}, {"is_handle", "1"},
        {"is_ol", "0"}, {"is_pk", "0"}, {"is_pthrough", "0"}, {"is_try", "0"}, {"isrootdir", "0"},
        {"language", text(game, "language")}, {"max", "2"}, {"min", "1"},
        {"needsize", static_cast<int64_t>(size * 2)}, {"orgname", text(game, "orgname")},
        {"package_name", nullptr}, {"pcver", nullptr}, {"playurl", nullptr},
        {"rating", text(game, "rating", "4.0")}, {"req_device_version", nullptr},
        {"req_system_version", nullptr}, {"share_reason", nullptr}, {"size", std::string(megabytes)},
        {"start_sell_time", nullptr}, {"storeurl", nullptr}, {"topicon", nullptr},
        {"tv_icon", nullptr}, {"uid", "0"}, {"updatedtime", text(game, "updatedtime")},
        {"username", "tenrik"}, {"vcver", nullptr}, {"version", "1.0"}, {"versioncode", "1"},
        {"video_thumbnail", nullptr}, {"video_url", nullptr}, {"vr", "0"},
    };
    return full;
}

json DemoCatalogue::gamesById(const json &ids) const
{
    json games = json::array();
    // Unknown ids are skipped, so the list can be shorter than ids. Each id must be a JSON string,
    // since get<std::string> throws otherwise.
    for (const auto &id : ids)
        if (const json *game = findGame(id.get<std::string>()))
            games.push_back(fullGame(*game));
    return games;
}

json DemoCatalogue::featured() const
{
    const json &layout = m_catalogue["featured"];
    json page = {{"status", 1}, {"msg", "success"}};
    // Each layout key picks its form by prefix or name: "game_list_" lists, "game_top", "ads_"
    // lists and "special_list". Keys matching none of these are left out of the page.
    for (const auto &[key, value] : layout.items()) {
        if (key.rfind("game_list_", 0) == 0) {
            page[key] = gamesById(value);
        } else if (key == "game_top") {
            if (const json *game = findGame(value.get<std::string>()))
                page[key] = fullGame(*game);
        } else if (key.rfind("ads_", 0) == 0) {
            json ads = json::array();
            // order_num counts from 1 within each ads list, in file order.
            int order = 1;
            for (const auto &ad : value) {
                ads.push_back({{"action", text(ad, "action")}, {"ad_id", text(ad, "id")},
                               {"attach_id", nullptr}, {"desc", text(ad, "title")}, {"device", "pc"},
                               {"group_id", "1"}, {"icon", text(ad, "icon")}, {"id", text(ad, "id")},
                               {"needlogin", "0"}, {"order_num", std::to_string(order++)},
                               {"target", text(ad, "target")}, {"title", text(ad, "title")},
                               {"version", "1"}});
            }
            page[key] = ads;
        } else if (key == "special_list") {
            json specials = json::array();
            for (const auto &special : value) {
                const std::string id = text(special, "id");
                // "count" is the size of the special's own "games" list, as text; the games
                // themselves are not looked up.
                specials.push_back({{"banner", "/special/" + id + ".png"}, {"commentcount", 0},
                                    {"count", std::to_string(special["games"].size())},
                                    {"desc", text(special, "desc")}, {"icon", "/special/" + id + "-icon.png"},
                                    {"id", id}, {"name", text(special, "name")}});
            }
            page[key] = specials;
        }
    }
    return page;
}

json DemoCatalogue::groups() const
{
    const auto &games = m_catalogue["games"];
    // Counts go out as text. count compares a game field exactly, and speakers matches a name
    // among the "|"-separated language names.
    const auto count = [&](const char *key, const std::string &id) {
        int n = 0;
        for (const auto &game : games)
            if (text(game, key) == id)
                ++n;
        return std::to_string(n);
    };
    const auto speakers = [&](const std::string &language) {
        return std::to_string(std::count_if(games.begin(), games.end(),
                                            [&](const json &game) { return speaks(game, language); }));
    };
    json result = json::object();
    // Only the groups themselves: the program puts its own "全部" (id 0) before each list.
    json categories = json::array();
    for (const auto &c : m_catalogue["categories"])
        categories.push_back({{"count", count("categoryid", text(c, "id"))}, {"id", text(c, "id")},
                              {"name", text(c, "name")}});
    json platforms = json::array();
    for (const auto &p : m_catalogue["platforms"])
        platforms.push_back({{"count", count("emulatorid", text(p, "id"))}, {"id", text(p, "id")},
                             {"name", text(p, "name")}});
    json languages = json::array();
    for (const auto &l : m_catalogue["languages"])
        languages.push_back({{"count", speakers(text(l, "name"))}, {"id", text(l, "id")},
                             {"name", text(l, "name")}});
    result["categorygroup"] = categories;
    result["emulatorgroup"] = platforms;
    result["languagegroup"] = languages;
    return result;
}

json DemoCatalogue::gameList(int page, int pageSize, const std::string &categoryid,
                             const std::string &emulatorid, const std::string &language,
                             const std::string &keyword, const std::string &orderby) const
{
    std::string languageName;
    // The filter gives a language id, but games list language names, so the id is turned into its
    // name. An id missing from the table leaves the name empty.
    for (const auto &l : m_catalogue["languages"])
        if (text(l, "id") == language)
            languageName = text(l, "name");

    std::vector<json> matching;
    for (const auto &game : m_catalogue["games"]) {
        if (!categoryid.empty() && text(game, "categoryid") != categoryid)
            continue;
        if (!emulatorid.empty() && text(game, "emulatorid") != emulatorid)
            continue;
        if (!language.empty() && !speaks(game, languageName))
            continue;
        // The keyword is a case-sensitive substring match on either gamename or orgname.
        if (!keyword.empty() && text(game, "gamename").find(keyword) == std::string::npos &&
            text(game, "orgname").find(keyword) == std::string::npos)
            continue;
        matching.push_back(game);
    }
    const auto number = [](const json &game, const char *key) {
        return std::atof(text(game, key, "0").c_str());
    };
    // stable_sort keeps file order among equal keys. "new" compares updatedtime as text, "hot"
    // compares downloads, and any other value compares rating. atof reads both numbers, so text
    // that is not a number counts as 0.
    if (orderby == "new")
        std::stable_sort(matching.begin(), matching.end(), [&](const json &a, const json &b) {
            return text(a, "updatedtime") > text(b, "updatedtime");
        });
    else if (orderby == "hot")
        std::stable_sort(matching.begin(), matching.end(), [&](const json &a, const json &b) {
            return number(a, "downloads") > number(b, "downloads");
        });
    else
        std::stable_sort(matching.begin(), matching.end(), [&](const json &a, const json &b) {
            return number(a, "rating") > number(b, "rating");
        });

    // A page below 1 counts as 1, and the page size is at least 1. Page 3 of size 10 starts at
    // index 20. A start past the end gives an empty list, while count still reports every match.
    pageSize = std::max(1, pageSize);
    const size_t first = static_cast<size_t>(std::max(page, 1) - 1) * static_cast<size_t>(pageSize);
    json games = json::array();
    for (size_t i = first; i < matching.size() && i < first + static_cast<size_t>(pageSize); ++i)
        games.push_back(fullGame(matching[i]));

    // The group counts come from groups() and cover the whole catalogue, not just the filtered
    // matches.
    json reply = groups();
    reply["count"] = std::to_string(matching.size());
    reply["gamelist"] = games;
    reply["msg"] = "success";
    reply["status"] = 1;
    return reply;
}

json DemoCatalogue::gameInfo(const std::string &gameid) const
{
    if (const json *game = findGame(gameid))
        return {{"status", 1}, {"msg", "success"}, {"gameinfo", fullGame(*game)}};
    return {{"status", 0}, {"msg", "游戏不存在"}};
}

json DemoCatalogue::searchNames(const std::string &keyword) const
{
    json names = json::array();
    for (const auto &game : m_catalogue["games"]) {
        const std::string name = text(game, "gamename");
        // An empty keyword returns no names, unlike gameList, where an empty keyword filters
        // nothing.
        if (!keyword.empty() && (name.find(keyword) != std::string::npos ||
                                 text(game, "orgname").find(keyword) != std::string::npos))
            names.push_back(name);
    }
    return {{"status", 1}, {"msg", "success"}, {"data", names}};
}

json DemoCatalogue::registerUser()
{
    std::random_device device;
    // The uid comes from m_nextUid and advances by one per call. The ticket is two random_device
    // values in hex, unrelated to the uid.
    const std::string uid = std::to_string(m_nextUid++);
    std::ostringstream ticket;
    ticket << std::hex << device() << device();
    return {{"_run_time", 0.002}, {"msg", "success"}, {"prohibited", false}, {"status", 1},
            {"ticket", ticket.str()}, {"uid", uid}, {"username", "游客" + uid}};
}

json DemoCatalogue::downloadUrl(const std::string &gameid, const std::string &ticket) const
{
    // Only an empty ticket is refused, with -9, the code the client answers by clearing its stored
    // ticket; any non-empty ticket is accepted.
    if (ticket.empty())
        return {{"status", -9}, {"msg", "登录已失效"}};
    if (!findGame(gameid))
        return {{"status", 0}, {"msg", "游戏不存在"}};
    // Every url and list field points to this one package address under the base.
    const std::string file = m_base + "/packages/games/" + gameid + ".zip";
    json md5 = nullptr;
    const fs::path package = fs::path(m_packagesDir) / "games" / (gameid + ".zip");
    std::error_code ec;
    // filemd5 stays null when the package is absent. Otherwise it is the hex MD5 of the whole
    // file, computed again on each call.
    if (fs::exists(package, ec)) {
        uint64_t size = 0;
        md5 = md5OfFile(package, size);
    }
    return {{"filelist", json::array({file})},
            {"filelist2", json::array({file})},
            {"filemd5", md5},
            {"fileurl", file},
            {"fileurl2", file},
            {"msg", "success"},
            {"source_data", {{"address", "Tenrik 演示服务"}, {"share_name", "tenrik"}}},
            {"status", 1},
            {"volume", "0"},
            {"volumeurl", nullptr}};
}
