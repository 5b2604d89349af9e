// The image cache against a local HTTP server: one request per URL, the cache file's name and
// contents, the 12-hour wipe, local paths, and failures through the error hook.
#include "UiWait.h"
#include "support/TempDir.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/DownloadItemMgr.h"
#include "ui/glide/GlideConfig.h"
#include "web/ReplyDeadline.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <thread>

using tenrik::test::TempDir;
using tenrik::test::waitUntil;

namespace {

// 5012 bytes: an 8-byte header, 5000 filler bytes and a tail that holds a zero byte; a copy that
// stopped at the first zero would fail the byte-for-byte check in TwoLoadsOfOneUrlMakeOneRequest.
const std::string kPicture = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, '\x42') + std::string("\0end", 4);

// A picture service on an ephemeral port of 127.0.0.1.
class PictureServer
{
public:
    // Each handler counts into requests, which is atomic because httplib runs handlers on its own
    // worker threads while the test reads the count on the GUI thread.
    PictureServer()
    {
        m_server.Get("/pic/a.png", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // lets a second load arrive meanwhile
            res.set_content(kPicture, "image/png");
        });
        m_server.Get("/pic/b.png", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            res.set_content("other picture", "image/png");
        });
        // A 404 with a 4-byte body; the cache must report both the status and the length, and keep
        // nothing.
        m_server.Get("/missing.png", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        m_server.Get("/chunked.png", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            // A chunked response carries no Content-Length: it sends 5 bytes on the first call and
            // then ends; the cache reports this as contentLength 0 and refuses it.
            res.set_chunked_content_provider("image/png", [](size_t offset, httplib::DataSink &sink) {
                if (offset == 0)
                    sink.write("chunk", 5);
                else
                    sink.done();
                return true;
            });
        });
        m_server.Get("/truncated.png", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            // Announces 10000 bytes, sends 1000 and drops the connection.
            res.set_content_provider(10000, "image/png", [](size_t offset, size_t, httplib::DataSink &sink) {
                // Returning false on the second call makes httplib drop the connection after 1000
                // of the 10000 bytes, so the client sees a body shorter than announced.
                if (offset > 0)
                    return false;
                const std::string part(1000, 'p');
                sink.write(part.data(), part.size());
                return true;
            });
        });
        m_server.Get("/trickle.png", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            // 5000 bytes announced, sent a byte every 50 ms: four minutes for one picture.
            res.set_content_provider(kPicture.size(), "image/png", [this](size_t offset, size_t, httplib::DataSink &sink) {
                // One byte per call at the requested offset, 50 ms apart, so the 5012-byte picture
                // would take about 250 s. Either m_ending or a failed write ends the response, so
                // the destructor's join does not wait for it.
                if (m_ending || !sink.write(kPicture.data() + offset, 1))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return true;
            });
        });
        m_server.Get("/huge.png", [this](const httplib::Request &, httplib::Response &res) {
            ++requests;
            // A hostile host: 64 MiB announced and sent for as long as the client reads.
            res.set_content_provider(64u << 20, "image/png", [](size_t, size_t length, httplib::DataSink &sink) {
                // Each call sends up to 1 MiB of the 64 MiB announced and stops only when a write
                // fails, which happens when the client closes; the cache must give up at its 16
                // MiB limit.
                const std::string part(std::min<size_t>(length, 1 << 20), 'h');
                return sink.write(part.data(), part.size());
            });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() before the loop runs would be lost and the join below would wait forever.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PictureServer()
    {
        // m_ending is set before stop() so that a trickling provider returns false and frees its
        // worker.
        m_ending = true;
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    std::atomic<int> requests{0};

private:
    std::atomic<bool> m_ending{false}; // a picture still trickling stops
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Hex SHA-256 of the URL, 64 characters: the name the cache gives each picture file, which
// GlideUrl checks against cacheFileName.
QString sha256Hex(const std::string &s)
{
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha256).toHex());
}

// Points the system temporary folder at a fresh folder for the cache.
class GlideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(m_tmp.path().string()));
        // The hook and errors() share m_errorsMutex, so an error raised off the GUI thread cannot
        // race the test's read; errors() returns a copy taken under the lock.
        GlideConfig::global().onError = [this](const DownloadItem &item, QString reason) {
            std::lock_guard lock(m_errorsMutex);
            m_errors.emplace_back(item.url(), reason);
        };
    }
    void TearDown() override
    {
        // Undoes the shorter deadline set in FailuresReachTheHookAndCacheNothing so that later
        // tests do not inherit it; the hook is cleared because it captures this fixture.
        ReplyDeadline::setLimitForTests(std::chrono::milliseconds(0));
        GlideConfig::global().onError = nullptr;
        if (m_hadTmp)
            qputenv("TMPDIR", m_oldTmp);
        else
            qunsetenv("TMPDIR");
    }

    // The cache folder lives under TMPDIR, which SetUp points at m_tmp, so each test starts with
    // an empty cache.
    QString cacheDir() const { return QString::fromStdString(m_tmp.path().string()) + "/QtGlideCaches"; }
    std::vector<std::pair<std::string, QString>> errors()
    {
        std::lock_guard lock(m_errorsMutex);
        return m_errors;
    }
    // Watches for the end of the item's next job; set up before the into() that starts it.
    static std::shared_ptr<bool> watchJob(DownloadItem *item)
    {
        auto ended = std::make_shared<bool>(false);
        // The flag is shared with the lambda so it stays valid whichever one ends first;
        // connecting after into() could miss a job that ends at once.
        QObject::connect(item, &DownloadItem::jobEnded, item, [ended] { *ended = true; });
        return ended;
    }
    static bool waitJob(const std::shared_ptr<bool> &ended)
    {
        return waitUntil([&] { return *ended; });
    }

    TempDir m_tmp;
    QByteArray m_oldTmp;
    bool m_hadTmp = false;
    std::mutex m_errorsMutex;
    std::vector<std::pair<std::string, QString>> m_errors;
};

} // namespace

