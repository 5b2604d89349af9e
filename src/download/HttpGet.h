#pragma once
// An HTTP/1.1 GET of one resource whose body is handed over in the large pieces the network
// delivers: the transfer client of the download worker. The general HTTP library reads bodies
// 4 KiB at a time with a poll before every read, which made a 1 GiB download cost twice curl's
// processor time; this client reads up to 256 KiB per call and lets the socket's own timeout
// stand for the read timeout. An https URL is fetched over TLS with the server's certificate
// verified (TlsSession); a certificate that does not verify fails the request, never falls back
// to http. It follows redirects (never from https to http), understands bodies framed by
// Content-Length, chunked transfer coding or the connection's close, and reports transport
// failures with the HTTP library's error numbers, so the texts stay the same.
// Thread affinity: any thread; one request runs on the calling thread.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class HttpGet
{
public:
    HttpGet() = delete;

    // Transport failures, numbered as the HTTP library numbers them (TKHttp::errorText).
    enum class Error
    {
        Success = 0,
        Unknown = 1,             // no http(s) URL, a redirect from https to http, a reply that is no HTTP
        Connection = 2,          // no connection to the host
        Read = 4,                // reading failed or timed out, or the body ended early
        Write = 5,               // sending the request failed or timed out
        ExceedRedirectCount = 6,
        Canceled = 7,            // a callback asked to stop
        SSLConnection = 8,       // no TLS session with the host
        SSLLoadingCerts = 9,     // the trust store cannot be loaded
        SSLServerVerification = 10, // the certificate does not verify or does not name the host
        ConnectionTimeout = 13,
    };

    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Response
    {
        int status = 0;
        std::string reason;
        Headers headers;
        std::string location; // the URL the last redirect led to ("" without redirects)

        // The first header of the name, compared ignoring case; empty when absent.
        std::string header(const std::string &name) const;
        bool hasHeader(const std::string &name) const;
    };

    struct Options
    {
        int connectTimeoutSec = 300;
        int readTimeoutSec = 30;
        int writeTimeoutSec = 5;
        int maxRedirects = 20;
    };

    // Called once with the final response's status and headers, before its body; false stops.
    using ResponseHandler = std::function<bool(const Response &response)>;
    // Called with each piece of the body; false stops.
    using ContentReceiver = std::function<bool(const char *data, std::size_t length)>;
    // Called after each piece with the body bytes so far and the announced length (0 when the
    // response has none); false stops.
    using Progress = std::function<bool(uint64_t current, uint64_t total)>;

    // Success when the final response's body was read to its end.
    static Error get(const std::string &url, const Headers &headers, const Options &options,
                     const ResponseHandler &onResponse, const ContentReceiver &onBody, const Progress &onProgress);
};
