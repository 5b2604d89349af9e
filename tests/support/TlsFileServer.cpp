/*
 * Serves in-memory files and redirects over TLS on a loopback port, using the certificate and key
 * it is given. The constructor registers one catch-all GET handler, binds, and listens on its own
 * thread. addFile and addRedirect fill maps under the mutex, and the handler reads those maps
 * under the same lock. The destructor stops and joins that thread.
 */
#include "support/TlsFileServer.h"

#include <chrono>

namespace tenrik::test {

TlsFileServer::TlsFileServer(const TestAuthority::Leaf &certificate)
    : m_server(certificate.certFile.c_str(), certificate.keyFile.c_str())
{
    // If the certificate or key did not load, the port stays 0, so valid() is false and no thread
    // starts for the destructor to join.
    if (!m_server.is_valid())
        return;
    m_server.Get(".*", [this](const httplib::Request &req, httplib::Response &res) {
        // Counted before any lookup, so a request for an unknown path still counts.
        ++m_requests;
        std::lock_guard lock(m_mutex);
        // Redirects are looked up first, so a path that is in both maps redirects.
        if (const auto it = m_redirects.find(req.path); it != m_redirects.end()) {
            res.set_redirect(it->second);
            return;
        }
        const auto it = m_files.find(req.path);
        if (it == m_files.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "application/octet-stream");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return;
    m_thread = std::thread([this] {
        m_server.listen_after_bind();
        m_listenEnded = true;
    });
}

TlsFileServer::~TlsFileServer()
{
    if (m_thread.joinable()) {
        // The server ignores a stop that comes before it listens: wait until it does.
        while (!m_server.is_running() && !m_listenEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_server.stop();
        m_thread.join();
    }
}

std::string TlsFileServer::url(const std::string &path, const std::string &host) const
{
    return "https://" + host + ":" + std::to_string(m_port) + path;
}

void TlsFileServer::addFile(const std::string &path, std::string content)
{
    std::lock_guard lock(m_mutex);
    m_files[path] = std::move(content);
}

void TlsFileServer::addRedirect(const std::string &path, const std::string &location)
{
    std::lock_guard lock(m_mutex);
    m_redirects[path] = location;
}

} // namespace tenrik::test
