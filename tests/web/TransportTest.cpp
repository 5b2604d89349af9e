// Transport and result codes against the test service: each row of the result-code scheme, the
// request ids and log blocks, and the form fields as they go on the wire.
#include <gtest/gtest.h>

#include "app/ProgramStop.h"
#include "web/BoundedRequest.h"
#include "web/TypedRequest.h"
#include "WebTestBase.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using nlohmann::json;

namespace tenrik::test {

namespace {

const std::string API = "/clientapi/";

httplib::Params catalogueParams()
{
    // The catalogue post's form fields; the body log check further down shows them sent in name
    // order.
    return {{"model", "appstore"}, {"action", "gameinfo"}, {"gameid", "1001"}};
}

// Polls the condition for up to ten seconds.
bool waitUntil(const std::function<bool()> &condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The condition is checked once more after the loop, so a condition that turns true right at
    // the deadline still counts.
    return condition();
}

} // namespace

class TransportTest : public WebTest
{
protected:
    // A catalogue post under the given fault; returns the code and fills msg and reply.
    int postWith(const Fault &fault, MsgPtr msg, json &reply)
    {
        // The fault stays on the endpoint until it is set again or cleared, so each case in a loop
        // replaces the one before.
        service.setFault(endpoint::gameInfo, fault);
        return TKHttp::post(reply, CLIENT_URL, API, catalogueParams(), msg, nullptr);
    }
};

TEST_F(TransportTest, CatalogueAndDataRules)
{
    struct Case
    {
        const char *what;
        Fault fault;
        int code;
        std::string msg;
    };
    Fault status3;
    status3.result = 3;
    status3.msg = "x";
    Fault status3NoMsg = status3;
    // Dropping the message both from the optional and from the reply makes the client use its
    // generic text with the code in brackets.
    status3NoMsg.msg.reset();
    status3NoMsg.dropMsg = true;
    Fault array;
    array.reply = json::array({1, 2});
    Fault noStatus;
    noStatus.reply = json{{"code", 7}};
    Fault dataRule;
    dataRule.reply = json{{"code", 5}, {"msg", "x"}};
    // A reply from another host follows the data rule: its "code" becomes the result and its "msg"
    // is ignored, as the table rows expect.
    dataRule.host = "pc.elsewhere.test";
    Fault dataRuleOk;
    dataRuleOk.reply = json{{"status", 5}};
    dataRuleOk.host = "pc.elsewhere.test";
    Fault hostSuffix; // the catalogue host itself answering with its own name
    hostSuffix.reply = json{{"status", 4}};
    // The host is the catalogue service's own address, and the row below expects "status" to be
    // read from it, giving 4.
    hostSuffix.host = "127.0.0.1:" + std::to_string(service.port());
    Fault statusText;
    statusText.reply = json{{"status", "1"}};
    Fault msgNumber;
    msgNumber.reply = json{{"status", 2}, {"msg", 5}};
    Fault statusHuge;
    // Written raw because 1e300 is a valid JSON number yet outside every integer type, and the
    // client must reject it instead of converting it.
    statusHuge.rawBody = R"({"status":1e300})";
    Fault statusBeyondInt;
    // 4294967297 is 2^32 + 1. It fits a 64-bit integer but not an int, and cut to 32 bits it would
    // read as 1, the success code; the row expects 900 instead.
    statusBeyondInt.reply = json{{"status", 4294967297LL}};
    Fault codeHuge;
    codeHuge.rawBody = R"({"code":-1e300,"msg":"x"})";
    codeHuge.host = "pc.elsewhere.test";
    Fault notJson;
    notJson.rawBody = "<html>oops</html>";
    Fault http404;
    http404.httpStatus = 404;
    http404.httpBody = "missing";

    const std::vector<Case> cases = {
        {"success", Fault{}, 1, ""},
        {"status with msg", status3, 3, "x"},
        {"status without msg", status3NoMsg, 3, "未知异常[3]"},
        {"array body", array, 1, ""},
        {"object without status", noStatus, 1, ""},
        {"data rule reads code, ignores msg", dataRule, 5, "未知异常[5]"},
        {"data rule without code", dataRuleOk, 1, ""},
        {"host that the catalogue url ends with", hostSuffix, 4, "未知异常[4]"},
        {"status as text", statusText, 900, "JSON解析错误"},
        {"msg as number", msgNumber, 900, "JSON解析错误"},
        {"status beyond every integer", statusHuge, 900, "JSON解析错误"},
        {"status beyond a result code", statusBeyondInt, 900, "JSON解析错误"},
        {"code beyond every integer", codeHuge, 900, "JSON解析错误"},
        {"not json", notJson, 900, "JSON解析错误"},
        {"http 404", http404, 404, "网络错误(404)"},
    };
    for (const auto &c : cases) {
        // A fresh holder for each row, so one row's text cannot carry into the next row's check.
        auto msg = std::make_shared<std::string>();
        json reply;
        EXPECT_EQ(postWith(c.fault, msg, reply), c.code) << c.what;
        EXPECT_EQ(*msg, c.msg) << c.what;
    }
    // The unparsable HTML body must appear word for word in the log, together with the parse
    // failure line.
    EXPECT_GE(sink->count("respBody: [<html>oops</html>]"), 1u);
    EXPECT_GE(sink->count("parse json fail."), 1u);
}

TEST_F(TransportTest, UnreadableReplyIsNeverSuccessEvenWithTextInTheHolder)
{
    Fault notJson;
    notJson.rawBody = "{broken";
    // The holder already has text. A parse failure still returns 900 and leaves that text as it
    // was, so callers cannot treat non-empty text as success.
    auto msg = std::make_shared<std::string>("earlier text");
    json reply;
    EXPECT_EQ(postWith(notJson, msg, reply), 900);
    EXPECT_EQ(*msg, "earlier text");
}

TEST_F(TransportTest, TicketRejectedClearsTicket)
{
    // Result -9 clears the stored ticket and extends the service message with a reopen hint. The
    // second call shows the ticket is cleared even when no message holder is passed.
    config().Ticket = L"t-1";
    Fault rejected;
    rejected.result = -9;
    rejected.msg = "登录失效";
    auto msg = std::make_shared<std::string>();
    json reply;
    EXPECT_EQ(postWith(rejected, msg, reply), -9);
    EXPECT_EQ(*msg, "登录失效（请重新打开软件）");
    EXPECT_TRUE(config().Ticket.empty());

    config().Ticket = L"t-2";
    EXPECT_EQ(postWith(rejected, nullptr, reply), -9);
    EXPECT_TRUE(config().Ticket.empty());
}

TEST_F(TransportTest, TransportFailures)
{
    auto msg = std::make_shared<std::string>();
    json reply = json{{"kept", true}};
    // A closed port gives 1003 with the library's connection error text, and the reply object
    // keeps its earlier content.
    EXPECT_EQ(TKHttp::post(reply, TestService::closedPortUrl(), API, catalogueParams(), msg, nullptr), 1003);
    EXPECT_EQ(*msg, "Could not establish connection");
    EXPECT_EQ(reply, (json{{"kept", true}}));

    // A stalled reply ends at the 5 s read timeout as the library's read error.
    Fault slow;
    // 6500 ms is past the 5 s read timeout, so the client stops waiting before the delayed reply;
    // this case costs about five seconds of test time.
    slow.delayMs = 6500;
    msg->clear();
    EXPECT_EQ(postWith(slow, msg, reply), 1005);
    EXPECT_EQ(*msg, "Failed to read connection");

    // An address the library refuses to build a client for is caught, not thrown.
    msg->clear();
    // An ftp address gives 1000 and the network-error text with that code, returned as a code
    // rather than an exception escaping post.
    EXPECT_EQ(TKHttp::post(reply, "ftp://127.0.0.1:1", API, catalogueParams(), msg, nullptr), 1000);
    EXPECT_EQ(*msg, "网络错误(1000)");
    // errorText turns library error numbers into the library's own texts; two numbers are checked
    // as samples.
    EXPECT_EQ(TKHttp::errorText(13), "Connection timed out");
    EXPECT_EQ(TKHttp::errorText(11), "Unsupported HTTP multipart boundary characters");
}

TEST_F(TransportTest, RequestIdsAndLogBlocks)
{
    json reply;
    // One GET and one POST, each logging an ID line. The ids must start at 100001 or above and
    // rise by one per request.
    TKHttp::get(reply, endpoint::modules, nullptr, nullptr);
    TKHttp::post(reply, CLIENT_URL, API, catalogueParams(), nullptr, nullptr);
    const auto lines = sink->lines();
    std::vector<int> ids;
    for (const auto &line : lines) {
        // Only ID lines that name a GET or POST request count. stoi reads the digits after "ID: "
        // and stops at the first non-digit.
        if (line.rfind("ID: ", 0) == 0 && (line.find("GET request") != std::string::npos ||
                                           line.find("POST request") != std::string::npos))
            ids.push_back(std::stoi(line.substr(4)));
    }
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_GE(ids[0], 100001);
    EXPECT_EQ(ids[1], ids[0] + 1);
    EXPECT_EQ(sink->count("|url\t|" + service.url() + "/index/index/modules/"), 1u);
    // The logged body is in name order, because httplib::Params is a multimap keyed by name.
    EXPECT_EQ(sink->count("|body\t|action=gameinfo&gameid=1001&model=appstore"), 1u);
    EXPECT_EQ(sink->count("response Ok"), 2u);
}

TEST_F(TransportTest, FormFieldsGoOutInNameOrder)
{
    httplib::Params params;
    // The fields are inserted in a different order from the one expected on the wire; the multimap
    // sorts them by name.
    params.emplace("model", "appstore");
    params.emplace("action", "gameinfo");
    params.emplace("clientparams", TKHttp::clientParams());
    params.emplace("gameid", "1001");
    json reply;
    TKHttp::post(reply, CLIENT_URL, API, params, nullptr, nullptr);
    const auto sent = service.requests(endpoint::gameInfo);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fieldNames(), (std::vector<std::string>{"action", "clientparams", "gameid", "model"}));
    EXPECT_EQ(sent[0].method, "POST");
    // With the fixture's fresh settings, the client parameters carry "zh" in their third field.
    EXPECT_EQ(sent[0].field("clientparams"), "1.0.6| |zh| | |pc1.0");
    // the library's own headers only, and no compressed encoding announced
    const auto &headers = sent[0].headers;
    // No Accept-Encoding header may be sent at all.
    EXPECT_EQ(headers.count("Accept-Encoding"), 0u);
    EXPECT_EQ(headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
}

TEST_F(TransportTest, ClientParamsFollowTheLanguage)
{
    // Lang 2 gives "en" and 1 gives "zh". The second request below shows that 0 also gives "zh".
    config().Lang = 2;
    EXPECT_EQ(TKHttp::clientParams(), "1.0.6| |en| | |pc1.0");
    config().Lang = 1;
    EXPECT_EQ(TKHttp::clientParams(), "1.0.6| |zh| | |pc1.0");

    // read at every request, and each language has its own cache entry
    apifox::FeaturedPage page;
    config().Lang = 2;
    // Both fetches must reach the service. If the cache shared one entry across languages, the
    // second fetch would be answered from it and only one request would be recorded.
    ASSERT_EQ(TKHttp::getFeatured(page, nullptr), 1);
    config().Lang = 0;
    ASSERT_EQ(TKHttp::getFeatured(page, nullptr), 1);
    const auto sent = service.requests(endpoint::featured);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].field("clientparams"), "1.0.6| |en| | |pc1.0");
    EXPECT_EQ(sent[1].field("clientparams"), "1.0.6| |zh| | |pc1.0");
}

