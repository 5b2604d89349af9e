// Reply records: every record converts from a fixture, and fails with the JSON library's own
// error exactly where a key is missing or has the wrong type.
#include <cstdint>
#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "records/Carousel.h"
#include "records/ContactUs.h"
#include "records/DownloadUrl.h"
#include "records/EmulatorBase.h"
#include "records/FeaturedPage.h"
#include "records/Game.h"
#include "records/GameList.h"
#include "records/JsonField.h"
#include "records/ModuleResp.h"
#include "records/UpdateInfo.h"
#include "records/UploadResp.h"
#include "records/UserInfo.h"
#include "support/ServiceFixtures.h"

using nlohmann::json;
namespace fx = tenrik::test::fixtures;

namespace {

// The record's from_json is called directly on a default-constructed record, so any exception it
// throws reaches the caller.
template <class Record>
Record convert(const json &j)
{
    Record record;
    from_json(j, record);
    return record;
}

// The library's message of the failure, or "" when the conversion succeeded.
template <class Record>
std::string failure(const json &j)
{
    // Only json::exception is caught and turned into its message; any other exception passes
    // through.
    try {
        convert<Record>(j);
    } catch (const json::exception &e) {
        return e.what();
    }
    return std::string();
}

} // namespace

TEST(RecordsTest, FullGameConvertsAllSixtyKeys)
{
    const json j = fx::game(1001, "魂斗罗");
    // This checks the fixture itself, so the conversion below covers all sixty keys.
    ASSERT_EQ(j.size(), 60u);
    const auto game = convert<apifox::Game>(j);
    EXPECT_EQ(game.gameid, "1001");
    EXPECT_EQ(game.gamename, "魂斗罗");
    EXPECT_EQ(game.needsize, 4194304);
    ASSERT_TRUE(game.allscreens);
    EXPECT_EQ(game.allscreens->size(), 2u);
    // A key present with the value null reads as an absent optional.
    EXPECT_FALSE(game.app_alias_name); // null
    EXPECT_EQ(game.language.value(), "中文|英文");
    EXPECT_EQ(game.vr.value(), "0");
    EXPECT_EQ(game.description.value(), "游戏 1001 的介绍");

    // minimalGame carries the required keys; the optional ones shown here read as absent.
    const auto minimal = convert<apifox::Game>(fx::minimalGame(7));
    EXPECT_EQ(minimal.gameid, "7");
    EXPECT_FALSE(minimal.language);
    EXPECT_FALSE(minimal.allscreens);
}

TEST(RecordsTest, GameFieldRules)
{
    const json base = fx::minimalGame(1);
    struct Case
    {
        const char *what;
        std::function<void(json &)> change;
        std::string error; // "" converts
    };
    // Each case changes one key of the minimal game and gives the exact library message, "" when
    // it still converts. needsize must be a number (a boolean is refused, a float is accepted),
    // every optional text must be a string, and unknown keys are ignored.
    const std::vector<Case> cases = {
        {"needsize missing", [](json &j) { j.erase("needsize"); }, "[json.exception.out_of_range.403] key 'needsize' not found"},
        {"needsize as text", [](json &j) { j["needsize"] = "12"; }, "[json.exception.type_error.302] type must be number, but is string"},
        {"needsize as bool", [](json &j) { j["needsize"] = true; }, "[json.exception.type_error.302] type must be number, but is boolean"},
        {"needsize float", [](json &j) { j["needsize"] = 12.7; }, ""},
        {"gameid as number", [](json &j) { j["gameid"] = 5; }, "[json.exception.type_error.302] type must be string, but is number"},
        {"allscreens null", [](json &j) { j["allscreens"] = nullptr; }, ""},
        {"allscreens empty", [](json &j) { j["allscreens"] = json::array(); }, ""},
        {"allscreens of numbers", [](json &j) { j["allscreens"] = {1}; }, "[json.exception.type_error.302] type must be string, but is number"},
        {"allscreens object", [](json &j) { j["allscreens"] = json::object(); }, "[json.exception.type_error.302] type must be array, but is object"},
        {"optional text as number", [](json &j) { j["fee"] = 0; }, "[json.exception.type_error.302] type must be string, but is number"},
        {"unknown key", [](json &j) { j["whatever"] = {1, 2}; }, ""},
    };
    for (const auto &c : cases) {
        json j = base;
        c.change(j);
        EXPECT_EQ(failure<apifox::Game>(j), c.error) << c.what;
    }
    json floating = base;
    floating["needsize"] = 12.7;
    // 12.7 becomes 12: the fraction is dropped.
    EXPECT_EQ(convert<apifox::Game>(floating).needsize, 12);
    // An empty array gives a present but empty list, while null gives none.
    json empty = base;
    empty["allscreens"] = json::array();
    ASSERT_TRUE(convert<apifox::Game>(empty).allscreens);
    EXPECT_TRUE(convert<apifox::Game>(empty).allscreens->empty());
    // A top-level array instead of an object fails on at() before any key is read.
    EXPECT_EQ(failure<apifox::Game>(json::array()), "[json.exception.type_error.304] cannot use at() with array");
}

