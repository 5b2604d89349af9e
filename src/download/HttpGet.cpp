/*
 * A blocking HTTP/1.1 GET over POSIX sockets, with TlsSession for https. get parses each URL into
 * a Target, opens a Connection (name lookup, non-blocking connect with a timeout, then blocking
 * I/O under socket timeouts), sends a request with Connection: close and reads the head up to the
 * blank line. A redirect loops back with a new Connection; any other answer goes to onResponse
 * and, once accepted, the body is read through a Reader that first serves the bytes received with
 * the head, decoding chunked encoding or keeping to Content-Length. Each body piece goes to
 * onBody, then onProgress; false from either ends the call with Canceled.
 */
#include "download/HttpGet.h"

#include "common/Uri.h"
#include "download/TlsSession.h"
#include "platform/SocketWatch.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Error = HttpGet::Error;

// One buffer of this size serves both head reads and body pieces, allocated once per get and
// reused across redirects.
constexpr std::size_t kBufferSize = 256 * 1024;
// The head may pass this by up to one read, since the size is checked before each read.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    // Header names compare case-insensitively; chars are cast to unsigned char before tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(const std::string &text)
{
    // A text of only spaces and tabs gives an empty string.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct Target
{
    bool tls = false; // https
    std::string host;
    uint32_t port = 80;
    std::string path; // with its query

    std::string scheme() const { return tls ? "https" : "http"; }
    uint32_t defaultPort() const { return tls ? 443 : 80; }
};

// An http or https URL; false for anything else.
bool parseTarget(const std::string &url, Target &target)
{
    try {
        const Uri uri(url);
        if ((uri.getScheme() != "http" && uri.getScheme() != "https") || uri.getHost().empty())
            return false;
        target.tls = uri.getScheme() == "https";
        target.host = uri.getHost();
        // A port of 0 from Uri stands for none given and takes the scheme's default.
        target.port = uri.getPort() ? uri.getPort() : target.defaultPort();
        target.path = "/" + uri.getPath();
        if (!uri.getQuery().empty())
            target.path += "?" + uri.getQuery();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Where a redirect leads, from the URL that answered it.
std::string resolveLocation(const Target &from, const std::string &location)
{
    if (location.find("://") != std::string::npos)
        return location;
    const std::string origin = from.scheme() + "://" + from.host + ":" + std::to_string(from.port);
    if (location.rfind("//", 0) == 0)
        return from.scheme() + ":" + location;
    if (!location.empty() && location[0] == '/')
        return origin + location;
    // A relative location replaces the last path segment and drops the query: from
    // "/dir/file?x=1", "next" gives origin + "/dir/next".
    const std::string path = from.path.substr(0, from.path.find('?'));
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

void setTimeout(int fd, int option, int seconds)
{
    timeval tv{};
    // A timeout of 0 seconds leaves the socket without a time limit.
    tv.tv_sec = seconds;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv));
}

class Connection
{
public:
    ~Connection()
    {
        m_tls.reset(); // before its socket is closed
        if (m_fd >= 0)
            ::close(m_fd);
    }

    Error open(const Target &target, const HttpGet::Options &options)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (::getaddrinfo(target.host.c_str(), std::to_string(target.port).c_str(), &hints, &found) != 0)
            return Error::Connection;
        // Frees the lookup's list on every return below.
        const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
        // Once an address times out, ConnectionTimeout is reported when no later address connects;
        // other failures leave error as it is.
        Error error = Error::Connection;
        for (const addrinfo *a = found; a; a = a->ai_next) {
            // Non-blocking, so connect can be bounded by connectTimeoutSec through poll.
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0)
                continue;
            // A stopping program ends the connect and every later wait on it at once.
            m_watch.add(fd);
            int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
            if (rc != 0 && errno == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                rc = ::poll(&p, 1, options.connectTimeoutSec * 1000);
                // poll returns 0 when the timeout passed with no answer.
                if (rc == 0) {
                    ::close(fd);
                    error = Error::ConnectionTimeout;
                    continue;
                }
                int soError = 0;
                socklen_t length = sizeof(soError);
                // Writable does not mean connected: SO_ERROR must be 0, and a failed poll also
                // counts as failed.
                rc = (rc > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 && soError == 0) ? 0 : -1;
            }
            // Failed at once or after the wait: the next address is tried.
            if (rc != 0) {
                ::close(fd);
                continue;
            }
            // Blocking from here; the socket's own timeouts stand for the read and write limits.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            setTimeout(fd, SO_RCVTIMEO, options.readTimeoutSec);
            setTimeout(fd, SO_SNDTIMEO, options.writeTimeoutSec);
            m_fd = fd;
            // The TLS handshake runs on the connected socket before anything is sent.
            return target.tls ? openTls(target) : Error::Success;
        }
        return error;
    }

    bool sendAll(const std::string &bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = m_tls ? m_tls->send(bytes.data() + done, bytes.size() - done)
                                    : ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            // 0 or an error, a send timeout included, ends the send.
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Bytes read (0 at the end of the stream), or -1 on an error or a timeout.
    ssize_t receive(char *data, std::size_t size)
    {
        if (m_tls)
            return m_tls->receive(data, size);
        for (;;) {
            // A receive timeout under SO_RCVTIMEO shows here as -1.
            const ssize_t n = ::recv(m_fd, data, size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

private:
    // A certificate that does not verify ends the transfer here, before the request is sent:
    // there is no retry over plain http.
    Error openTls(const Target &target)
    {
        m_tls = std::make_unique<TlsSession>();
        switch (m_tls->open(m_fd, target.host)) {
        case TlsSession::Result::Ok:
            return Error::Success;
        case TlsSession::Result::Verification:
            SPDLOG_ERROR("tls: the certificate of {}:{} does not verify: {}", target.host, target.port, m_tls->failure());
            return Error::SSLServerVerification;
        case TlsSession::Result::LoadingCerts:
            SPDLOG_ERROR("tls: {}", m_tls->failure());
            return Error::SSLLoadingCerts;
        case TlsSession::Result::Connection:
            break;
        }
        SPDLOG_ERROR("tls: no secure connection to {}:{}: {}", target.host, target.port, m_tls->failure());
        return Error::SSLConnection;
    }

    platform::SocketWatch m_watch;
    int m_fd = -1;
    std::unique_ptr<TlsSession> m_tls;
};

// The connection read through what was already received with the headers.
class Reader
{
public:
    Reader(Connection &connection, std::string pending) : m_connection(connection), m_pending(std::move(pending)) {}

    // Up to max bytes into the buffer; 0 at the end of the stream, -1 on an error.
    ssize_t some(char *buffer, std::size_t max)
    {
        // Bytes read with the head are served first; one call never mixes them with the
        // connection's.
        if (m_offset < m_pending.size()) {
            const std::size_t n = std::min(max, m_pending.size() - m_offset);
            std::memcpy(buffer, m_pending.data() + m_offset, n);
            m_offset += n;
            return static_cast<ssize_t>(n);
        }
        return m_connection.receive(buffer, max);
    }

    // A line without its CRLF; false at the end of the stream, on an error or past 4 KiB.
    bool line(std::string &text)
    {
        text.clear();
        char c = 0;
        // Reads one byte at a time, so nothing past the line is taken from the stream.
        while (text.size() < 4096) {
            if (some(&c, 1) != 1)
                return false;
            if (c == '\n') {
                // A bare LF ends a line too.
                if (!text.empty() && text.back() == '\r')
                    text.pop_back();
                return true;
            }
            text += c;
        }
        return false;
    }

private:
    Connection &m_connection;
    std::string m_pending;
    std::size_t m_offset = 0;
};

bool parseHead(const std::string &head, HttpGet::Response &response)
{
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    if (statusLine.rfind("HTTP/1.", 0) != 0)
        return false;
    const std::size_t sp1 = statusLine.find(' ');
    // Needs three characters after the first space.
    if (sp1 == std::string::npos || sp1 + 4 > statusLine.size())
        return false;
    // E.g. "HTTP/1.1 206 Partial Content": code "206", reason "Partial Content" from sp1 + 5.
    const std::string code = statusLine.substr(sp1 + 1, 3);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    response.status = std::stoi(code);
    response.reason = sp1 + 5 <= statusLine.size() ? statusLine.substr(sp1 + 5) : std::string();
    response.headers.clear();
    // The head ends with one CRLF, so each header line ends with one; lines without a colon are
    // skipped and repeated names are kept in order.
    for (std::size_t at = lineEnd + 2; at < head.size();) {
        const std::size_t next = head.find("\r\n", at);
        const std::string line = head.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos)
            break;
        at = next + 2;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
            response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return true;
}

// A decimal length; false when it is none.
bool parseLength(const std::string &text, uint64_t &length)
{
    // At most 19 digits, so the value fits uint64_t.
    if (text.empty() || text.size() > 19)
        return false;
    length = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

} // namespace

std::string HttpGet::Response::header(const std::string &name) const
{
    // The first match wins; an empty string also stands for a missing header, which hasHeader
    // tells apart.
    for (const auto &[key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::string();
}

bool HttpGet::Response::hasHeader(const std::string &name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return equalsIgnoringCase(h.first, name); });
}

HttpGet::Error HttpGet::get(const std::string &url, const Headers &headers, const Options &options,
                            const ResponseHandler &onResponse, const ContentReceiver &onBody, const Progress &onProgress)
{
    std::string current = url;
    Response response;
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    // Whether the previous hop was https, checked against each redirect.
    bool secured = false;
    for (int redirects = 0;; ++redirects) {
        Target target;
        if (!parseTarget(current, target))
            return Error::Unknown;
        // Never from https to plain http: what was asked for over TLS is not taken without it.
        if (secured && !target.tls)
            return Error::Unknown;
        secured = target.tls;
        Connection connection;
        if (const Error error = connection.open(target, options); error != Error::Success)
            return error;
        // The path carries its query; Host names the port only when it is not the scheme's
        // default.
        std::string request = "GET " + target.path + " HTTP/1.1\r\nHost: " + target.host;
        if (target.port != target.defaultPort())
            request += ":" + std::to_string(target.port);
        // Connection: close lets a body without length end with the stream.
        request += "\r\nUser-Agent: Tenrik/1.0.6\r\nAccept: */*\r\nConnection: close\r\n";
        // The caller's headers, e.g. a Range, go to every hop, redirects included.
        for (const auto &[name, value] : headers)
            request += name + ": " + value + "\r\n";
        request += "\r\n";
        if (!connection.sendAll(request))
            return Error::Write;

        // The status line and headers; what follows them is the body's start.
        std::string head;
        std::size_t end = std::string::npos;
        // Reads until the blank line that ends the head.
        while ((end = head.find("\r\n\r\n")) == std::string::npos) {
            if (head.size() > kMaxHeaderBytes)
                return Error::Unknown;
            const ssize_t n = connection.receive(buffer.get(), kBufferSize);
            // A stream that ends or fails before the blank line is a read error.
            if (n <= 0)
                return Error::Read;
            head.append(buffer.get(), static_cast<std::size_t>(n));
        }
        // What followed the blank line is the body's start; the head keeps one CRLF for parseHead.
        std::string pending = head.substr(end + 4);
        head.resize(end + 2);
        if (!parseHead(head, response))
            return Error::Unknown;

        // Only 301–399 with a Location redirect; a 300, or any 3xx without Location, goes to
        // onResponse.
        const bool redirect = response.status > 300 && response.status < 400 && response.hasHeader("Location");
        if (redirect) {
            // With maxRedirects 0 the first redirect already fails.
            if (redirects >= options.maxRedirects)
                return Error::ExceedRedirectCount;
            current = resolveLocation(target, response.header("Location"));
            // parseHead leaves location as it is, so the response given to onResponse carries the
            // last redirect's target.
            response.location = current;
            continue;
        }
        // onResponse refusing ends the call as Canceled before any body byte is read.
        if (onResponse && !onResponse(response))
            return Error::Canceled;

        Reader reader(connection, std::move(pending));
        // Chunked encoding wins over any Content-Length.
        const bool chunked = response.header("Transfer-Encoding").find("chunked") != std::string::npos;
        uint64_t length = 0;
        // Without a usable length the body runs until the stream ends.
        const bool hasLength = !chunked && parseLength(response.header("Content-Length"), length);
        uint64_t received = 0;
        // received counts before onBody runs; progress reports a total of 0 when there is no
        // length.
        auto deliver = [&](const char *data, std::size_t size) {
            received += size;
            if (onBody && !onBody(data, size))
                return false;
            return !onProgress || onProgress(received, hasLength ? length : 0);
        };

        if (chunked) {
            std::string line;
            for (;;) {
                if (!reader.line(line))
                    return Error::Read;
                uint64_t chunk = 0;
                // Chunk extensions after ';' are ignored; at most 15 hex digits are taken.
                const std::string digits = trim(line.substr(0, line.find(';')));
                if (digits.empty() || digits.size() > 15 ||
                    digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    return Error::Read;
                chunk = std::stoull(digits, nullptr, 16);
                // A zero-size chunk is the last; trailers are read and discarded, and a failure
                // among them still ends in Success.
                if (chunk == 0) {
                    // Trailers up to the empty line.
                    while (reader.line(line) && !line.empty()) {
                    }
                    return Error::Success;
                }
                while (chunk > 0) {
                    // Reads no more than the chunk's rest, so the next size line stays in the
                    // stream.
                    const ssize_t n = reader.some(buffer.get(), static_cast<std::size_t>(std::min<uint64_t>(chunk, kBufferSize)));
                    if (n <= 0)
                        return Error::Read;
                    chunk -= static_cast<uint64_t>(n);
                    if (!deliver(buffer.get(), static_cast<std::size_t>(n)))
                        return Error::Canceled;
                }
                // Each chunk's data must be followed by an empty line.
                if (!reader.line(line) || !line.empty())
                    return Error::Read;
            }
        }
        for (;;) {
            // Never reads past the length: 300000 bytes long with 262144 received asks for 37856.
            const std::size_t want = hasLength ? static_cast<std::size_t>(std::min<uint64_t>(length - received, kBufferSize))
                                               : kBufferSize;
            if (hasLength && want == 0)
                return Error::Success;
            const ssize_t n = reader.some(buffer.get(), want);
            if (n < 0)
                return Error::Read;
            if (n == 0)
                return hasLength ? Error::Read : Error::Success; // a body with a length ended early
            if (!deliver(buffer.get(), static_cast<std::size_t>(n)))
                return Error::Canceled;
        }
    }
}
