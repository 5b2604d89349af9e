/*
 * Serves scripted HTTP/1.1 responses on a loopback socket: the constructor binds a free port and
 * starts an accept thread, which starts one serving thread per connection; each thread reads the
 * request head, records it and answers it through respond. The tables a test sets (files, faults,
 * gates, redirects) and the records (requests, bytes sent, open sockets, threads) are all shared
 * under m_mutex, and respond takes what it needs under that lock before sending anything. m_stopCv
 * wakes bodies waiting in pause or at a gate, both when stop runs and when a gate moves. stop must
 * end the accept thread before the connections, and it joins serving threads only after releasing
 * the lock they take as they end.
 */
#include "support/MirrorServer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tenrik::test {

// One served file: memory holds the bytes unless disk names a file, which is then read at send
// time, so its size and bytes follow the file as it changes.
struct MirrorServer::Content
{
    std::string memory;
    std::string disk; // a path, when the content lives on disk

    // Current size; 0 when a disk file is gone.
    uint64_t size() const
    {
        if (disk.empty())
            return memory.size();
        struct stat info {};
        // stat runs on every call, so a disk file that grows or shrinks between requests is
        // answered at its new size, and a missing one reads as empty.
        return ::stat(disk.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    }
};

namespace {

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // Only spaces and tabs are removed; a value made of nothing but them becomes empty.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "bytes=N-" or "bytes=N-M": the first and (optional) last offset; false when not of that form.
bool parseRange(const std::string &value, uint64_t &first, std::optional<uint64_t> &last)
{
    if (value.rfind("bytes=", 0) != 0)
        return false;
    const std::string spec = value.substr(6);
    const std::size_t dash = spec.find('-');
    // Only a single range with an explicit start is accepted: "bytes=-500" (dash at 0) and
    // "bytes=0-1,5-9" fail, so such requests get the whole file with 200.
    if (dash == std::string::npos || dash == 0 || spec.find(',') != std::string::npos)
        return false;
    try {
        // Example: "bytes=100-" sets first to 100 and leaves last unset; "bytes=100-199" also sets
        // last to 199.
        first = std::stoull(spec.substr(0, dash));
        if (dash + 1 < spec.size())
            last = std::stoull(spec.substr(dash + 1));
    } catch (const std::exception &) {
        // A non-numeric or out-of-range offset makes std::stoull throw, which reads as no range.
        return false;
    }
    return true;
}

} // namespace

std::string MirrorRequest::header(const std::string &lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

MirrorServer::MirrorServer()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("mirror: socket failed");
    const int yes = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // The zeroed address leaves port 0, so bind picks a free port, and getsockname then reads back
    // which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(m_listenFd, 128) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("mirror: cannot listen");
    }
    m_port = ntohs(address.sin_port);
    // The accept thread starts only once the socket listens and m_port is set.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

MirrorServer::~MirrorServer() { stop(); }

std::string MirrorServer::url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::string MirrorServer::url(const std::string &path) const { return url() + path; }

void MirrorServer::stop()
{
    // exchange makes stop run once: the destructor's call after a test already stopped the server
    // returns here.
    if (m_stopping.exchange(true))
        return;
    // A shut-down listening socket makes the blocked accept return.
    ::shutdown(m_listenFd, SHUT_RDWR);
    // The accept thread is joined before the listening socket is closed, so its accept never runs
    // on a closed or reused descriptor.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listenFd);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        // Shutting down each open connection makes its blocked recv or send return, so every
        // serving thread reaches its end.
        for (const int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        // The threads are moved out and joined after the lock is released, because each serving
        // thread takes m_mutex as it ends and would otherwise block forever.
        connections.swap(m_connections);
    }
    m_stopCv.notify_all();
    for (auto &t : connections)
        t.join();
}

void MirrorServer::addFile(const std::string &path, std::string content)
{
    auto entry = std::make_shared<Content>();
    entry->memory = std::move(content);
    std::lock_guard lock(m_mutex);
    // A new entry replaces the old one, while a response already under way keeps the shared_ptr it
    // took and finishes with the previous content.
    m_files[path] = std::move(entry);
}

void MirrorServer::addDiskFile(const std::string &path, const std::string &fileOnDisk)
{
    auto entry = std::make_shared<Content>();
    entry->disk = fileOnDisk;
    std::lock_guard lock(m_mutex);
    m_files[path] = std::move(entry);
}

void MirrorServer::setFault(const std::string &path, MirrorFault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults[path] = fault;
    // Setting a fault restarts its use count, so times counts GETs from now on; clearFault leaves
    // the count as it is.
    m_faultUses[path] = 0;
}

void MirrorServer::clearFault(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    m_faults.erase(path);
}

void MirrorServer::setGate(const std::string &path, std::optional<uint64_t> offset)
{
    {
        std::lock_guard lock(m_mutex);
        if (offset)
            m_gates[path] = *offset;
        else
            m_gates.erase(path);
    }
    // Notified so that a body held at the gate rechecks it at once rather than at its next 20 ms
    // poll.
    m_stopCv.notify_all();
}

void MirrorServer::addRedirect(const std::string &path, const std::string &location, int status)
{
    std::lock_guard lock(m_mutex);
    m_redirects[path] = {location, status};
}

std::vector<MirrorRequest> MirrorServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller reads it without the lock while connections keep being
    // recorded.
    return m_requests;
}

