// The requests of the catalogue, download sources and services: fields, cache keys and the
// handling of their replies.
#include <gtest/gtest.h>

#include <chrono>

#include "web/TypedRequest.h"
#include "WebTestBase.h"

using nlohmann::json;

namespace tenrik::test {

// Fixture for the catalogue, download-source and service requests. Each cache check goes through
// TKHttp::cacheEntryName, so the key strings below must match what the requests build.
class RequestsTest : public WebTest
{
protected:
    // Most cache keys in these tests end with these client params, for example "featured" + cp().
    // The key for game names puts them in the middle instead.
    std::string cp() const { return TKHttp::clientParams(); }
    // Only checks that a file exists under the entry's name; its content is not looked at.
    bool cached(const std::string &key) const
    {
        return std::filesystem::exists(cacheFile(TKHttp::cacheEntryName(key)));
    }
};

TEST_F(RequestsTest, GameListFieldsAndKey)
{
    apifox::GameList list;
    auto msg = std::make_shared<std::string>();
    // Asks for page 2 with category "0", emulator "125", order 1, language "0" and a keyword of
    // two blanks. The blank keyword and the "0" category and language are not sent as fields, yet
    // the blanks still appear in the cache key "classify-2-40-0-125-1-0-  -".
    ASSERT_EQ(TKHttp::getGameList(list, 2, "0", "125", 1, "0", "  ", msg), 1);
    auto sent = service.requests(endpoint::gameList);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fieldNames(), (std::vector<std::string>{"action", "clientparams", "emulatorid",
                                                              "model", "orderby", "page", "pagesize", "source"}));
    EXPECT_EQ(sent[0].field("page"), "2");
    EXPECT_EQ(sent[0].field("pagesize"), "40");
    EXPECT_EQ(sent[0].field("emulatorid"), "125");
    EXPECT_EQ(sent[0].field("orderby"), "new");
    EXPECT_EQ(sent[0].field("source"), "pc");
    EXPECT_TRUE(cached("classify-2-40-0-125-1-0-  -" + cp()));

    // The second call shows what is sent and what is left out. An empty category is sent as an
    // empty field. A keyword with text keeps its blanks. Language "3" is sent. Emulator "0" is
    // left out. Order 7 maps to "hot".
    ASSERT_EQ(TKHttp::getGameList(list, 1, "", "0", 7, "3", " 游戏 ", msg), 1);
    sent = service.requests(endpoint::gameList);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].field("orderby"), "hot");
    EXPECT_TRUE(sent[1].hasField("categoryid"));
    EXPECT_EQ(sent[1].field("categoryid"), "");
    EXPECT_EQ(sent[1].field("keyword"), " 游戏 ");
    EXPECT_EQ(sent[1].field("language"), "3");
    EXPECT_FALSE(sent[1].hasField("emulatorid"));

    ASSERT_EQ(TKHttp::getGameList(list, 1, "0", "0", 0, "0", "", msg), 1);
    // Order 0 maps to "recommend". The fixture service answers with four games, and count carries
    // the same number as text.
    EXPECT_EQ(service.requests(endpoint::gameList)[2].field("orderby"), "recommend");
    EXPECT_EQ(list.gamelist.size(), 4u);
    EXPECT_EQ(list.count.value(), "4");
}

