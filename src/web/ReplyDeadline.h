#pragma once
// The overall time one request (BoundedRequest) may take, from its connection to the last byte
// of its reply. The HTTP library's own timeouts restart at every byte, so a service, picture host
// or mirror that trickles its reply (or its headers, or reads an upload byte by byte) would
// otherwise hold the request, and a screen or the download worker waiting for it, for as long as
// it goes on. When the time is up the request's sockets are shut down through its watch, which
// ends whatever the request waits for with a transport failure; expired() then tells that this
// was the cause. Package downloads have no such limit (they show their progress and can be
// paused).
// Made and ended on the request's thread; one thread of its own watches the times of all.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>

namespace platform {
class SocketWatch;
}

class ReplyDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    ReplyDeadline(std::shared_ptr<platform::SocketWatch> watch, std::chrono::milliseconds limit);
    ~ReplyDeadline();
    ReplyDeadline(const ReplyDeadline &) = delete;
    ReplyDeadline &operator=(const ReplyDeadline &) = delete;

    bool expired() const { return m_expired.load(); }

    // A reply of the service (JSON, and the answer to an upload once its body is sent): 30 s.
    static std::chrono::milliseconds replyLimit();
    // A picture: 60 s.
    static std::chrono::milliseconds pictureLimit();
    // A download mirror's answer to a HEAD request, its redirects included: 30 s.
    static std::chrono::milliseconds probeLimit();
    // Tests: every limit is `limit` from now on; zero restores the program's.
    static void setLimitForTests(std::chrono::milliseconds limit);

private:
    using Pending = std::multimap<Clock::time_point, ReplyDeadline *>;

    // The watching thread's loop: ends each request whose time is up.
    [[noreturn]] static void watchAll();

    std::shared_ptr<platform::SocketWatch> m_watch;
    std::atomic<bool> m_expired{false};
    Pending::iterator m_entry; // valid while not expired; guarded by the watching thread's lock
};