std::vector<MirrorRequest> MirrorServer::requests(const std::string &path, const std::string &method) const
{
    std::lock_guard lock(m_mutex);
    std::vector<MirrorRequest> found;
    for (const auto &r : m_requests)
        if (r.path == path && (method.empty() || r.method == method))
            found.push_back(r);
    return found;
}

uint64_t MirrorServer::bytesSent(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sent.find(path);
    return it == m_sent.end() ? 0 : it->second;
}

void MirrorServer::clearRecords()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_sent.clear();
}

void MirrorServer::acceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Interrupted or aborted accepts are retried; any other error, as after stop shuts the
            // socket down, ends the loop.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // shut down
        }
        std::lock_guard lock(m_mutex);
        // A connection accepted after stop began is closed unserved.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_openFds.insert(fd);
        // The descriptor is registered under the same lock as its thread, so stop can always shut
        // it down.
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

bool MirrorServer::pause(int ms)
{
    std::unique_lock lock(m_mutex);
    // The predicate keeps a gate's notify from ending the wait early; only m_stopping or the
    // timeout does. True when the full time passed.
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

bool MirrorServer::sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE, so a
        // client that leaves cannot end the test program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void MirrorServer::serve(int fd)
{
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head, capped near 64 KiB; a request body is never
    // read, and a peer that closes first leaves no complete head, so the connection is just
    // closed.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
        MirrorRequest request;
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const std::size_t sp1 = first.find(' ');
        const std::size_t sp2 = first.find(' ', sp1 + 1);
        // A request line without two spaces gets no response at all.
        if (sp1 != std::string::npos && sp2 != std::string::npos) {
            request.method = first.substr(0, sp1);
            request.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
            // The query string is dropped, so "/a.bin?x=1" is looked up, recorded and counted as
            // "/a.bin".
            request.path = request.path.substr(0, request.path.find('?'));
            // Each header line is split at its first colon; lines without one are skipped, and a
            // repeated name keeps its last value.
            for (std::size_t at = lineEnd + 2; at < end;) {
                const std::size_t next = head.find("\r\n", at);
                const std::string line = head.substr(at, next - at);
                const std::size_t colon = line.find(':');
                if (colon != std::string::npos)
                    request.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
                at = next + 2;
            }
            {
                std::lock_guard lock(m_mutex);
                // Recorded before answering, so a test sees the request even while its body is
                // held by a gate or stall.
                m_requests.push_back(request);
            }
            respond(fd, request);
        }
    }
    // Removed from m_openFds under the lock before closing, so stop never shuts down a descriptor
    // number that a new connection reused.
    std::lock_guard lock(m_mutex);
    m_openFds.erase(fd);
    ::close(fd);
}

