// Replies no service should send: nested thousands of levels deep, or longer than any page. Every
// request of the client refuses them as an unreadable reply (900) and logs them in a bounded
// size; a cached copy of such a body is no entry.
#include <gtest/gtest.h>

#include "support/ServiceFixtures.h"
#include "web/TypedRequest.h"
#include "WebTestBase.h"

#include <functional>

using nlohmann::json;

namespace tenrik::test {

namespace {

std::string nested(size_t depth)
{
    return std::string(depth, '[') + "0" + std::string(depth, ']');
}

// Bytes of every line the test's logger took.
size_t loggedBytes(CaptureSink &sink)
{
    size_t n = 0;
    for (const std::string &line : sink.lines())
        n += line.size();
    return n;
}

struct Request
{
    const char *name;
    std::string endpoint;
    const char *resultKey; // the field that makes the reply look successful
    // The request's result code; the message holder as the request leaves it.
    std::function<int(MsgPtr)> call;
};

} // namespace

class HostileRepliesTest : public WebTest
{
protected:
    std::vector<Request> requests()
    {
        const std::wstring file = dir().wfile("report.zip");
        writeBytes(dir().path() / "report.zip", "zip");
        return {
            {"featured", endpoint::featured, "status", [](MsgPtr m) { apifox::FeaturedPage r; return TKHttp::getFeatured(r, m); }},
            {"browse filters", endpoint::gameList, "status", [](MsgPtr m) { apifox::GameList r; return TKHttp::getClassifyItemData(r, m); }},
            {"game list", endpoint::gameList, "status",
             [](MsgPtr m) { apifox::GameList r; return TKHttp::getGameList(r, 2, "0", "0", 0, "0", "", m); }},
            {"game info", endpoint::gameInfo, "status", [](MsgPtr m) { apifox::Game r; return TKHttp::getGameInfo(r, 1001, m); }},
            {"search names", endpoint::searchForKey, "status",
             [](MsgPtr m) {
                 QStringList names;
                 const bool ok = TKHttp::getGameNames("mario", names);
                 *m = ok ? "" : "JSON解析错误";
                 return ok ? 1 : 900;
             }},
            {"register", endpoint::registerUser, "status", [](MsgPtr m) { apifox::UserInfo r; return TKHttp::registerUser(r, m); }},
            {"download sources", endpoint::downFile, "status", [](MsgPtr m) { apifox::DownloadUrl r; return TKHttp::getDownloadUrl(1001, r, m); }},
            {"version", endpoint::version, "code", [](MsgPtr m) { apifox::UpdateInfo r; return TKHttp::checkUpdate(r, m); }},
            {"carousel", endpoint::adList, "code", [](MsgPtr m) { apifox::CarouselResp r; return TKHttp::getAdList(r, m); }},
            {"modules", endpoint::modules, "code", [](MsgPtr m) { apifox::ModuleResp r; return TKHttp::getModules(r, m); }},
            {"emulators", endpoint::emulators, "code",
             [](MsgPtr m) { std::map<std::string, std::vector<apifox::EmulatorBase>> r; return TKHttp::getEmulators(r, m); }},
            {"contact", endpoint::contactUs, "code", [](MsgPtr m) { apifox::ContactUs r; return TKHttp::getContactUs(r, m); }},
            {"upload", endpoint::upload, "code",
             [file](MsgPtr m) { std::vector<apifox::UploadResp> r; return TKHttp::upload({file}, r, m); }},
            {"feedback", endpoint::feedback, "code", [](MsgPtr m) { return TKHttp::feedback("d", {}, "", "", "", m); }},
        };
    }
};

// 5,000 levels: the log of the reply (written indented, so growing with the square of the
// depth) once took some 150 MB for this reply of 10 kB.
TEST_F(HostileRepliesTest, DeepRepliesAreUnreadableRepliesLoggedInABoundedSize)
{
    for (const Request &r : requests()) {
        SCOPED_TRACE(r.name);
        Fault deep;
        deep.rawBody = std::string("{\"") + r.resultKey + "\":1,\"data\":" + nested(5000) + "}";
        service.setFault(r.endpoint, deep);
        const size_t before = loggedBytes(*sink);
        const size_t reasons = sink->count("parse json fail. [json.exception.out_of_range.408] json refused: nesting deeper than 64 levels");
        auto msg = std::make_shared<std::string>();
        EXPECT_EQ(r.call(msg), 900);
        EXPECT_EQ(*msg, "JSON解析错误");
        EXPECT_LT(loggedBytes(*sink) - before, 200u * 1024u);
        EXPECT_GT(sink->count("parse json fail. [json.exception.out_of_range.408] json refused: nesting deeper than 64 levels"), reasons);
        service.clearFaults();
    }
    // Nothing of them was kept for later.
    for (const auto &entry : std::filesystem::directory_iterator(dir().path() / "cache"))
        ADD_FAILURE() << entry.path();
}

TEST_F(HostileRepliesTest, TwoHundredThousandLevelsAndTenMegabytesEndInTheUsualFailure)
{
    Fault deep;
    deep.rawBody = "{\"code\":1,\"data\":" + nested(200000) + "}";
    // 10 MB in one string that no limit lets through.
    Fault longString;
    longString.rawBody = "{\"code\":1,\"data\":[{\"img_url\":\"" + std::string(10 * 1024 * 1024, 'a') + "\",\"turn_type\":1}]}";
    for (const Fault &f : {deep, longString}) {
        service.setFault(endpoint::adList, f);
        apifox::CarouselResp carousel;
        auto msg = std::make_shared<std::string>();
        EXPECT_EQ(TKHttp::getAdList(carousel, msg), 900);
        EXPECT_EQ(*msg, "JSON解析错误");
    }
    EXPECT_LT(loggedBytes(*sink), 400u * 1024u);
}

// One token as long as a reply: the parser would build it whole (and again in its error, which
// the log once took in full). Each is refused before it is built, and the log stays short.
TEST_F(HostileRepliesTest, LongNumbersAndRunsOfBlanksAreRefusedAndLoggedInABoundedSize)
{
    struct Case
    {
        const char *what;
        std::string body;
        const char *reason;
    };
    const std::string head = "{\"code\":1,\"data\":";
    const std::vector<Case> cases = {
        {"one number of 10 MB", head + std::string(10'000'000, '7') + "}",
         "json refused: a number of more than 256 characters"},
        {"one number up to the longest reply read", head + std::string(16 * 1024 * 1024 - head.size() - 1, '7') + "}",
         "json refused: a number of more than 256 characters"},
        {"a fraction of 10 MB", head + "[{\"turn_type\":0." + std::string(10'000'000, '0') + "1}]}",
         "json refused: a number of more than 256 characters"},
        {"10 MB of blanks then a bad character", head + std::string(10'000'000, ' ') + "x}",
         "json refused: more than 1048576 bytes without a string or number"},
        // Within the limits, but the parser's error quotes all of it.
        {"a bad escape after 300 kB of a string", head + "\"" + std::string(300'000, 'a') + "\\x\"}",
         "forbidden character after backslash"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fault f;
        f.rawBody = c.body;
        service.setFault(endpoint::adList, f);
        const size_t before = loggedBytes(*sink);
        const size_t reasons = sink->count(c.reason);
        apifox::CarouselResp carousel;
        auto msg = std::make_shared<std::string>();
        EXPECT_EQ(TKHttp::getAdList(carousel, msg), 900);
        EXPECT_EQ(*msg, "JSON解析错误");
        EXPECT_LT(loggedBytes(*sink) - before, 200u * 1024u);
        EXPECT_EQ(sink->count(c.reason), reasons + 1);
    }
}

// A reply longer than any the service sends is not read to its end, whatever the request.
TEST_F(HostileRepliesTest, RepliesBeyondSixteenMebibytesAreNotReadToTheEnd)
{
    const std::string huge = "{\"code\":1,\"status\":1,\"data\":\"" + std::string(20 * 1024 * 1024, 'a') + "\"}";
    for (const Request &r : requests()) {
        if (r.endpoint != endpoint::adList && r.endpoint != endpoint::featured && r.endpoint != endpoint::upload &&
            r.endpoint != endpoint::feedback)
            continue;
        SCOPED_TRACE(r.name);
        Fault f;
        f.rawBody = huge;
        service.setFault(r.endpoint, f);
        const size_t refusals = sink->count("bytes refused");
        auto msg = std::make_shared<std::string>();
        EXPECT_EQ(r.call(msg), 900);
        EXPECT_EQ(*msg, "JSON解析错误");
        EXPECT_EQ(sink->count("reply longer than 16777216 bytes refused"), refusals + 1);
        service.clearFaults();
    }
}

// A list far longer than a page keeps the first entries the reader allows; the page itself shows
// only what it asked for.
TEST_F(HostileRepliesTest, AGameListOfFiveThousandKeepsFiveHundred)
{
    json games = json::array();
    for (int i = 0; i < 5000; ++i)
        games.push_back(fixtures::game(1000 + i));
    // Written once here: the service only sends it (made anew for each request, a reply of
    // 10 MB can take the sanitizer build beyond the client's read timeout on a busy machine).
    Fault many;
    many.rawBody = fixtures::gameList(games).dump();
    service.setFault(endpoint::gameList, many);
    apifox::GameList list;
    ASSERT_EQ(TKHttp::getGameList(list, 1, "0", "0", 0, "0", "", nullptr), 1) << sink->all().substr(0, 300);
    ASSERT_EQ(list.gamelist.size(), 500u);
    EXPECT_EQ(list.gamelist.front().gameid, "1000");
    EXPECT_EQ(list.gamelist.back().gameid, "1499");
    EXPECT_EQ(sink->count("json lists cut to 500 entries, 4500 dropped"), 1u);
}

// The cache directory is the program's, but what lies in it is read as warily as a reply.
TEST_F(HostileRepliesTest, ADeepCachedBodyIsNoEntry)
{
    apifox::ModuleResp modules;
    ASSERT_EQ(TKHttp::getModules(modules, nullptr), 1);
    const std::string body = cacheFile(TKHttp::cacheEntryName("getModules"));
    writeBytes(body, "{\"code\":1,\"data\":" + nested(200000) + "}");
    const size_t before = loggedBytes(*sink);
    auto msg = std::make_shared<std::string>();
    EXPECT_EQ(TKHttp::getModules(modules, msg), 1) << *msg;
    EXPECT_EQ(service.count(endpoint::modules), 2u) << "asked again";
    EXPECT_LT(loggedBytes(*sink) - before, 200u * 1024u);

    writeBytes(body + ".json", "{\"ct\":" + nested(200000) + "}");
    EXPECT_EQ(TKHttp::getModules(modules, msg), 1) << *msg;
    EXPECT_EQ(service.count(endpoint::modules), 3u);
}

} // namespace tenrik::test
