// https downloads against local TLS servers whose certificates a test authority signed: the
// transfer client and the size request verify the certificate and the host it names against
// the trust store that SSL_CERT_FILE hands the authority to, and send nothing when it does not
// verify; the worker fetches an installer at an https address or fails it with the reason, and
// still probes mirror candidates over plain http only.
#include "DownloadTestEnv.h"

#include <filesystem>
#include <optional>

#include "common/StrUtil.h"
#include "download/HttpGet.h"
#include "download/TaskStatus.h"
#include "support/TestAuthority.h"
#include "support/TlsFileServer.h"
#include "web/TKHttp.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

// Two authorities: only `authority` is ever handed over through a Trust, and `stranger` never is,
// so the certificates it signs can never verify.
class TlsDownloadTest : public DownloadTest
{
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        authority = std::make_unique<TestAuthority>(tmp.file("authority"));
        stranger = std::make_unique<TestAuthority>(tmp.file("stranger"), "Unknown Authority");
        ASSERT_TRUE(authority->valid() && stranger->valid());
    }

    // Clears body first, so after a refused connection it stays empty. The callback appends each
    // chunk and returns true to go on.
    static HttpGet::Error fetch(const std::string &url, std::string &body)
    {
        body.clear();
        return HttpGet::get(url, {}, HttpGet::Options{}, nullptr,
                            [&](const char *data, std::size_t length) {
                                body.append(data, length);
                                return true;
                            },
                            nullptr);
    }

    std::unique_ptr<TestAuthority> authority;
    std::unique_ptr<TestAuthority> stranger;
};

} // namespace