TEST_F(GlideTest, TwoLoadsOfOneUrlMakeOneRequest)
{
    // init must run before load, as LoadBeforeInitThrows shows, and it takes the cache folder from
    // TMPDIR as set in SetUp.
    DownloadItemMgr::init();
    EXPECT_EQ(QString::fromStdWString(GlideConfig::global().cacheDir), cacheDir());
    PictureServer server;
    const std::string url = server.url("/pic/a.png");

    const std::size_t itemsBefore = DownloadItemMgr::itemCount();
    std::vector<QString> delivered;
    // The second load comes while /pic/a.png is still sleeping its 100 ms, so it must get the same
    // item and join its request.
    DownloadItem *first = DownloadItemMgr::load(url);
    first->into([&](QString p) { delivered.push_back("1:" + p); });
    DownloadItem *second = DownloadItemMgr::load(url);
    EXPECT_EQ(first, second) << "one item per URL while its request is open";
    second->into([&](QString p) { delivered.push_back("2:" + p); });

    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 2; }));
    const QString path = cacheDir() + "/" + sha256Hex(url);
    EXPECT_EQ(delivered[0], "1:" + path);
    EXPECT_EQ(delivered[1], "2:" + path);
    EXPECT_EQ(server.requests.load(), 1);
    EXPECT_EQ(QFileInfo(path).fileName().size(), 64);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), kPicture);
    // Nothing but the picture and the stamp: no temporary file left behind.
    EXPECT_EQ(QDir(cacheDir()).entryList(QDir::Files).size(), 2);

    // The finished item is gone; a later load is answered from the cache without a request.
    EXPECT_EQ(DownloadItemMgr::itemCount(), itemsBefore);
    QString again;
    // A fresh item for the same URL finds the file and delivers its path; requests staying at 1
    // proves there was no second fetch.
    DownloadItemMgr::load(url)->into([&](QString p) { again = p; });
    ASSERT_TRUE(waitUntil([&] { return !again.isEmpty(); }));
    EXPECT_EQ(again, path);
    EXPECT_EQ(server.requests.load(), 1);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GlideTest, RequestArrivingBetweenDownloadAndDeliveryIsServedByThatDelivery)
{
    DownloadItemMgr::init();
    PictureServer server;
    const std::string url = server.url("/pic/b.png");
    std::vector<QString> delivered;
    DownloadItem *item = DownloadItemMgr::load(url);
    item->into([&](QString p) { delivered.push_back(p); });
    // Let the download finish while the GUI thread is busy, so its delivery is still queued.
    QThread::msleep(500);
    // The download ran during the 500 ms sleep even though no GUI events were processed, so the
    // item is still registered with its delivery pending.
    ASSERT_EQ(server.requests.load(), 1);
    EXPECT_EQ(DownloadItemMgr::load(url), item);
    item->into([&](QString p) { delivered.push_back(p); });
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 2; }));
    // Spinning on after both callbacks have arrived would reveal a callback that is delivered
    // twice.
    tenrik::test::spin(200);
    EXPECT_EQ(delivered[0], delivered[1]);
    EXPECT_EQ(delivered.size(), 2u) << "each callback once";
    EXPECT_EQ(server.requests.load(), 1);
}

