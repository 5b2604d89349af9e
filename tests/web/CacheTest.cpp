// Response cache: hits without a request, the 12-hour window, damaged entries, what is never
// written, byte-exact bodies and dropping entries whose reply cannot be used.
#include <gtest/gtest.h>

#include "common/Md5.h"
#include "common/StrUtil.h"
#include "web/TypedRequest.h"
#include "WebTestBase.h"

using nlohmann::json;

namespace tenrik::test {

// Swaps the HTTP layer's clock for the fixture's own `now`, so a test can age cache entries by
// changing a number instead of waiting.
class CacheTest : public WebTest
{
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        // The lambda captures this and reads `now` on each call, so any change a test makes to
        // `now` applies to the next request at once.
        TKHttp::clock = [this] { return now; };
    }
    void TearDown() override
    {
        // Puts back a wall-clock reading in seconds so that later tests don't run against the
        // frozen time.
        TKHttp::clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
        WebTest::TearDown();
    }

    // Returns the call's result code; in these tests 1 means success, 0 a refused connection and
    // 500 the HTTP status passed through.
    int getModules(MsgPtr msg = nullptr)
    {
        apifox::ModuleResp modules;
        return TKHttp::getModules(modules, std::move(msg));
    }

    // Path of the cached reply body for a key; its write time is kept beside it in the same path
    // with ".json" appended.
    std::string entry(const std::string &key) const { return cacheFile(TKHttp::cacheEntryName(key)); }

    // Seconds since the epoch; the first write stores exactly this value as "ct".
    int64_t now = 1'700'000'000;
};

TEST_F(CacheTest, RepeatedRequestReachesTheServerOnceAndTakesNoId)
{
    EXPECT_EQ(getModules(), 1);
    // Counts the request log lines after the first call; an unchanged count after the second call
    // shows it was answered from the cache without logging a request.
    const size_t blocks = sink->count("GET request");
    EXPECT_EQ(getModules(), 1);
    EXPECT_EQ(service.count(endpoint::modules), 1u);
    EXPECT_EQ(sink->count("GET request"), blocks);

    // The entry name is the upper-case hex MD5 of the key.
    EXPECT_EQ(TKHttp::cacheEntryName("getModules"), StrUtil::toUpper(Md5("getModules").hexdigest()));
    EXPECT_EQ(readBytes(entry("getModules") + ".json"), "{\n    \"ct\": 1700000000\n}");
}

TEST_F(CacheTest, TwelveHourWindow)
{
    ASSERT_EQ(getModules(), 1);
    // 43199 s is one second short of the 12-hour window (43200 s), so the entry still counts as
    // fresh.
    now += 43199;
    EXPECT_EQ(getModules(), 1);
    EXPECT_EQ(service.count(endpoint::modules), 1u);
    now += 1; // 43200 s after writing
    EXPECT_EQ(getModules(), 1);
    EXPECT_EQ(service.count(endpoint::modules), 2u);

    // rewritten at the new time; a clock standing before the entry's time is stale
    now -= 10;
    // `now` is now 10 s before the entry just rewritten, and an entry dated in the future counts
    // as a miss.
    EXPECT_EQ(getModules(), 1);
    EXPECT_EQ(service.count(endpoint::modules), 3u);
}

TEST_F(CacheTest, DamagedEntriesAreMisses)
{
    ASSERT_EQ(getModules(), 1);
    const std::string companion = entry("getModules") + ".json";
    // A string time, text that isn't JSON, a missing "ct" and an array: each one is a miss, so the
    // request count rises from 2 to 5.
    const std::vector<std::string> damaged = {"{\"ct\": \"1700000000\"}", "not json", "{}", "[1]"};
    size_t expected = 1;
    for (const auto &text : damaged) {
        writeBytes(companion, text);
        EXPECT_EQ(getModules(), 1) << text;
        EXPECT_EQ(service.count(endpoint::modules), ++expected) << text;
    }
    // a floating write time counts like an integer one
    writeBytes(companion, "{\"ct\": 1700000000.5}");
    EXPECT_EQ(getModules(), 1);
    EXPECT_EQ(service.count(endpoint::modules), expected);

    // Without its companion file, the body alone counts as a miss.
    std::filesystem::remove(companion);
    EXPECT_EQ(getModules(), 1);
    EXPECT_EQ(service.count(endpoint::modules), ++expected);

    writeBytes(entry("getModules"), "");
    EXPECT_EQ(getModules(), 1);
    EXPECT_EQ(service.count(endpoint::modules), ++expected);

    json out;
    EXPECT_FALSE(TKHttp::readCache("", out));
}