TEST(RecordsTest, FailedConversionKeepsEarlierFieldsAndDoesNotAssignAFailedList)
{
    // Conversion of the list assigns its fields in key order. The failure in the second game's
    // gameid leaves categorygroup filled, gamelist empty and msg still "before".
    apifox::GameList list;
    list.msg = "before";
    json j = fx::gameList(json::array({fx::game(1), fx::game(2)}));
    j["gamelist"][1].erase("gameid");
    EXPECT_THROW(from_json(j, list), json::out_of_range);
    EXPECT_EQ(list.categorygroup.size(), 3u); // assigned before the failing key
    EXPECT_TRUE(list.gamelist.empty());        // the list under conversion is not assigned
    EXPECT_EQ(list.msg, "before");             // after it: untouched
}

// A game with no language gives a null QString, and the empty piece between "||" is kept as it is.
TEST(RecordsTest, TranslatedLanguageKeepsEmptyPieces)
{
    apifox::Game game;
    EXPECT_EQ(apifox::Game::translatedLanguage(game), QString());
    game.language = "中文||英文";
    EXPECT_EQ(apifox::Game::translatedLanguage(game), QStringLiteral("中文||英文"));
}

TEST(RecordsTest, CatalogueRecordsConvertFromFixtures)
{
    const auto list = convert<apifox::GameList>(fx::gameList(json::array({fx::game(1), fx::game(2)})));
    EXPECT_EQ(list.gamelist.size(), 2u);
    EXPECT_EQ(list.emulatorgroup[1].id, "125");
    EXPECT_EQ(list.status, 1);

    // Each list of the featured page is optional and reads as absent when null, while game_top is
    // a single game object.
    const auto page = convert<apifox::FeaturedPage>(fx::featuredPage());
    ASSERT_TRUE(page.game_list_hot);
    EXPECT_EQ(page.game_list_hot->size(), 2u);
    EXPECT_FALSE(page.game_list_shoot); // null
    ASSERT_TRUE(page.game_top);
    EXPECT_EQ(page.game_top->gameid, "1001");
    EXPECT_EQ(page.ads_index_left->at(1).title.value(), "广告3");
    // Within an ad a missing target reads as absent, while its title is a string.
    EXPECT_FALSE(page.ads_index_left->at(0).target);
    EXPECT_EQ(page.special_list->at(0).commentcount, 3);

    const auto carousel = convert<apifox::CarouselResp>(fx::carousel());
    ASSERT_EQ(carousel.data.size(), 2u);
    // game_id is a number where present and absent in the second item; turn_url is kept as it is.
    EXPECT_EQ(carousel.data[0].game_id.value(), 1001);
    EXPECT_FALSE(carousel.data[1].game_id);
    EXPECT_EQ(carousel.data[1].turn_url.value(), "http://127.0.0.1/news");

    const auto sources = convert<apifox::DownloadUrl>(fx::downloadUrl("http://h", 5));
    EXPECT_EQ(sources.fileurl2, "http://h/files/game5.zip");
    EXPECT_EQ(sources.source_data.address, "本地测试");
    EXPECT_FALSE(sources.filemd5);
}

TEST(RecordsTest, CatalogueRecordFailures)
{
    json top = fx::featuredPage();
    // game_top must be an object: an array fails on at().
    top["game_top"] = json::array({fx::game(1)});
    EXPECT_EQ(failure<apifox::FeaturedPage>(top), "[json.exception.type_error.304] cannot use at() with array");

    // Every key optional: null, an array and numbers in an ad list give empty records.
    EXPECT_EQ(failure<apifox::FeaturedPage>(nullptr), "");
    EXPECT_EQ(failure<apifox::FeaturedPage>(json::array()), "");
    // A list holding the number 5 yields one ad with every field absent, not a failure.
    json ads = json::object({{"ads_index_left", {5}}});
    const auto page = convert<apifox::FeaturedPage>(ads);
    ASSERT_EQ(page.ads_index_left->size(), 1u);
    EXPECT_FALSE(page.ads_index_left->at(0).id);

    // source_data is required and must be an object: an array fails on at(), and a missing key
    // fails with 403.
    json sources = fx::downloadUrl("http://h", 5);
    sources["source_data"] = json::array();
    EXPECT_EQ(failure<apifox::DownloadUrl>(sources), "[json.exception.type_error.304] cannot use at() with array");
    sources.erase("source_data");
    EXPECT_EQ(failure<apifox::DownloadUrl>(sources), "[json.exception.out_of_range.403] key 'source_data' not found");

    json carousel = fx::carousel();
    // data must be an array, so an object fails with 302.
    carousel["data"] = json::object();
    EXPECT_EQ(failure<apifox::CarouselResp>(carousel), "[json.exception.type_error.302] type must be array, but is object");
}

