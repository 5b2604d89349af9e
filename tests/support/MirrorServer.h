#pragma once
// A download mirror on 127.0.0.1 (ephemeral port) that serves files over HTTP/1.1 (GET, HEAD,
// "Range: bytes=N-" and "bytes=N-M") and can be scripted, per file, to misbehave the way real
// mirrors do: ignore Range, answer a wrong range, cut the body off, answer 404/500/416 with an
// HTML page, redirect, stall, announce a wrong length on HEAD, send altered bytes, or trickle.
// Written on plain sockets so that every byte and header is under the test's control. It
// records the requests and counts the body bytes it sent per path. One connection per request
// (the server closes it after the response).
// Thread-safe: connections are served on threads of their own while the test configures it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tenrik::test {

// How one file misbehaves. Members left at their defaults serve the file correctly.
struct MirrorFault
{
    // GET answers this status (404, 500, 416, ...) with a small HTML page; HEAD too when
    // statusOnHead is set, else HEAD answers as for a good file.
    int status = 0;
    bool statusOnHead = false;
    // A ranged GET gets 200 and the whole file.
    bool ignoreRange = false;
    // A ranged GET gets 206 with the bytes from this offset on, whatever it asked for (the
    // Content-Range header says so).
    std::optional<uint64_t> rangeFrom;
    // HEAD announces this Content-Length instead of the file's.
    std::optional<uint64_t> headLength;
    // The connection closes after this many body bytes of a GET response.
    std::optional<uint64_t> cutAfter;
    // After this many body bytes, nothing is sent for stallMs milliseconds, then the rest.
    uint64_t stallAfter = 0;
    int stallMs = 0;
    // Slow transfer: a pause of chunkDelayMs after every chunk of chunkSize bytes.
    int chunkDelayMs = 0;
    std::size_t chunkSize = 64 * 1024;
    // The socket's send buffer for the body (SO_SNDBUF), so that little is in flight at a time.
    int sendBuffer = 0;
    // The byte at this file offset is sent with its bits inverted.
    std::optional<uint64_t> flipByteAt;
    // The body ends with the connection's close: no Content-Length on GET.
    bool noContentLength = false;
    // The body is sent in chunked transfer coding (one chunk per piece sent).
    bool chunked = false;
    // The number of GET requests the fault applies to; later ones are served correctly. -1: all.
    int times = -1;
};

struct MirrorRequest
{
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string header(const std::string &lowerName) const;
};

class MirrorServer
{
public:
    MirrorServer();
    ~MirrorServer();
    MirrorServer(const MirrorServer &) = delete;
    MirrorServer &operator=(const MirrorServer &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" and that followed by the path.
    std::string url() const;
    std::string url(const std::string &path) const;
    // Ends every connection at once and closes the port.
    void stop();

    void addFile(const std::string &path, std::string content);
    // A file on disk, read as it is sent (for large files).
    void addDiskFile(const std::string &path, const std::string &fileOnDisk);
    void setFault(const std::string &path, MirrorFault fault);
    void clearFault(const std::string &path);
    // Holds every body of the path at this file offset: nothing past it is sent until the gate
    // moves on or is cleared (empty). Lets a test stop a transfer at a point of its choice.
    void setGate(const std::string &path, std::optional<uint64_t> offset);
    // A redirect from the path to a location (a path on this server or an absolute URL).
    void addRedirect(const std::string &path, const std::string &location, int status = 302);

    std::vector<MirrorRequest> requests() const;
    std::vector<MirrorRequest> requests(const std::string &path, const std::string &method = {}) const;
    // Body bytes handed to the network for GETs of the path.
    uint64_t bytesSent(const std::string &path) const;
    void clearRecords();

private:
    struct Content;
    void acceptLoop();
    void serve(int fd);
    void respond(int fd, const MirrorRequest &request);
    bool sendAll(int fd, const char *data, std::size_t size);
    // Waits up to ms; false when the server stops meanwhile.
    bool pause(int ms);

    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopCv;
    std::map<std::string, std::shared_ptr<Content>> m_files;
    std::map<std::string, MirrorFault> m_faults;
    std::map<std::string, int> m_faultUses;
    std::map<std::string, uint64_t> m_gates;
    std::map<std::string, std::pair<std::string, int>> m_redirects;
    std::vector<MirrorRequest> m_requests;
    std::map<std::string, uint64_t> m_sent;
    std::set<int> m_openFds;
    std::vector<std::thread> m_connections;
};

} // namespace tenrik::test