TEST_F(GlideTest, CutOffDownloadLeavesNoCacheFile)
{
    DownloadItemMgr::init();
    PictureServer server;
    const std::string url = server.url("/truncated.png");
    bool called = false;
    DownloadItem *item = DownloadItemMgr::load(url);
    auto ended = watchJob(item);
    item->into([&](QString) { called = true; });
    ASSERT_TRUE(waitJob(ended));
    tenrik::test::spin(20);
    EXPECT_FALSE(called);
    // The cache folder holds only the stamp file QtGlide.json: the 1000 partial bytes were not
    // kept under any name.
    EXPECT_EQ(QDir(cacheDir()).entryList(QDir::Files), QStringList{"QtGlide.json"}) << "nothing half-written kept";
    const auto errs = errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].first, url);
}

TEST_F(GlideTest, LoadBeforeInitThrows)
{
    const std::wstring saved = GlideConfig::global().cacheDir;
    // An empty cacheDir is the state before init; it is restored afterwards so that later tests in
    // the process keep a working cache.
    GlideConfig::global().cacheDir.clear();
    try {
        DownloadItemMgr::load("http://127.0.0.1/x.png");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Please call init()");
    }
    GlideConfig::global().cacheDir = saved;
}

TEST_F(GlideTest, WipedWhenTheStampIsOverTwelveHoursOld)
{
    const QString dir = cacheDir();
    QDir().mkpath(dir);
    // Each case starts with old-picture present and with the stamp either rewritten or, for null,
    // removed; init then decides from the stamp whether to wipe the folder.
    auto prepare = [&](const QByteArray *stamp) {
        QFile junk(dir + "/old-picture");
        junk.open(QIODevice::WriteOnly);
        junk.write("x");
        junk.close();
        QFile::remove(dir + "/QtGlide.json");
        if (stamp) {
            QFile s(dir + "/QtGlide.json");
            s.open(QIODevice::WriteOnly);
            s.write(*stamp);
        }
    };
    auto stampNow = [&] {
        QFile s(dir + "/QtGlide.json");
        s.open(QIODevice::ReadOnly);
        return s.readAll().toLongLong();
    };
    const qint64 now = std::time(nullptr);

    struct Case
    {
        const char *name;
        std::optional<QByteArray> stamp;
        bool wiped;
    };
    // Twelve hours are 43200 s: 43000 s is under that and 43206 s is over it, with 5 s kept in
    // hand for time that passes before init. Stamps that are zero, empty, missing, unparsable, too
    // large for a 64-bit number or in the future all cause a wipe; leading blanks are accepted.
    const Case cases[] = {
        {"recent", QByteArray::number(now - 3600), false},
        {"just under 12 h", QByteArray::number(now - 43000), false},
        {"over 12 h", QByteArray::number(now - 43201 - 5), true},
        {"zero", QByteArray("0"), true},
        {"empty", QByteArray(), true},
        {"missing", std::nullopt, true},
        {"leading blanks", " \t" + QByteArray::number(now - 100), false},
        {"garbage", QByteArray("soon"), true},
        {"too large", QByteArray("99999999999999999999999"), true},
        {"in the future", QByteArray::number(now + 3600), true},
    };
    for (const Case &c : cases) {
        prepare(c.stamp ? &*c.stamp : nullptr);
        DownloadItemMgr::init();
        EXPECT_EQ(!QFile::exists(dir + "/old-picture"), c.wiped) << c.name;
        // A wipe writes a new stamp, which must lie between the test's now and one minute later.
        if (c.wiped) {
            EXPECT_GE(stampNow(), now) << c.name;
            EXPECT_LE(stampNow(), now + 60) << c.name;
        }
    }
}

