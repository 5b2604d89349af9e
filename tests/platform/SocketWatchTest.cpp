// The sockets of requests in flight against a listener that accepts and never answers: a stop
// ends a receive that would wait forever, shuts down what is watched later, and touches only
// the sockets it watches, not a later socket that got the number of a closed one; one watch shut
// down alone (its request's time is up) ends its own waits only.
#include <gtest/gtest.h>

#include "platform/SocketWatch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using platform::SocketWatch;

namespace {

// A listener on 127.0.0.1 that takes connections into its backlog and never sends a byte.
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_fd, 16), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length), 0);
        m_port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }

    // A socket connected to the listener (blocking, no timeouts).
    int connect() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_port);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        return fd;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Waits up to the limit for the flag; far below any wait that would end on its own here
// (none does: the receives have no timeout).
bool becomes(const std::atomic<bool> &flag, std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!flag.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag.load();
}

class SocketWatchTest : public ::testing::Test
{
protected:
    void TearDown() override { SocketWatch::resume(); }
    SilentListener listener;
};

} // namespace

TEST_F(SocketWatchTest, AStopEndsAReceiveThatWouldWaitForeverAndShutsDownLaterSockets)
{
    const int fd = listener.connect();
    std::atomic<bool> returned{false};
    ssize_t got = -2;
    std::thread reader([&] {
        SocketWatch watch;
        watch.add(fd);
        char c = 0;
        got = ::recv(fd, &c, 1, 0);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned.load()) << "the listener never answers";
    EXPECT_FALSE(SocketWatch::stopped());
    SocketWatch::stopAll();
    EXPECT_TRUE(becomes(returned));
    reader.join();
    EXPECT_EQ(got, 0) << "the end of the stream";
    EXPECT_TRUE(SocketWatch::stopped());
    ::close(fd);

    // Watched after the stop: shut down at once.
    const int late = listener.connect();
    SocketWatch watch;
    watch.add(late);
    char c = 0;
    EXPECT_EQ(::recv(late, &c, 1, 0), 0);
    ::close(late);
}

TEST_F(SocketWatchTest, AStopLeavesAloneTheSocketThatTookTheNumberOfAClosedOne)
{
    SocketWatch watch;
    const int first = listener.connect();
    watch.add(first);
    ::close(first);
    // The lowest free number: the one just closed.
    const int second = listener.connect();
    ASSERT_EQ(second, first);
    SocketWatch::stopAll();
    // Still connected: a send goes through, and a receive only times out.
    EXPECT_EQ(::send(second, "x", 1, MSG_NOSIGNAL), 1);
    timeval tv{0, 100000};
    ::setsockopt(second, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c = 0;
    EXPECT_EQ(::recv(second, &c, 1, 0), -1);
    ::close(second);
}

// One request whose time is up: its own waits end, and its later sockets are shut down at once,
// while another request's socket keeps waiting and the program is not stopping.
TEST_F(SocketWatchTest, ShuttingOneWatchDownEndsItsWaitsAndNoOthers)
{
    const int mine = listener.connect();
    const int other = listener.connect();
    SocketWatch watch;
    SocketWatch otherWatch;
    watch.add(mine);
    otherWatch.add(other);
    std::atomic<bool> returned{false};
    ssize_t got = -2;
    std::thread reader([&] {
        char c = 0;
        got = ::recv(mine, &c, 1, 0);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned.load());
    watch.shutDown();
    EXPECT_TRUE(becomes(returned));
    reader.join();
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(SocketWatch::stopped());

    timeval tv{0, 100000};
    ::setsockopt(other, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c = 0;
    EXPECT_EQ(::recv(other, &c, 1, 0), -1) << "still waiting";

    const int late = listener.connect();
    watch.add(late);
    EXPECT_EQ(::recv(late, &c, 1, 0), 0);
    for (const int fd : {mine, other, late})
        ::close(fd);
}