TEST_F(RequestsTest, FeaturedAndClassifyData)
{
    apifox::FeaturedPage page;
    ASSERT_EQ(TKHttp::getFeatured(page, nullptr), 1);
    EXPECT_EQ(page.game_list_hot->size(), 2u);
    EXPECT_TRUE(cached("featured" + cp()));
    const auto featured = service.requests(endpoint::featured);
    ASSERT_EQ(featured.size(), 1u);
    // The featured request carries only these four fields, and it stays the same on every call.
    EXPECT_EQ(featured[0].fieldNames(), (std::vector<std::string>{"action", "clientparams", "model", "source"}));

    apifox::GameList list;
    // Uses the game-list endpoint but asks for page 0 with one entry, because only the category
    // groups of the reply are wanted. The result is cached under its own key.
    ASSERT_EQ(TKHttp::getClassifyItemData(list, nullptr), 1);
    const auto sent = service.requests(endpoint::gameList);
    EXPECT_EQ(sent[0].field("page"), "0");
    EXPECT_EQ(sent[0].field("pagesize"), "1");
    EXPECT_EQ(sent[0].field("orderby"), "new");
    EXPECT_EQ(list.categorygroup.size(), 3u);
    EXPECT_TRUE(cached("classifyItemData" + cp()));
}

TEST_F(RequestsTest, GameInfo)
{
    apifox::Game game;
    auto msg = std::make_shared<std::string>();
    ASSERT_EQ(TKHttp::getGameInfo(game, 1004, msg), 1);
    EXPECT_EQ(game.emulatorshortname, "sfc");
    EXPECT_EQ(service.requests(endpoint::gameInfo)[0].field("gameid"), "1004");
    EXPECT_TRUE(cached("getGameInfo-1004" + cp()));

    // a fresh entry answers without a request
    apifox::Game again;
    // A second call for the same id is answered from the cache entry, so the service count stays
    // at 1.
    ASSERT_EQ(TKHttp::getGameInfo(again, 1004, msg), 1);
    EXPECT_EQ(service.count(endpoint::gameInfo), 1u);
    EXPECT_EQ(again.gameid, "1004");

    // Id 42 is unknown to the fixture service, so the call returns 0 and passes on the service's
    // message.
    EXPECT_EQ(TKHttp::getGameInfo(game, 42, msg), 0);
    EXPECT_EQ(*msg, "游戏不存在");

    Fault noInfo;
    // The status says success but there is no gameinfo object. This counts as an unreadable reply
    // (900) and is not cached.
    noInfo.reply = json{{"status", 1}};
    service.setFault(endpoint::gameInfo, noInfo);
    msg->clear();
    EXPECT_EQ(TKHttp::getGameInfo(game, 1001, msg), 900);
    EXPECT_EQ(*msg, "JSON解析错误");
    EXPECT_FALSE(cached("getGameInfo-1001" + cp()));
}

