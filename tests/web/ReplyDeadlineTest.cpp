// The overall deadline of a request to the service: a reply that trickles, a byte at a time, or
// headers that never end hold no request beyond it, whatever kind of request it is.
#include <gtest/gtest.h>

#include "web/ReplyDeadline.h"
#include "web/TypedRequest.h"
#include "WebTestBase.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace tenrik::test {

namespace {

// A server on 127.0.0.1 that answers every connection with headers that never end: a byte
// every 100 ms, for as long as the connection lasts.
class EndlessHeaders
{
public:
    EndlessHeaders()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("endless headers cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer < 0)
                    return;
                const std::string start = "HTTP/1.1 200 OK\r\nX-Slow: ";
                for (size_t sent = 0; !m_ending; ++sent) {
                    const char byte = sent < start.size() ? start[sent] : 'a';
                    if (::send(peer, &byte, 1, MSG_NOSIGNAL) != 1)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                ::close(peer);
            }
        });
    }
    ~EndlessHeaders()
    {
        m_ending = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_ending{false};
    std::thread m_thread;
};

} // namespace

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
    EndlessHeaders endless;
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

} // namespace tenrik::test
