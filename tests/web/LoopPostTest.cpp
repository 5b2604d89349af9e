// Waiting requests: the caller's thread keeps handling events, the result arrives only while
// the caller still waits, and calls from pool threads run inline.
#include <atomic>

#include <QCoreApplication>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

#include "web/TypedRequest.h"
#include "WebTestBase.h"

using nlohmann::json;

namespace tenrik::test {

namespace {

const std::string API = "/clientapi/";

httplib::Params gameListParams()
{
    return {{"model", "appstore"}, {"action", "gamelist"}, {"page", "1"}, {"pagesize", "40"}};
}

// Runs the events of this thread until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace

class LoopPostTest : public WebTest
{
};

TEST_F(LoopPostTest, TimerKeepsTickingDuringASlowReply)
{
    Fault slow;
    slow.delayMs = 800;
    service.setFault(endpoint::gameList, slow);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    apifox::GameList list;
    auto msg = std::make_shared<std::string>();
    EXPECT_EQ(loopPost(list, CLIENT_URL, API, gameListParams(), msg, nullptr), 1);
    timer.stop();
    EXPECT_GT(ticks, 5); // a blocked thread would have fired at most once afterwards
    EXPECT_EQ(list.gamelist.size(), 4u);
}

TEST_F(LoopPostTest, RawJsonFormMovesTheReply)
{
    json reply = json{{"old", 1}};
    const httplib::Params params = {{"model", "appstore"}, {"action", "gameinfo"}, {"gameid", "1001"}};
    EXPECT_EQ(loopPost(reply, CLIENT_URL, API, params, nullptr, nullptr), 1);
    EXPECT_EQ(reply["gameinfo"]["gameid"], "1001");
    EXPECT_FALSE(reply.contains("old"));
}

TEST_F(LoopPostTest, LeavingTheLoopEarlyReturnsZeroAndTheLateReplyWritesNothing)
{
    Fault slow;
    slow.delayMs = 700;
    slow.result = 3; // a late failure would also bring a text
    slow.msg = "late";
    service.setFault(endpoint::gameList, slow);
    apifox::GameList list;
    list.msg = "untouched";
    auto msg = std::make_shared<std::string>();
    // Quitting the application leaves every running loop of this thread.
    QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(loopPost(list, CLIENT_URL, API, gameListParams(), msg, nullptr), 0);
    EXPECT_EQ(list.msg, "untouched");

    // Let the late job finish and any stray delivery run, then check nothing was written.
    // (exec resets the quit state the exit left behind.)
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    ASSERT_TRUE(TkUtil::threadPool()->waitForDone(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(list.msg, "untouched");
    EXPECT_TRUE(list.gamelist.empty());
    EXPECT_TRUE(msg->empty());
}

TEST_F(LoopPostTest, NestedCallsReturnInsideOut)
{
    Fault slow;
    slow.delayMs = 300;
    service.setFault(endpoint::gameList, slow);
    std::vector<std::string> order;
    apifox::GameList outer;
    apifox::GameList inner;
    // The inner call starts while the outer one waits, and ends first although the outer
    // job finishes earlier.
    QTimer::singleShot(50, [&] {
        json reply;
        Fault slower;
        slower.delayMs = 900;
        service.setFault(endpoint::gameInfo, slower);
        const httplib::Params params = {{"model", "appstore"}, {"action", "gameinfo"}, {"gameid", "1001"}};
        EXPECT_EQ(loopPost(reply, CLIENT_URL, API, params, nullptr, nullptr), 1);
        order.push_back("inner");
    });
    EXPECT_EQ(loopPost(outer, CLIENT_URL, API, gameListParams(), nullptr, nullptr), 1);
    order.push_back("outer");
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_EQ(outer.gamelist.size(), 4u);
}

TEST_F(LoopPostTest, CallsFromPoolThreadsRunInlineEvenWhenThePoolIsFull)
{
    QThreadPool *pool = TkUtil::threadPool();
    const int threads = pool->maxThreadCount();
    std::atomic<int> done{0};
    std::atomic<int> ok{0};
    // Every pool thread makes a waiting call at once: none may wait for a free thread.
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            apifox::GameList list;
            if (loopPost(list, CLIENT_URL, API, gameListParams(), nullptr, nullptr) == 1 &&
                list.gamelist.size() == 4)
                ++ok;
            ++done;
        });
    }
    EXPECT_TRUE(waitFor([&] { return done == threads; }, 30000));
    EXPECT_EQ(ok.load(), threads);
}

TEST_F(LoopPostTest, TransportFailureLeavesTheRecord)
{
    pointAt(TestService::closedPortUrl());
    apifox::GameList list;
    list.msg = "kept";
    auto msg = std::make_shared<std::string>();
    EXPECT_EQ(loopPost(list, CLIENT_URL, API, gameListParams(), msg, nullptr), 1003);
    EXPECT_EQ(list.msg, "kept");
    EXPECT_EQ(*msg, "Could not establish connection");
}

} // namespace tenrik::test
