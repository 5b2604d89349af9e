#pragma once
// The TLS client side of one connected, blocking socket, for the transfer client: the handshake
// verifies the server's certificate chain against OpenSSL's default trust store (the system's;
// SSL_CERT_FILE and SSL_CERT_DIR point it elsewhere) and that the certificate names the host
// asked for (its DNS name, or its address when the host is an IP address). A certificate that
// does not verify fails the handshake; nothing is sent then. The socket's own timeouts bound
// every call. Writes to a peer that has gone fail with an error instead of ending the program
// by SIGPIPE. Thread affinity: any thread; one session is used by one thread at a time.
#include <cstddef>
#include <string>
#include <sys/types.h>

struct ssl_ctx_st;
struct ssl_st;

class TlsSession
{
public:
    enum class Result
    {
        Ok,
        Connection,   // the handshake failed (no TLS server, a protocol error, a timeout)
        LoadingCerts, // the trust store cannot be loaded
        Verification, // the certificate does not verify or does not name the host
    };

    TlsSession() = default;
    ~TlsSession();
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    // Runs the handshake over the socket (which stays the caller's to close) for the host.
    Result open(int fd, const std::string &host);
    // Why the last open failed, for the log ("unable to get local issuer certificate",
    // "hostname mismatch", ...); empty after a success.
    const std::string &failure() const { return m_failure; }

    // Bytes written, or -1 on an error or a timeout.
    ssize_t send(const char *data, std::size_t size);
    // Bytes read (0 at the end of the stream), or -1 on an error or a timeout.
    ssize_t receive(char *data, std::size_t size);

private:
    ssl_ctx_st *m_ctx = nullptr;
    ssl_st *m_ssl = nullptr;
    std::string m_failure;
};