void MirrorServer::respond(int fd, const MirrorRequest &request)
{
    const bool head = request.method == "HEAD";
    std::shared_ptr<Content> content;
    MirrorFault fault;
    bool faulty = false;
    std::optional<std::pair<std::string, int>> redirect;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_redirects.find(request.path); it != m_redirects.end())
            redirect = it->second;
        if (const auto it = m_files.find(request.path); it != m_files.end())
            content = it->second;
        if (const auto it = m_faults.find(request.path); it != m_faults.end()) {
            fault = it->second;
            int &uses = m_faultUses[request.path];
            // Only GETs use up the fault, even when the answer turns out to be a redirect or 404.
            // Example: times 2 makes the first two GETs faulty and the third correct; HEADs in
            // between see the fault without counting.
            faulty = fault.times < 0 || uses < fault.times;
            if (faulty && !head)
                ++uses;
        }
    }
    if (!faulty)
        fault = MirrorFault();

    auto simple = [&](int status, const std::string &extraHeaders, const std::string &body) {
        std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n" + extraHeaders +
                               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        // HEAD answers still announce the Content-Length of the body they leave out.
        if (!head)
            response += body;
        sendAll(fd, response.data(), response.size());
    };
    auto page = [&](int status, const std::string &extraHeaders = {}) {
        const std::string title = std::to_string(status) + " " + reasonPhrase(status);
        simple(status, "Content-Type: text/html\r\n" + extraHeaders,
               "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\n");
    };

    // A redirect wins over a file and over any fault on the same path.
    if (redirect) {
        simple(redirect->second, "Location: " + redirect->first + "\r\n", std::string());
        return;
    }
    if (!content) {
        page(404);
        return;
    }
    // Without statusOnHead a HEAD skips the error status and is answered as for a good file.
    if (fault.status != 0 && (!head || fault.statusOnHead)) {
        page(fault.status);
        return;
    }
    const uint64_t size = content->size();
    if (head) {
        // HEAD answers 200 with no body here; headLength replaces only the announced size.
        std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n"
                               "Content-Length: " + std::to_string(fault.headLength.value_or(size)) +
                               "\r\nConnection: close\r\n\r\n";
        sendAll(fd, response.data(), response.size());
        return;
    }

    uint64_t first = 0;
    // last is the inclusive end; an empty file leaves it and the length below at 0.
    uint64_t last = size == 0 ? 0 : size - 1;
    int status = 200;
    std::string headers;
    uint64_t asked = 0;
    std::optional<uint64_t> askedLast;
    // A Range that parseRange rejects, or any Range under ignoreRange, gets 200 and the whole
    // file.
    if (parseRange(request.header("range"), asked, askedLast) && !fault.ignoreRange) {
        // rangeFrom replaces the asked start and discards any asked end. Example: a 1000-byte
        // file, Range bytes=100-199 and rangeFrom 300 give 206 with bytes 300-999/1000.
        first = fault.rangeFrom.value_or(asked);
        // A start at or past the size, including any Range on an empty file, gets 416 naming the
        // size.
        if (first >= size) {
            page(416, "Content-Range: bytes */" + std::to_string(size) + "\r\n");
            return;
        }
        if (askedLast && !fault.rangeFrom)
            last = std::min(last, *askedLast);
        status = 206;
        headers = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                  std::to_string(size) + "\r\n";
    }
    const uint64_t length = size == 0 ? 0 : last - first + 1;
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                           "\r\nContent-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n" + headers;
    // Chunked coding takes precedence over noContentLength.
    if (fault.chunked)
        response += "Transfer-Encoding: chunked\r\n";
    else if (!fault.noContentLength)
        response += "Content-Length: " + std::to_string(length) + "\r\n";
    response += "Connection: close\r\n\r\n";
    if (!sendAll(fd, response.data(), response.size()))
        return;

    // Set after the headers are written, so only the body goes through the small buffer.
    if (fault.sendBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &fault.sendBuffer, sizeof(fault.sendBuffer));
    int diskFd = -1;
    // The disk file is opened per response; if it cannot be opened, the response ends after its
    // headers.
    if (!content->disk.empty() && (diskFd = ::open(content->disk.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
        return;
    // Pieces are 256 KiB unless chunkDelayMs is set, then chunkSize bytes (at least 1), so each
    // delay falls after chunkSize bytes.
    const std::size_t chunk = fault.chunkDelayMs > 0 ? std::max<std::size_t>(fault.chunkSize, 1) : std::size_t(256 * 1024);
    std::string piece(chunk, '\0');
    uint64_t sent = 0;
    // cutAfter shortens only what is sent, not the announced length, so the client sees the
    // connection close early.
    const uint64_t limit = fault.cutAfter ? std::min(length, *fault.cutAfter) : length;
    bool stallPending = fault.stallMs > 0;
    while (sent < limit && !m_stopping) {
        // The stall happens once, at the first pass where stallAfter bytes are out.
        if (stallPending && sent >= fault.stallAfter) {
            stallPending = false;
            if (!pause(fault.stallMs))
                break;
        }
        uint64_t count = std::min<uint64_t>(chunk, limit - sent);
        // Before the stall the piece is trimmed to end exactly at stallAfter. Example: stallAfter
        // 1000 with 256 KiB pieces sends 1000 bytes, stalls, then goes on from byte 1000.
        if (stallPending)
            count = std::min<uint64_t>(count, fault.stallAfter - sent);
        const uint64_t offset = first + sent;
        {
            // A gate at or before this offset holds the body until it moves on.
            std::unique_lock lock(m_mutex);
            auto gate = [&] {
                const auto it = m_gates.find(request.path);
                return it == m_gates.end() ? std::optional<uint64_t>() : std::optional<uint64_t>(it->second);
            };
            bool gone = false;
            while (!m_stopping && gate() && *gate() <= offset) {
                // A client that went away meanwhile gets nothing more.
                m_stopCv.wait_for(lock, std::chrono::milliseconds(20));
                char probe;
                // A non-blocking peek reads 0 once the client has closed; EAGAIN means it is still
                // connected.
                const ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    gone = true;
                    break;
                }
            }
            if (m_stopping || gone)
                break;
            if (const auto at = gate())
                count = std::min<uint64_t>(count, *at - offset);
        }
        if (diskFd >= 0) {
            // pread reads at the absolute offset, so ranges need no seek; a short read sends what
            // was read, and 0 or an error, as when the file shrank, ends the body.
            const ssize_t n = ::pread(diskFd, piece.data(), static_cast<std::size_t>(count), static_cast<off_t>(offset));
            if (n <= 0)
                break;
            count = static_cast<uint64_t>(n);
        } else {
            content->memory.copy(piece.data(), static_cast<std::size_t>(count), static_cast<std::size_t>(offset));
        }
        // Only the piece holding flipByteAt is altered, in what is sent; the stored content stays
        // as it was.
        if (fault.flipByteAt && *fault.flipByteAt >= offset && *fault.flipByteAt < offset + count)
            piece[static_cast<std::size_t>(*fault.flipByteAt - offset)] ^= static_cast<char>(0xFF);
        if (fault.chunked) {
            char size[32];
            // Each piece becomes one chunk: its size in hex, the bytes, then CRLF.
            std::snprintf(size, sizeof(size), "%llx\r\n", static_cast<unsigned long long>(count));
            if (!sendAll(fd, size, std::strlen(size)))
                break;
        }
        // Counted as the network takes it, so a client killed mid-way is charged for what
        // reached its socket.
        bool failed = false;
        for (std::size_t done = 0; done < count;) {
            const ssize_t n = ::send(fd, piece.data() + done, static_cast<std::size_t>(count) - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            // A send of 0 or an error means the client is gone; bytes already taken stay counted.
            if (n <= 0) {
                failed = true;
                break;
            }
            done += static_cast<std::size_t>(n);
            std::lock_guard lock(m_mutex);
            m_sent[request.path] += static_cast<uint64_t>(n);
        }
        if (failed || (fault.chunked && !sendAll(fd, "\r\n", 2)))
            break;
        sent += count;
        // No delay follows the last piece; pause returning false means the server is stopping.
        if (fault.chunkDelayMs > 0 && sent < limit && !pause(fault.chunkDelayMs))
            break;
    }
    // The terminating zero chunk goes out only when the whole body did, so a cut or stopped
    // chunked body reaches the client unterminated.
    if (fault.chunked && sent == length)
        sendAll(fd, "0\r\n\r\n", 5);
    if (diskFd >= 0)
        ::close(diskFd);
}

} // namespace tenrik::test