TEST_F(CacheTest, FailuresAreNotWrittenAndAnOlderEntryStays)
{
    Fault refused;
    // Result 0 on the data host stands for a refused connection; the call returns 0 and nothing is
    // stored.
    refused.result = 0;
    refused.host = TestService::dataHost;
    service.setFault(endpoint::modules, refused);
    EXPECT_EQ(getModules(), 0);
    EXPECT_FALSE(std::filesystem::exists(entry("getModules")));

    Fault http500;
    http500.httpStatus = 500;
    service.setFault(endpoint::modules, http500);
    auto msg = std::make_shared<std::string>();
    EXPECT_EQ(getModules(msg), 500);
    EXPECT_EQ(*msg, "网络错误(500)");
    EXPECT_FALSE(std::filesystem::exists(entry("getModules")));

    service.clearFaults();
    ASSERT_EQ(getModules(), 1);
    service.setFault(endpoint::modules, refused);
    now += 100;
    // Three requests in all: the two failures and one success. The refused reply never takes the
    // place of the fresh entry.
    EXPECT_EQ(getModules(), 1); // still the fresh entry
    EXPECT_EQ(service.count(endpoint::modules), 3u);
}

TEST_F(CacheTest, ChineseBodyRoundTripsByteForByte)
{
    Fault chinese;
    chinese.rawBody = "{\"code\":1,\"email\":\"客服@tenrik.test\",\"qq\":\"一二三\",\"qq_group\":\"群\","
                      "\"website\":\"http://例子.test/\",\"extra\":\"\\u4e2d\"}";
    service.setFault(endpoint::contactUs, chinese);
    apifox::ContactUs first;
    ASSERT_EQ(TKHttp::getContactUs(first, nullptr), 1);
    EXPECT_EQ(readBytes(entry("contactUs")), *chinese.rawBody);

    apifox::ContactUs cached;
    ASSERT_EQ(TKHttp::getContactUs(cached, nullptr), 1);
    EXPECT_EQ(service.count(endpoint::contactUs), 1u);
    EXPECT_EQ(cached.email, "客服@tenrik.test");
    EXPECT_EQ(cached.qq, "一二三");
    EXPECT_EQ(cached.website, "http://例子.test/");
}

TEST_F(CacheTest, ReplyThatFailsToConvertIsDroppedFromTheCache)
{
    Fault noEmail;
    // A null email fails conversion: the call returns 900, both files are deleted, and the next
    // call goes back to the server.
    noEmail.patch = json{{"email", nullptr}};
    service.setFault(endpoint::contactUs, noEmail);
    apifox::ContactUs contact;
    auto msg = std::make_shared<std::string>();
    EXPECT_EQ(TKHttp::getContactUs(contact, msg), 900);
    EXPECT_EQ(*msg, "JSON解析错误");
    EXPECT_FALSE(std::filesystem::exists(entry("contactUs")));
    EXPECT_FALSE(std::filesystem::exists(entry("contactUs") + ".json"));

    service.clearFaults();
    EXPECT_EQ(TKHttp::getContactUs(contact, nullptr), 1);
    EXPECT_EQ(service.count(endpoint::contactUs), 2u);
    EXPECT_EQ(contact.email, "support@tenrik.test");
}

TEST_F(CacheTest, KeysDifferInCaseAndLanguage)
{
    EXPECT_NE(TKHttp::cacheEntryName("Key"), TKHttp::cacheEntryName("key"));
    EXPECT_EQ(TKHttp::cacheEntryName("key"), StrUtil::toUpper(TKHttp::cacheEntryName("key")));

    apifox::CarouselResp carousel;
    ASSERT_EQ(TKHttp::getAdList(carousel, nullptr), 1);
    ASSERT_EQ(getModules(), 1);
    // Switching the language changes the ad list key (it holds "en") but not the modules key, so
    // only the ad list is requested a second time.
    config().Lang = 2;
    ASSERT_EQ(TKHttp::getAdList(carousel, nullptr), 1);
    ASSERT_EQ(getModules(), 1);
    EXPECT_EQ(service.count(endpoint::adList), 2u);
    EXPECT_EQ(service.count(endpoint::modules), 1u);
    EXPECT_TRUE(std::filesystem::exists(entry("carousel1.0.6| |en| | |pc1.0")));
}

} // namespace tenrik::test