TEST_F(TransportTest, MultipartItemsInOrderWithTypes)
{
    // The formatted log replaces the file item's content with its byte count and adds its type and
    // file name. The 50-byte item's content is printed in full.
    const std::string big(51, 'b');
    httplib::MultipartFormDataItems items = {{"desc", "描述", "", ""},
                                             {"file", big, "a.png", "image/png"},
                                             {"exact", std::string(50, 'e'), "", ""}};
    json reply;
    EXPECT_EQ(TKHttp::post(reply, PC_URL, endpoint::feedback, items, nullptr, nullptr), 1);
    const auto sent = service.requests(endpoint::feedback);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].items.size(), 3u);
    EXPECT_EQ(sent[0].items[0].name, "desc");
    EXPECT_EQ(sent[0].items[0].content, "描述");
    EXPECT_EQ(sent[0].items[1].filename, "a.png");
    EXPECT_EQ(sent[0].items[1].content_type, "image/png");
    EXPECT_EQ(sent[0].items[1].content, big);
    EXPECT_EQ(sent[0].items[2].name, "exact");
    EXPECT_EQ(TKHttp::formatItems(items),
              "|form\t|[{name:desc ,content:描述}, {name:file ,content:51 size ,contentType:image/png "
              ",filename:a.png}, {name:exact ,content:" + std::string(50, 'e') + "}, ]");
}

