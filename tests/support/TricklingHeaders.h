#pragma once
// A server on 127.0.0.1 (ephemeral port) that answers every connection with headers that do not
// end: a status line, then a header one byte every 100 ms. The HTTP library's read timeout
// restarts at every byte, so only an overall deadline ends a request to it; the server closes a
// connection after 20 s, so that a client without one fails its test instead of hanging it.
// One connection at a time, served on a thread of its own; any thread may read it.
#include <atomic>
#include <string>
#include <thread>

namespace tenrik::test {

class TricklingHeaders
{
public:
    TricklingHeaders();
    ~TricklingHeaders();
    TricklingHeaders(const TricklingHeaders &) = delete;
    TricklingHeaders &operator=(const TricklingHeaders &) = delete;

    // "http://127.0.0.1:<port>".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // The connections accepted so far.
    int connections() const { return m_connections.load(); }

private:
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_ending{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace tenrik::test