// Numbers of the service go into integer fields only when they fit: anything else is a
// conversion failure, never an undefined or wrapped value.
TEST(RecordsTest, IntegerFieldsTakeOnlyNumbersInTheirRange)
{
    using apifox::field::integer;
    // integer<T> gives T only when the number's value fits. Fractions are dropped toward zero (2.9
    // gives 2), while 2^63, 2^64 − 1, ±1e300 and 9.3e18, which is above INT64_MAX of about
    // 9.22e18, throw json::out_of_range.
    const struct
    {
        const char *text;
        std::optional<int64_t> value;
    } cases[] = {
        {"7", 7},
        {"-7", -7},
        {"3.0", 3},
        {"2.9", 2},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"9.3e18", std::nullopt},
    };
    for (const auto &c : cases) {
        const json value = json::parse(c.text);
        if (c.value) {
            EXPECT_EQ(integer<int64_t>(value), *c.value) << c.text;
        } else {
            EXPECT_THROW(integer<int64_t>(value), json::out_of_range) << c.text;
        }
    }
    // 4294967297 is 2^32 + 1, and 2147483648.0 is one past INT32_MAX, so both throw. -2147483648.0
    // is exactly INT32_MIN and fits.
    EXPECT_THROW(integer<int>(json(4294967297LL)), json::out_of_range);
    EXPECT_THROW(integer<int>(json(2147483648.0)), json::out_of_range);
    EXPECT_EQ(integer<int>(json(-2147483648.0)), INT32_MIN);
    EXPECT_THROW(integer<uint32_t>(json(-1)), json::out_of_range);
    // -0.5 drops to 0, which fits uint32_t, while -1 does not.
    EXPECT_EQ(integer<uint32_t>(json(-0.5)), 0u);
    // A boolean throws type_error, not out_of_range: it is rejected as a type, not as a value.
    EXPECT_THROW(integer<int>(json(true)), json::type_error) << "a boolean is no number";

    // In a record: {"status":1e300} fails the conversion of the whole reply.
    json list = fx::gameList(json::array({fx::game(1)}));
    // The 406 message of the range check comes out of the conversion of the whole list and is
    // matched as a prefix.
    list["status"] = json::parse("1e300");
    EXPECT_EQ(failure<apifox::GameList>(list).rfind("[json.exception.out_of_range.406] number out of range", 0), 0u)
        << failure<apifox::GameList>(list);
}