TEST_F(RequestsTest, GameNamesTrueOnlyForSuccess)
{
    QStringList names;
    EXPECT_TRUE(TKHttp::getGameNames("100", names));
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(service.requests(endpoint::searchForKey)[0].field("keyword"), "100");

    Fault bad;
    // The data array mixes a string and a number. The call returns false, leaves names empty and
    // writes no entry.
    bad.reply = json{{"status", 1}, {"data", {"a", 5}}};
    service.setFault(endpoint::searchForKey, bad);
    names.clear();
    EXPECT_FALSE(TKHttp::getGameNames("x", names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(cached("getGameNames-" + cp() + "-x"));

    Fault refused;
    // A refusal by the service (result 0) and a refused connection both give false as well.
    refused.result = 0;
    service.setFault(endpoint::searchForKey, refused);
    EXPECT_FALSE(TKHttp::getGameNames("y", names));

    WebTest::pointAt(TestService::closedPortUrl());
    EXPECT_FALSE(TKHttp::getGameNames("z", names));
}

TEST_F(RequestsTest, RegisterUserIsNeverCached)
{
    apifox::UserInfo first;
    apifox::UserInfo second;
    ASSERT_EQ(TKHttp::registerUser(first, nullptr), 1);
    ASSERT_EQ(TKHttp::registerUser(second, nullptr), 1);
    EXPECT_NE(first.uid, second.uid);
    const auto sent = service.requests(endpoint::registerUser);
    ASSERT_EQ(sent.size(), 2u);
    // The password is 8 characters long and differs between calls. Because registration is never
    // served from the cache, two calls give two users.
    EXPECT_EQ(sent[0].fieldNames(), (std::vector<std::string>{"action", "is_app", "model", "password", "source"}));
    EXPECT_EQ(sent[0].field("is_app"), "9");
    EXPECT_EQ(sent[0].field("password").size(), 8u);
    EXPECT_NE(sent[0].field("password"), sent[1].field("password"));
}

TEST_F(RequestsTest, DownloadUrlSendsTheUserAndCachesWithoutIt)
{
    // The uid and ticket are sent as fields but are not part of the cache key
    // "getDownloadUrl1002". So after the ticket changes, the second call still hits the cache and
    // the service is asked only once.
    config().Uid = L"77";
    TKHttp::setTicket(L"票-1");
    apifox::DownloadUrl sources;
    ASSERT_EQ(TKHttp::getDownloadUrl(1002, sources, nullptr), 1);
    const auto sent = service.requests(endpoint::downFile);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("uid"), "77");
    EXPECT_EQ(sent[0].field("ticket"), "票-1");
    EXPECT_EQ(sent[0].field("gameid"), "1002");
    EXPECT_EQ(sources.fileurl2, service.url() + "/files/game1002.zip");
    EXPECT_TRUE(cached("getDownloadUrl1002" + cp()));

    TKHttp::setTicket(L"票-2");
    ASSERT_EQ(TKHttp::getDownloadUrl(1002, sources, nullptr), 1);
    EXPECT_EQ(service.count(endpoint::downFile), 1u);

    Fault rejected;
    // Result -9 with no message gets a text built from the code, and it also clears the stored
    // ticket.
    rejected.result = -9;
    rejected.dropMsg = true;
    service.setFault(endpoint::downFile, rejected);
    auto msg = std::make_shared<std::string>();
    EXPECT_EQ(TKHttp::getDownloadUrl(1003, sources, msg), -9);
    EXPECT_EQ(*msg, "未知异常[-9]（请重新打开软件）");
    EXPECT_EQ(TKHttp::ticketUtf8(), "");
}

TEST_F(RequestsTest, UrlEffectiveProbesWithHead)
{
    service.addFile("/x.zip", "zipdata");
    service.addRedirect("/moved.zip", service.url() + "/x.zip");
    const std::string good = service.url() + "/x.zip?k=1#f";
    // Candidates are tried in order: the empty one and the missing file fail first. The good one
    // is returned exactly as given, with its query and fragment. It is probed once, by HEAD.
    EXPECT_EQ(TKHttp::getUrlEffective({"", service.url() + "/missing.zip", good}), good);
    const auto probes = service.requests("/x.zip");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].method, "HEAD");

    const std::string moved = service.url() + "/moved.zip";
    // A candidate that answers through a redirect is returned as given, not as the redirect's
    // target.
    EXPECT_EQ(TKHttp::getUrlEffective({moved}), moved);

    sink->lines();
    const size_t before = sink->count("invalid url");
    const std::string https = "https://127.0.0.1:" + std::to_string(service.port()) + "/x.zip";
    // None of these four candidates is taken, and three of them log "invalid url".
    EXPECT_EQ(TKHttp::getUrlEffective({"", https, "not a url", TestService::closedPortUrl() + "/x.zip"}), "");
    EXPECT_EQ(sink->count("invalid url"), before + 3);
    // An empty list gives an empty string.
    EXPECT_EQ(TKHttp::getUrlEffective({}), "");

    // A redirect to https is not followed (the library would wait for a TLS handshake the
    // plain server never answers); relative redirects are.
    service.addRedirect("/to-tls.zip", https);
    service.addFile("/dir/x2.zip", "zipdata");
    service.addRedirect("/dir/rel.zip", "x2.zip");
    const auto start = std::chrono::steady_clock::now();
    // Without this bound, following the redirect to https would stall on the TLS handshake.
    EXPECT_EQ(TKHttp::getUrlEffective({service.url() + "/to-tls.zip"}), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(TKHttp::getContentLength(service.url(), "/to-tls.zip"), 0u);
    // The relative "x2.zip" resolves against /dir/, giving the 7 bytes of "zipdata".
    EXPECT_EQ(TKHttp::getContentLength(service.url(), "/dir/rel.zip"), 7u);
}

