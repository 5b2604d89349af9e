#pragma once
// A file server over TLS on 127.0.0.1 (ephemeral port) for the tests of https downloads: GET and
// HEAD of the files it was given (ranges as the HTTP library serves them) and redirects, with
// the certificate and key it was started with (TestAuthority::issue). It counts the requests that
// reached it, so a test sees that nothing was sent after a handshake that failed.
// Thread-safe: the server answers on its own threads while the test configures and inspects it.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

#include "support/TestAuthority.h"

namespace tenrik::test {

class TlsFileServer
{
public:
    explicit TlsFileServer(const TestAuthority::Leaf &certificate);
    ~TlsFileServer();
    TlsFileServer(const TlsFileServer &) = delete;
    TlsFileServer &operator=(const TlsFileServer &) = delete;

    // The certificate and key loaded and the port bound.
    bool valid() const { return m_port > 0; }
    int port() const { return m_port; }
    // "https://<host>:<port><path>"; the host as the client should name it.
    std::string url(const std::string &path, const std::string &host = "127.0.0.1") const;

    void addFile(const std::string &path, std::string content);
    // A 302 from the path to the location.
    void addRedirect(const std::string &path, const std::string &location);
    // Requests answered so far (any method, any path).
    int requestCount() const { return m_requests.load(); }

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_listenEnded{false};
    std::atomic<int> m_requests{0};
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::map<std::string, std::string> m_redirects;
};

} // namespace tenrik::test
