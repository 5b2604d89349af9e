#include "download/TlsSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace {

// Holds SIGPIPE back from this thread while a TLS call may write to the socket (OpenSSL writes
// with write(), which raises it when the peer has gone) and takes back one raised meanwhile, so
// the call fails instead of the program ending.
class PipeGuard
{
public:
    PipeGuard()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~PipeGuard()
    {
        sigset_t pending;
        sigemptyset(&pending);
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
            const timespec zero{0, 0};
            while (sigtimedwait(&m_set, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    PipeGuard(const PipeGuard &) = delete;
    PipeGuard &operator=(const PipeGuard &) = delete;

private:
    sigset_t m_set;
    sigset_t m_old;
};

bool isAddress(const std::string &host)
{
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// The first queued OpenSSL error as text (the queue is emptied); `fallback` without one.
std::string sslError(const char *fallback)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// A call interrupted by a signal is repeated; a timeout of the socket is not (errno EAGAIN).
bool interrupted(ssl_st *ssl, int rc)
{
    const int error = SSL_get_error(ssl, rc);
    return (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && errno == EINTR;
}

} // namespace

TlsSession::~TlsSession()
{
    // No closing alert: the request asked the server to close, and the socket closes next.
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

TlsSession::Result TlsSession::open(int fd, const std::string &host)
{
    m_failure.clear();
    ERR_clear_error();
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx) {
        m_failure = sslError("no tls context");
        return Result::Connection;
    }
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_mode(m_ctx, SSL_MODE_AUTO_RETRY);
    // A server closing without the closing alert ends the stream like a plain close: bodies
    // with a length still tell a cut-off one, and the worker checks every file's size.
    SSL_CTX_set_options(m_ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(m_ctx) != 1) {
        m_failure = "cannot load the trust store: " + sslError("unknown error");
        return Result::LoadingCerts;
    }
    m_ssl = SSL_new(m_ctx);
    if (!m_ssl || SSL_set_fd(m_ssl, fd) != 1) {
        m_failure = sslError("no tls session");
        return Result::Connection;
    }
    bool named;
    if (isAddress(host)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host.c_str()) == 1;
    } else {
        SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = SSL_set_tlsext_host_name(m_ssl, host.c_str()) == 1 && SSL_set1_host(m_ssl, host.c_str()) == 1;
    }
    if (!named) {
        m_failure = "cannot check the certificate against the host " + host;
        return Result::Verification;
    }
    const PipeGuard guard;
    int rc;
    while ((rc = SSL_connect(m_ssl)) != 1 && interrupted(m_ssl, rc)) {
    }
    if (rc == 1)
        return Result::Ok;
    const long verified = SSL_get_verify_result(m_ssl);
    if (verified != X509_V_OK) {
        ERR_clear_error();
        m_failure = X509_verify_cert_error_string(verified);
        return Result::Verification;
    }
    m_failure = sslError("the handshake failed");
    return Result::Connection;
}

ssize_t TlsSession::send(const char *data, std::size_t size)
{
    const PipeGuard guard;
    const int length = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    int rc;
    while ((rc = SSL_write(m_ssl, data, length)) <= 0 && interrupted(m_ssl, rc)) {
    }
    if (rc > 0)
        return rc;
    ERR_clear_error();
    return -1;
}

ssize_t TlsSession::receive(char *data, std::size_t size)
{
    const PipeGuard guard;
    const int length = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    int rc;
    while ((rc = SSL_read(m_ssl, data, length)) <= 0 && interrupted(m_ssl, rc)) {
    }
    if (rc > 0)
        return rc;
    const int error = SSL_get_error(m_ssl, rc);
    ERR_clear_error();
    return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}
