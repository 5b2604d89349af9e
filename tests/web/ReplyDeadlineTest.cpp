// The overall deadline of a request to the service: a reply that trickles, a byte at a time, or
// headers that never end hold no request beyond it, whatever kind of request it is.
#include <gtest/gtest.h>

#include "support/TricklingHeaders.h"
#include "web/ReplyDeadline.h"
#include "web/TypedRequest.h"
#include "WebTestBase.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using nlohmann::json;

namespace tenrik::test {

class ReplyDeadlineTest : public WebTest
{
};

// The library's read timeout restarts at every byte: a service that trickles would hold a
// request for as long as it trickles. Each kind of request ends at its deadline as a network
// failure that says why, and the service is asked again afterwards.
TEST_F(ReplyDeadlineTest, ATricklingReplyEndsAtItsDeadlineAsANetworkFailure)
{
    ReplyDeadline::setLimitForTests(std::chrono::milliseconds(1500));
    writeBytes(dir().path() / "report.zip", "zip");
    const std::wstring file = dir().wfile("report.zip");
    TricklingHeaders endless;
    struct Case
    {
        const char *what;
        std::string endpoint; // the endpoint that trickles; "" for the endless headers
        std::function<int(MsgPtr)> call;
    };
    const std::vector<Case> cases = {
        {"get", endpoint::modules, [](MsgPtr m) { apifox::ModuleResp r; return TKHttp::getModules(r, m); }},
        {"catalogue post", endpoint::featured, [](MsgPtr m) { apifox::FeaturedPage r; return TKHttp::getFeatured(r, m); }},
        {"waiting post", endpoint::gameList,
         [](MsgPtr m) { apifox::GameList r; return TKHttp::getGameList(r, 1, "0", "0", 0, "0", "", m); }},
        {"upload", endpoint::upload,
         [file](MsgPtr m) { std::vector<apifox::UploadResp> r; return TKHttp::upload({file}, r, m); }},
        {"feedback", endpoint::feedback, [](MsgPtr m) { return TKHttp::feedback("d", {}, "", "", "", m); }},
        {"headers without end", "",
         [&endless](MsgPtr m) {
             json r;
             const httplib::Params params = {{"model", "appstore"}};
             return TKHttp::post(r, endless.url(), "/clientapi/", params, m, nullptr);
         }},
    };
    Fault trickle;
    // Some 20 s for the shortest of these replies, a byte at a time.
    trickle.trickleMs = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.endpoint.empty())
            service.setFault(c.endpoint, trickle);
        auto msg = std::make_shared<std::string>();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.call(msg), 1014);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(*msg, "网络超时：2 秒内没有收到完整的回复");
        EXPECT_GE(took, std::chrono::milliseconds(1400));
        EXPECT_LT(took, std::chrono::seconds(6));
        service.clearFaults();
    }
    EXPECT_EQ(sink->count("http error. no complete reply within 1500 ms"), cases.size());

    // Nothing of a cut reply was kept, and the same requests go through now.
    apifox::FeaturedPage page;
    EXPECT_EQ(TKHttp::getFeatured(page, nullptr), 1);
    EXPECT_EQ(service.count(endpoint::featured), 2u);
}

// A download mirror that trickles its headers holds its probe no longer than the probe's
// deadline, a redirect to it included: it counts as a mirror that does not answer, and the next
// candidate is taken.
TEST_F(ReplyDeadlineTest, AMirrorThatTricklesItsHeadersFailsItsProbeAtTheDeadline)
{
    ReplyDeadline::setLimitForTests(std::chrono::milliseconds(1500));
    TricklingHeaders trickling;
    service.addFile("/x.zip", "zipdata");
    service.addRedirect("/slow.zip", trickling.url() + "/x.zip");
    const std::string good = service.url() + "/x.zip";
    struct Case
    {
        const char *what;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"mirror choice", [&] { EXPECT_EQ(TKHttp::getUrlEffective({trickling.url() + "/x.zip", good}), good); }},
        {"mirror choice through a redirect",
         [&] { EXPECT_EQ(TKHttp::getUrlEffective({service.url() + "/slow.zip"}), ""); }},
        {"size",
         [&] {
             int error = 0;
             EXPECT_EQ(TKHttp::getContentLength(trickling.url(), "/x.zip", &error), 0u);
             EXPECT_EQ(error, static_cast<int>(httplib::Error::ConnectionTimeout));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        c.call();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(1400));
        EXPECT_LT(took, std::chrono::seconds(6));
    }
    EXPECT_EQ(sink->count("gave no complete answer within 1500 ms"), cases.size());
    // The mirror that answered was asked once.
    EXPECT_EQ(service.requests("/x.zip").size(), 1u);
}

} // namespace tenrik::test