TEST_F(GlideTest, FailuresReachTheHookAndCacheNothing)
{
    DownloadItemMgr::init();
    // A picture that trickles ends at its deadline (a minute in the program).
    ReplyDeadline::setLimitForTests(std::chrono::milliseconds(1500));
    PictureServer server;
    struct Case
    {
        std::string url;
        QString reason;
    };
    // The https case uses port 1 and fails on the scheme before any connection is made; the other
    // cases come from PictureServer.
    const std::vector<Case> cases = {
        {server.url("/missing.png"), "status: 404, contentLength: 4"},
        {server.url("/chunked.png"), "status: 200, contentLength: 0"},
        {server.url("/huge.png"), "picture longer than 16777216 bytes"},
        {server.url("/trickle.png"), "no complete picture within 1500 ms"},
        {"https://127.0.0.1:1/secure.png", "unsupported scheme: https"},
    };
    for (const Case &c : cases) {
        bool called = false;
        DownloadItem *item = DownloadItemMgr::load(c.url);
        auto ended = watchJob(item);
        item->into([&](QString) { called = true; });
        ASSERT_TRUE(waitJob(ended)) << c.url;
        tenrik::test::spin(20);
        EXPECT_FALSE(called) << c.url;
        EXPECT_FALSE(QFile::exists(cacheDir() + "/" + sha256Hex(c.url))) << c.url;
        const auto errs = errors();
        ASSERT_FALSE(errs.empty());
        EXPECT_EQ(errs.back().first, c.url);
        EXPECT_EQ(errs.back().second, c.reason) << c.url;
        // A failed item stays registered, so load hands back the same item instead of a new one.
        EXPECT_EQ(DownloadItemMgr::load(c.url), item) << "a failed item stays registered";
    }

    // The next request for a failed picture fetches it again.
    const int before = server.requests.load();
    DownloadItem *item = DownloadItemMgr::load(server.url("/missing.png"));
    auto ended = watchJob(item);
    // A new into() on the failed /missing.png item sends one more request instead of replaying the
    // failure.
    item->into([](QString) {});
    ASSERT_TRUE(waitJob(ended));
    EXPECT_EQ(server.requests.load(), before + 1);
}

TEST_F(GlideTest, TransportFailureUsesTheClientsErrorName)
{
    DownloadItemMgr::init();
    std::string url;
    {
        // The server is destroyed at the end of this block, so nothing is listening on its port
        // when the load tries to connect.
        PictureServer gone;
        url = gone.url("/pic/a.png");
    }
    DownloadItem *item = DownloadItemMgr::load(url);
    auto ended = watchJob(item);
    item->into([](QString) { ADD_FAILURE() << "no delivery expected"; });
    ASSERT_TRUE(waitJob(ended));
    const auto errs = errors();
    ASSERT_EQ(errs.size(), 1u);
    // The reason is the HTTP client's name for a failed connection, not a status line.
    EXPECT_EQ(errs[0].second, "Connection");
}

TEST_F(GlideTest, LocalPathsAreDeliveredAsTheyAre)
{
    DownloadItemMgr::init();
    // A file name with a space and non-ASCII characters; the path is delivered as given, not
    // copied into the cache.
    const std::string local = m_tmp.file("封面 1.png");
    tenrik::test::writeBytes(m_tmp.path() / "封面 1.png", "png");

    QString got;
    DownloadItemMgr::load(local)->into([&](QString p) { got = p; });
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QString::fromStdString(local));

    // Missing local files, an upper-case scheme (taken as a local path) and an empty URL:
    // no callback.
    for (const std::string &url : {m_tmp.file("missing.png"), std::string("HTTP://127.0.0.1/x.png"), std::string()}) {
        bool called = false;
        DownloadItem *item = DownloadItemMgr::load(url);
        auto ended = watchJob(item);
        item->into([&](QString) { called = true; });
        ASSERT_TRUE(waitJob(ended));
        tenrik::test::spin(20);
        EXPECT_FALSE(called) << url;
    }
    // None of these local cases, the empty URL included, reaches the error hook.
    EXPECT_TRUE(errors().empty());
}

TEST(GlideUrl, SplitsIntoHostPartAndPath)
{
    struct Case
    {
        const char *url;
        const char *host;
        const char *path;
    };
    // In each case the host part carries a port, 80 or 443 when none is given; the query and the
    // fragment are dropped, and an empty path becomes "/".
    const Case cases[] = {
        {"http://img.example.com/a/b.png", "http://img.example.com:80", "/a/b.png"},
        {"http://127.0.0.1:8080/x.jpg?v=2#top", "http://127.0.0.1:8080", "/x.jpg"},
        {"https://cdn.example.com/y.png", "https://cdn.example.com:443", "/y.png"},
        {"http://h", "http://h:80", "/"},
    };
    for (const Case &c : cases) {
        std::string host, path;
        ASSERT_TRUE(DownloadItem::splitUrl(c.url, host, path)) << c.url;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(path, c.path);
    }
    std::string host, path;
    // Without "://" the URL does not split.
    EXPECT_FALSE(DownloadItem::splitUrl("http//broken", host, path));
    EXPECT_EQ(QString::fromStdWString(DownloadItem::cacheFileName("http://h/a.png")), sha256Hex("http://h/a.png"));
}
