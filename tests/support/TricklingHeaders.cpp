/*
 * Listens on a loopback port that the system picks, and feeds each accepted connection a status
 * line and a header that never ends, one byte every 100 ms. One accept loop runs on its own
 * thread, so connections are served one after another. The destructor sets the ending flag and
 * shuts the listener down, so that accept fails and the loop returns.
 */
#include "support/TricklingHeaders.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace tenrik::test {

TricklingHeaders::TricklingHeaders()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port lets the system choose one; getsockname then reads the chosen port back into
    // address.
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("trickling headers cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        for (;;) {
            const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                return;
            ++m_connections;
            const std::string start = "HTTP/1.1 200 OK\r\nX-Slow: ";
            const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (size_t sent = 0; !m_ending && std::chrono::steady_clock::now() < closing; ++sent) {
                // Every byte after "X-Slow: " is 'a', so the header line never reaches its CRLF.
                const char byte = sent < start.size() ? start[sent] : 'a';
                if (::send(peer, &byte, 1, MSG_NOSIGNAL) != 1)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(peer);
        }
    });
}

TricklingHeaders::~TricklingHeaders()
{
    m_ending = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
}

} // namespace tenrik::test