TEST(RecordsTest, CarouselItemWritesBackItsFourKeys)
{
    apifox::CarouselItem item;
    item.img_url = "/c.png";
    item.turn_type = 2;
    item.turn_url = "http://x";
    // The unset game_id is written as null next to the three set keys in sorted order, and reading
    // it back gives an absent game_id again.
    const json j = item;
    EXPECT_EQ(j.dump(), R"({"game_id":null,"img_url":"/c.png","turn_type":2,"turn_url":"http://x"})");
    const auto back = j.get<apifox::CarouselItem>();
    EXPECT_FALSE(back.game_id);
    EXPECT_EQ(back.turn_url.value(), "http://x");
}

TEST(RecordsTest, ServiceRecordsConvertFromFixtures)
{
    const auto user = convert<apifox::UserInfo>(fx::userInfo(9));
    EXPECT_EQ(user.uid, "9");
    // _run_time is a floating number in the user record.
    EXPECT_EQ(user._run_time.value(), 0.01);
    EXPECT_FALSE(user.prohibited);

    const auto update = convert<apifox::UpdateInfo>(fx::updateInfo("1.0.7"));
    EXPECT_EQ(update.version, "1.0.7");

    const auto emulator = convert<apifox::EmulatorBase>(fx::emulator(125, "fceux"));
    // The emulator fixture carries one keyconfig entry without a defaultsource, an empty setconfig
    // and dependencies given as strings.
    EXPECT_EQ(emulator.emulatorid, 125);
    ASSERT_EQ(emulator.keyconfig.size(), 1u);
    EXPECT_FALSE(emulator.keyconfig[0].defaultsource);
    EXPECT_EQ(emulator.keyconfig[0].target, "keys.cfg");
    EXPECT_TRUE(emulator.setconfig.empty());
    EXPECT_EQ(emulator.dependencies->at(0), "1");

    const auto modules = convert<apifox::ModuleResp>(fx::modules());
    ASSERT_TRUE(modules.data);
    EXPECT_EQ(modules.data->at(0).name, "directx9");
    EXPECT_FALSE(modules.data->at(0).status);

    const auto contact = convert<apifox::ContactUs>(fx::contactUs());
    EXPECT_EQ(contact.qq_group, "20002");

    const auto upload = convert<apifox::UploadResp>(fx::uploadReply("http://f/a.png", "/a.png"));
    EXPECT_EQ(upload.data->fullurl, "http://f/a.png");
}

TEST(RecordsTest, ServiceRecordFailures)
{
    struct Case
    {
        const char *what;
        std::function<std::string()> run;
        std::string error;
    };
    // with and without take the json by value, so each case changes its own copy and the fixtures
    // stay as built.
    const auto with = [](json j, const char *key, json value) {
        j[key] = std::move(value);
        return j;
    };
    const auto without = [](json j, const char *key) {
        j.erase(key);
        return j;
    };
    const json user = fx::userInfo(1);
    const json emu = fx::emulator(1, "e");
    const json module = fx::moduleItem(1, "m");
    // _run_time may be absent but must be a number, and prohibited must be a boolean, so 0 fails.
    // pubdate may be missing, but version, execute, qq and url may not; emulatorid and a module's
    // status must be numbers. A module list without data converts, data as an object fails, and
    // null upload data converts.
    const std::vector<Case> cases = {
        {"run time as text", [&] { return failure<apifox::UserInfo>(with(user, "_run_time", "0.25")); }, "[json.exception.type_error.302] type must be number, but is string"},
        {"run time absent", [&] { return failure<apifox::UserInfo>(without(user, "_run_time")); }, ""},
        {"prohibited as 0", [&] { return failure<apifox::UserInfo>(with(user, "prohibited", 0)); }, "[json.exception.type_error.302] type must be boolean, but is number"},
        {"update without pubdate", [&] { return failure<apifox::UpdateInfo>(without(fx::updateInfo("1"), "pubdate")); }, ""},
        {"update without version", [&] { return failure<apifox::UpdateInfo>(without(fx::updateInfo("1"), "version")); }, "[json.exception.out_of_range.403] key 'version' not found"},
        {"keyconfig not a list", [&] { return failure<apifox::EmulatorBase>(with(emu, "keyconfig", json::object())); }, "[json.exception.type_error.302] type must be array, but is object"},
        {"keyconfig entry without target", [&] { return failure<apifox::EmulatorBase>(with(emu, "keyconfig", {{{"source", "a"}}})); }, "[json.exception.out_of_range.403] key 'target' not found"},
        {"execute missing", [&] { return failure<apifox::EmulatorBase>(without(emu, "execute")); }, "[json.exception.out_of_range.403] key 'execute' not found"},
        {"emulatorid as text", [&] { return failure<apifox::EmulatorBase>(with(emu, "emulatorid", "5")); }, "[json.exception.type_error.302] type must be number, but is string"},
        {"dependencies empty", [&] { return failure<apifox::EmulatorBase>(with(emu, "dependencies", json::array())); }, ""},
        {"module status as text", [&] { return failure<apifox::ModuleItem>(with(module, "status", "1")); }, "[json.exception.type_error.302] type must be number, but is string"},
        {"module list without data", [] { return failure<apifox::ModuleResp>(json{{"code", 1}}); }, ""},
        {"module list data object", [] { return failure<apifox::ModuleResp>(json{{"code", 1}, {"data", json::object()}}); }, "[json.exception.type_error.302] type must be array, but is object"},
        {"upload data without url", [] { return failure<apifox::UploadResp>(json{{"code", 1}, {"msg", ""}, {"data", {{"fullurl", "x"}}}}); }, "[json.exception.out_of_range.403] key 'url' not found"},
        {"upload data null", [] { return failure<apifox::UploadResp>(json{{"code", 1}, {"msg", ""}, {"data", nullptr}}); }, ""},
        {"contact without qq", [&] { return failure<apifox::ContactUs>(without(fx::contactUs(), "qq")); }, "[json.exception.out_of_range.403] key 'qq' not found"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.run(), c.error) << c.what;

    apifox::EmulatorBase floating;
    // A configtype of 2.9 is read as 2, the same dropping of the fraction as in the integer
    // fields.
    from_json(with(emu, "configtype", 2.9), floating);
    EXPECT_EQ(floating.configtype, 2);
}