TEST_F(TransportTest, TypedWrappersTurnConversionFailuresInto900)
{
    // valid JSON lacking a required key
    Fault missing;
    // The patch nulls "gameinfo" and "ticket" in the normal reply. The body still parses as JSON,
    // but the typed conversion fails and gives 900.
    missing.patch = json{{"gameinfo", nullptr}, {"ticket", nullptr}};
    service.setFault(endpoint::registerUser, missing);
    apifox::UserInfo user;
    auto msg = std::make_shared<std::string>();
    EXPECT_EQ(postAndParse(user, CLIENT_URL, API, httplib::Params{{"model", "user"}, {"action", "register"}}, msg, nullptr), 900);
    EXPECT_EQ(*msg, "JSON解析错误");

    // the same reply with a service code keeps the code and the service's message
    missing.result = 4;
    missing.msg = "busy";
    service.setFault(endpoint::registerUser, missing);
    msg->clear();
    EXPECT_EQ(postAndParse(user, CLIENT_URL, API, httplib::Params{{"model", "user"}, {"action", "register"}}, msg, nullptr), 4);
    EXPECT_EQ(*msg, "busy");

    // a 404 keeps its code whether or not the empty reply converts
    Fault http404;
    http404.httpStatus = 404;
    service.setFault(endpoint::contactUs, http404);
    apifox::ContactUs contact;
    msg->clear();
    // A 404 returns its own code and the network-error text, not the conversion's 900.
    EXPECT_EQ(getAndParse(contact, endpoint::contactUs, msg, nullptr), 404);
    EXPECT_EQ(*msg, "网络错误(404)");
}