TEST_F(RequestsTest, ContentLength)
{
    service.addFile("/big.bin", std::string(12345, 'x'));
    EXPECT_EQ(TKHttp::getContentLength(service.url(), "/big.bin"), 12345u);
    Fault notFound;
    notFound.httpStatus = 404;
    notFound.httpBody = "nope";
    service.setFault("/gone.bin", notFound);
    // The 404 status is ignored: the length is that of the body "nope".
    EXPECT_EQ(TKHttp::getContentLength(service.url(), "/gone.bin"), 4u); // whatever the status
    // Both a closed port and a host that cannot be parsed give 0.
    EXPECT_EQ(TKHttp::getContentLength(TestService::closedPortUrl(), "/big.bin"), 0u);
    EXPECT_EQ(TKHttp::getContentLength("::bad", "/big.bin"), 0u);
}

TEST_F(RequestsTest, ServiceLists)
{
    apifox::UpdateInfo update;
    ASSERT_EQ(TKHttp::checkUpdate(update, nullptr), 1);
    ASSERT_EQ(TKHttp::checkUpdate(update, nullptr), 1);
    EXPECT_EQ(update.version, "1.0.7");
    const auto checks = service.requests(endpoint::version);
    // The update check is never cached. It sends only v, the running version 1.0.6, and the reply
    // names 1.0.7.
    ASSERT_EQ(checks.size(), 2u); // never cached
    EXPECT_EQ(checks[0].fieldNames(), std::vector<std::string>{"v"});
    EXPECT_EQ(checks[0].field("v"), "1.0.6");

    apifox::CarouselResp carousel;
    ASSERT_EQ(TKHttp::getAdList(carousel, nullptr), 1);
    EXPECT_EQ(carousel.data.size(), 2u);
    // The carousel is fetched by GET, unlike the catalogue requests.
    EXPECT_EQ(service.requests(endpoint::adList)[0].method, "GET");

    apifox::ContactUs contact;
    ASSERT_EQ(TKHttp::getContactUs(contact, nullptr), 1);
    EXPECT_EQ(contact.qq, "10001");
}

TEST_F(RequestsTest, Emulators)
{
    std::map<std::string, std::vector<apifox::EmulatorBase>> emulators;
    ASSERT_EQ(TKHttp::getEmulators(emulators, nullptr), 1);
    ASSERT_EQ(emulators.size(), 2u);
    EXPECT_EQ(emulators["121"][0].name, "snes9x");

    // Dropping the entry makes the next call go to the service, so the faults below are actually
    // read.
    TKHttp::dropCache("getEmulators");
    Fault list;
    // A data array where an object of lists is expected gives 900. The map filled earlier is kept
    // and nothing is cached.
    list.patch = json{{"data", json::array()}};
    service.setFault(endpoint::emulators, list);
    auto msg = std::make_shared<std::string>();
    EXPECT_EQ(TKHttp::getEmulators(emulators, msg), 900);
    EXPECT_EQ(*msg, "JSON解析错误");
    EXPECT_EQ(emulators.size(), 2u); // unchanged
    EXPECT_FALSE(cached("getEmulators"));

    Fault badElement;
    // An element without its fields also gives 900. The "125" list from the first reply survives,
    // which shows that a failed read writes nothing into the map.
    badElement.patch = json{{"data", {{"125", {{{"name", "x"}}}}}}};
    service.setFault(endpoint::emulators, badElement);
    EXPECT_EQ(TKHttp::getEmulators(emulators, nullptr), 900);
    EXPECT_EQ(emulators["125"][0].name, "fceux");
}

} // namespace tenrik::test
