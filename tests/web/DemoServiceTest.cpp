// The demo catalogue service, started as its own program with one command: the client's
// requests against it succeed and its packages download with HEAD and Range.
#include <QProcess>

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/EmulatorType.h"
#include "common/Md5.h"
#include "common/StrUtil.h"
#include "WebTestBase.h"

namespace tenrik::test {

class DemoServiceTest : public WebTest
{
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        m_demo.setProgram(QStringLiteral(TENRIK_BINARY_DIR "/bin/tenrik-demo-service"));
        m_demo.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
        m_demo.start();
        ASSERT_TRUE(m_demo.waitForStarted(10000));
        // The first line names the address.
        while (!m_demo.canReadLine() && m_demo.waitForReadyRead(10000)) {
        }
        const QString line = QString::fromUtf8(m_demo.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith(QStringLiteral("Tenrik demo service on "))) << line.toStdString();
        base = line.section(QLatin1Char(' '), -1).toStdString();
        pointAt(base);
    }

    void TearDown() override
    {
        m_demo.terminate();
        m_demo.waitForFinished(10000);
        WebTest::TearDown();
    }

    std::string base;

private:
    QProcess m_demo;
};

TEST_F(DemoServiceTest, ClientRequestsSucceed)
{
    auto msg = std::make_shared<std::string>();
    apifox::FeaturedPage featured;
    ASSERT_EQ(TKHttp::getFeatured(featured, msg), 1) << *msg;
    ASSERT_TRUE(featured.game_top);
    EXPECT_FALSE(featured.game_list_hot->empty());
    EXPECT_FALSE(featured.ads_index_left->empty());

    apifox::GameList classify;
    ASSERT_EQ(TKHttp::getClassifyItemData(classify, msg), 1) << *msg;
    EXPECT_GE(classify.emulatorgroup.size(), 4u);

    apifox::GameList list;
    ASSERT_EQ(TKHttp::getGameList(list, 1, "0", "125", 2, "0", "", msg), 1) << *msg;
    ASSERT_GE(list.gamelist.size(), 2u);
    for (const auto &game : list.gamelist)
        EXPECT_EQ(game.emulatorid, "125");

    apifox::Game game;
    ASSERT_EQ(TKHttp::getGameInfo(game, std::stoll(list.gamelist[0].gameid), msg), 1) << *msg;
    EXPECT_EQ(game.gameid, list.gamelist[0].gameid);

    QStringList names;
    EXPECT_TRUE(TKHttp::getGameNames(game.gamename, names));
    EXPECT_TRUE(names.contains(QString::fromStdString(game.gamename)));

    apifox::UserInfo user;
    ASSERT_EQ(TKHttp::registerUser(user, msg), 1) << *msg;
    config().Uid = StrUtil::utf8ToWide(user.uid);
    TKHttp::setTicket(StrUtil::utf8ToWide(user.ticket));

    apifox::DownloadUrl sources;
    ASSERT_EQ(TKHttp::getDownloadUrl(std::stoull(game.gameid), sources, msg), 1) << *msg;
    EXPECT_EQ(TKHttp::getUrlEffective(sources.filelist2), sources.fileurl2);
    const std::string path = sources.fileurl2.substr(base.size());
    const uint64_t length = TKHttp::getContentLength(base, path);
    EXPECT_GT(length, 0u);

    // the package is a real archive whose digest the reply names; a range reads its start
    httplib::Client client(base);
    const auto whole = client.Get(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body.size(), length);
    EXPECT_EQ(Md5(whole->body).hexdigest(), sources.filemd5.value());
    const auto start = client.Get(path, {{"Range", "bytes=0-3"}});
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 206);
    EXPECT_EQ(start->body, std::string("PK\x03\x04", 4));

    apifox::UpdateInfo update;
    ASSERT_EQ(TKHttp::checkUpdate(update, msg), 1) << *msg;
    EXPECT_EQ(update.version, "1.0.6");
    apifox::CarouselResp carousel;
    ASSERT_EQ(TKHttp::getAdList(carousel, msg), 1) << *msg;
    EXPECT_FALSE(carousel.data.empty());
    // The banners are whole addresses the page loads as they are, and lead to catalogue games.
    for (const auto &item : carousel.data) {
        ASSERT_EQ(item.img_url.rfind(base + "/", 0), 0u) << item.img_url;
        const auto banner = httplib::Client(base).Get(item.img_url.substr(base.size()));
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->status, 200) << item.img_url;
        if (item.game_id) {
            apifox::Game target;
            EXPECT_EQ(TKHttp::getGameInfo(target, *item.game_id, msg), 1) << *item.game_id << ": " << *msg;
        }
    }
    apifox::ModuleResp modules;
    ASSERT_EQ(TKHttp::getModules(modules, msg), 1) << *msg;
    std::map<std::string, std::vector<apifox::EmulatorBase>> emulators;
    ASSERT_EQ(TKHttp::getEmulators(emulators, msg), 1) << *msg;
    EXPECT_EQ(emulators.count("125"), 1u);
    const std::string emulatorPath = emulators["125"][0].downloadurl.substr(base.size());
    EXPECT_GT(TKHttp::getContentLength(base, emulatorPath), 0u);
    apifox::ContactUs contact;
    ASSERT_EQ(TKHttp::getContactUs(contact, msg), 1) << *msg;

    const auto icon = client.Get(game.icon);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
    // The contact picture the featured page and the QR dialog ask for, as a JPEG.
    const auto contactPicture = client.Get("/images/tksbnew.jpg");
    ASSERT_TRUE(contactPicture);
    EXPECT_EQ(contactPicture->status, 200);
    EXPECT_EQ(contactPicture->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(contactPicture->body.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(client.Get("/images/tksbnew.png")->status, 404);

    writeBytes(dir().path() / "shot.png", std::string(100, 'p'));
    std::vector<apifox::UploadResp> uploads;
    ASSERT_EQ(TKHttp::upload({dir().wfile("shot.png")}, uploads, msg), 1) << *msg;
    ASSERT_EQ(TKHttp::feedback("demo", uploads, "", "", "", msg), 1) << *msg;
}

// What the details and the tiles show of each game as it comes from the service: the platform
// as the program names it everywhere else, a size that is not "0.00" for a package of a few
// hundred bytes and never less than the package, languages the language filter knows.
TEST_F(DemoServiceTest, EveryGameDescribesItsPlatformSizeAndLanguagesAsTheProgramShowsThem)
{
    auto msg = std::make_shared<std::string>();
    apifox::GameList list;
    ASSERT_EQ(TKHttp::getGameList(list, 1, "0", "0", 2, "0", "", msg), 1) << *msg;
    ASSERT_GE(list.gamelist.size(), 12u);
    const QStringList languages = {"简体中文", "繁体中文", "日文", "英文"};
    for (const auto &listed : list.gamelist) {
        apifox::Game game;
        ASSERT_EQ(TKHttp::getGameInfo(game, std::stoll(listed.gameid), msg), 1) << *msg;
        EXPECT_EQ(game.emulatorshortname, emulatorTypeName(std::stoll(game.emulatorid))) << game.gameid;

        const uint64_t package = std::stoull(game.filesize.value_or("0"));
        ASSERT_GT(package, 0u) << game.gameid;
        const double megabytes = std::stod(game.size);
        const double exact = static_cast<double>(package) / (1024.0 * 1024.0);
        EXPECT_GE(megabytes, exact) << game.gameid << ": " << game.size;
        EXPECT_LT(megabytes, exact + 0.01) << game.gameid << ": " << game.size;
        EXPECT_EQ(game.size.size() - game.size.find('.'), 3u) << game.size;

        for (const QString &language : QString::fromStdString(game.language.value_or("")).split('|'))
            EXPECT_TRUE(languages.contains(language)) << game.gameid << ": " << language.toStdString();
    }
}

// The port stays the player's from day to day: asked for the port of a running demo service, a
// second one does not listen beside it (taking part of its connections) but names it and ends
// with code 3; on a port another program listens on it ends saying so, with code 4.
TEST_F(DemoServiceTest, APortInUseIsNamedNotShared)
{
    const auto startOn = [](QProcess &demo, int port) {
        demo.setProgram(QStringLiteral(TENRIK_BINARY_DIR "/bin/tenrik-demo-service"));
        demo.setArguments({QStringLiteral("--port"), QString::number(port)});
        demo.start();
    };
    const int port = std::stoi(base.substr(base.rfind(':') + 1));
    QProcess second;
    startOn(second, port);
    const bool ended = second.waitForFinished(20000);
    if (!ended)
        second.kill();
    ASSERT_TRUE(ended) << "a second service runs on the port: " << second.readAllStandardOutput().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_EQ(second.readAllStandardOutput().toStdString(), "Tenrik demo service already on " + base + "\n");
    // The first one goes on serving.
    for (int i = 0; i < 4; ++i) {
        const httplib::Result res = httplib::Client("127.0.0.1", port).Get("/index/index/emulators/");
        EXPECT_TRUE(res && res->status == 200) << i;
    }

    // Another program's port (a listener that never answers).
    const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(other, 4), 0);
    ASSERT_EQ(getsockname(other, reinterpret_cast<sockaddr *>(&address), &length), 0);
    QProcess third;
    startOn(third, ntohs(address.sin_port));
    EXPECT_TRUE(third.waitForFinished(20000));
    close(other);
    EXPECT_EQ(third.exitCode(), 4);
    EXPECT_NE(third.readAllStandardError().toStdString().find("another program uses the port"), std::string::npos);
    if (third.state() != QProcess::NotRunning) {
        third.kill();
        third.waitForFinished(5000);
    }
}

TEST(DemoServiceStop, ATerminateRequestAtAnyMomentOfTheStartEndsTheService)
{
    // Before the server runs, the library forgets a stop; the service must not.
    for (int round = 0; round < 20; ++round) {
        QProcess demo;
        demo.setProgram(QStringLiteral(TENRIK_BINARY_DIR "/bin/tenrik-demo-service"));
        demo.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
        demo.start();
        ASSERT_TRUE(demo.waitForStarted(10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 10 * 3));
        demo.terminate();
        EXPECT_TRUE(demo.waitForFinished(5000)) << "round " << round << ": the service went on";
        if (demo.state() != QProcess::NotRunning) {
            demo.kill();
            demo.waitForFinished(5000);
        }
    }
}

} // namespace tenrik::test