TEST_F(TlsDownloadTest, TheCertificateMustVerifyForTheHostBeforeAnythingIsSent)
{
    const std::string content = randomBytes(300000, 7);
    const TestAuthority::Leaf good = authority->issue("good", {"IP:127.0.0.1", "DNS:localhost"});
    const TestAuthority::Leaf elsewhere = authority->issue("elsewhere", {"DNS:elsewhere.invalid", "IP:127.0.0.2"});
    const struct
    {
        const char *what;
        TestAuthority::Leaf leaf;
        std::string host;
        bool trusted;
        // trusted = false means no Trust object exists during the case, so even a certificate from
        // `authority` fails.
        bool verifies;
    } cases[] = {
        {"signed for the address", good, "127.0.0.1", true, true},
        {"signed for the name", good, "localhost", true, true},
        {"authority not handed over", good, "127.0.0.1", false, false},
        {"signed by an authority nobody trusts", stranger->issue("stranger", {"IP:127.0.0.1"}), "127.0.0.1", true,
         false},
        {"for another address", elsewhere, "127.0.0.1", true, false},
        {"for another name", elsewhere, "localhost", true, false},
        {"expired", authority->issue("expired", {"IP:127.0.0.1"}, -1), "127.0.0.1", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TlsFileServer server(c.leaf);
        ASSERT_TRUE(server.valid());
        server.addFile("/Tenrik-1.0.7.exe", content);
        // The optional Trust lives only for one loop iteration, so a case with trusted = false is
        // not affected by the case before it.
        std::optional<TestAuthority::Trust> trust;
        if (c.trusted)
            trust.emplace(*authority);

        std::string body;
        const HttpGet::Error error = fetch(server.url("/Tenrik-1.0.7.exe", c.host), body);
        // Starts at -1 so the check proves getContentLength wrote it: 0 on success, the HttpGet
        // error value otherwise.
        int headError = -1;
        const uint64_t size = TKHttp::getContentLength(server.url("", c.host), "/Tenrik-1.0.7.exe", &headError);
        if (c.verifies) {
            EXPECT_EQ(error, HttpGet::Error::Success);
            EXPECT_EQ(body, content);
            EXPECT_EQ(size, content.size());
            EXPECT_EQ(headError, 0);
        } else {
            EXPECT_EQ(error, HttpGet::Error::SSLServerVerification);
            EXPECT_TRUE(body.empty());
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(headError, static_cast<int>(HttpGet::Error::SSLServerVerification));
            EXPECT_EQ(TKHttp::errorText(headError), "SSL server verification failed");
            // Zero requests: verification failed during the handshake, before the server read any
            // request.
            EXPECT_EQ(server.requestCount(), 0);
        }
    }
}

// Redirects stay on TLS: one to another https address is followed, one to plain http never.
TEST_F(TlsDownloadTest, RedirectsAreFollowedOverTlsButNeverBackToHttp)
{
    const std::string content = randomBytes(5000, 8);
    mirror.addFile("/Tenrik-1.0.7.exe", content);
    TlsFileServer server(authority->issue("good", {"IP:127.0.0.1"}));
    ASSERT_TRUE(server.valid());
    server.addFile("/Tenrik-1.0.7.exe", content);
    // "/moved" redirects to the same https server; "/plain" redirects to the plain-http mirror.
    server.addRedirect("/moved", server.url("/Tenrik-1.0.7.exe"));
    server.addRedirect("/plain", mirror.url("/Tenrik-1.0.7.exe"));
    const TestAuthority::Trust trust(*authority);

    std::string body;
    EXPECT_EQ(fetch(server.url("/moved"), body), HttpGet::Error::Success);
    EXPECT_EQ(body, content);
    EXPECT_EQ(TKHttp::getContentLength(server.url(""), "/moved"), content.size());

    // The redirect down to http is not followed. It ends as Unknown with no body, and the mirror
    // sees neither a GET nor a HEAD.
    EXPECT_EQ(fetch(server.url("/plain"), body), HttpGet::Error::Unknown);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(TKHttp::getContentLength(server.url(""), "/plain"), 0u);
    EXPECT_TRUE(mirror.requests("/Tenrik-1.0.7.exe", "GET").empty());
    EXPECT_TRUE(mirror.requests("/Tenrik-1.0.7.exe", "HEAD").empty());
}

TEST_F(TlsDownloadTest, AnInstallerAtAnHttpsAddressIsFetchedOverTlsOrFailsWithTheReason)
{
    // 2 << 20 is 2 MiB, enough to need many chunks over TLS.
    const std::string content = randomBytes(2 << 20, 9);
    TlsFileServer trusted(authority->issue("good", {"IP:127.0.0.1"}));
    TlsFileServer untrusted(stranger->issue("stranger", {"IP:127.0.0.1"}));
    ASSERT_TRUE(trusted.valid() && untrusted.valid());
    trusted.addFile("/Tenrik-1.0.7.exe", content);
    untrusted.addFile("/Tenrik-1.0.7.exe", content);
    const TestAuthority::Trust trust(*authority);

    const DownloadTaskPtr fetched = fileTask(trusted.url("/Tenrik-1.0.7.exe"), tmp.file("ok"), "Tenrik-1.0.7.exe");
    ASSERT_TRUE(DownloadMgr::insertTask(fetched));
    ASSERT_EQ(waitEnd(fetched->id), FINISHED) << StrUtil::wideToUtf8(lastInfo(fetched->id).reason);
    EXPECT_EQ(readBytes(tmp.file("ok/Tenrik-1.0.7.exe")), content);

    const DownloadTaskPtr refused = fileTask(untrusted.url("/Tenrik-1.0.7.exe"), tmp.file("no"), "Tenrik-1.0.7.exe");
    ASSERT_TRUE(DownloadMgr::insertTask(refused));
    ASSERT_EQ(waitEnd(refused->id), FAILED);
    // The worker's reason wraps TKHttp's error text in parentheses.
    EXPECT_EQ(lastInfo(refused->id).reason, L"网络错误 (SSL server verification failed)");
    EXPECT_FALSE(fs::exists(tmp.file("no/Tenrik-1.0.7.exe")));
    // Neither the file nor its ".cache" partial file is left behind after the refusal.
    EXPECT_FALSE(fs::exists(tmp.file("no/Tenrik-1.0.7.exe.cache")));
    EXPECT_EQ(untrusted.requestCount(), 0);
}

// The mirrors of a game are probed as before: an https candidate counts as one that does not
// answer, even where a TLS server would.
TEST_F(TlsDownloadTest, MirrorCandidatesAreStillProbedOverPlainHttpOnly)
{
    const std::string content = randomBytes(4000, 10);
    TlsFileServer server(authority->issue("good", {"IP:127.0.0.1"}));
    ASSERT_TRUE(server.valid());
    server.addFile("/roms/1001.zip", content);
    mirror.addFile("/roms/1001.zip", content);
    const TestAuthority::Trust trust(*authority);

    const db::Game game = addGame(1001);
    // The https candidate is skipped as unanswering, and the plain-http mirror serves the single
    // GET.
    const DownloadTaskPtr both = gameTask(game, {server.url("/roms/1001.zip"), mirror.url("/roms/1001.zip")});
    ASSERT_TRUE(DownloadMgr::insertTask(both));
    ASSERT_EQ(waitEnd(both->id), FINISHED) << StrUtil::wideToUtf8(lastInfo(both->id).reason);
    EXPECT_EQ(mirror.requests("/roms/1001.zip", "GET").size(), 1u);

    const db::Game only = addGame(1002);
    const DownloadTaskPtr secureOnly = gameTask(only, {server.url("/roms/1001.zip")});
    ASSERT_TRUE(DownloadMgr::insertTask(secureOnly));
    // With only the https candidate the task fails with this reason, and the TLS server never sees
    // a request.
    ASSERT_EQ(waitEnd(secureOnly->id), FAILED);
    EXPECT_EQ(lastInfo(secureOnly->id).reason, L"无效地址(-2)");
    EXPECT_EQ(server.requestCount(), 0);
}