// A request waiting for a service that takes its time ends as soon as the program stops: it
// fails instead of getting the reply that comes a little later (its own timeouts would allow a
// minute), and requests go through again after a reset.
TEST_F(TransportTest, ARequestWaitingForTheServiceEndsWhenTheProgramStops)
{
    Fault slow;
    // The delay keeps the request waiting at the service long enough for the program stop to
    // arrive first.
    slow.delayMs = 3000;
    service.setFault(endpoint::gameInfo, slow);
    std::atomic<bool> returned{false};
    httplib::Error error = httplib::Error::Success;
    std::thread request([&] {
        const auto client = TKHttp::createClient(CLIENT_URL);
        // A 60 s read timeout and a 60 s limit mean that, within the 10 s poll, only the program
        // stop can end the wait.
        client->set_read_timeout(60, 0);
        httplib::Request post;
        post.method = "POST";
        post.path = API;
        post.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
        // Encodes the catalogue parameters as a URL-encoded form body, so the request goes through
        // BoundedRequest directly.
        post.body = httplib::detail::params_to_query_str(catalogueParams());
        const BoundedRequest::Outcome outcome =
            BoundedRequest::send(*client, std::move(post), {std::chrono::seconds(60), 1024 * 1024});
        error = outcome.result.error();
        returned = true;
    });
    // Waiting until the service has counted the request makes sure the stop lands while the
    // request is in flight, not before it is sent.
    ASSERT_TRUE(waitUntil([&] { return service.count(endpoint::gameInfo) == 1; }));
    EXPECT_FALSE(returned.load());
    ProgramStop::request();
    EXPECT_TRUE(waitUntil([&] { return returned.load(); }));
    request.join();
    EXPECT_NE(error, httplib::Error::Success);

    // reset lifts the stop so later requests go through. Clearing the delay fault lets the check
    // post be answered without the three-second wait.
    ProgramStop::reset();
    service.clearFaults();
    json reply;
    EXPECT_EQ(postWith({}, std::make_shared<std::string>(), reply), TKHttp::RESULT_OK);
}

} // namespace tenrik::test
