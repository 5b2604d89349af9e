/*
 * Runs a cpp-httplib server on a free loopback port in its own thread; one handler takes every GET
 * and POST path, records the request, applies the fault set for its endpoint, then answers with a
 * redirect, a stored file, a placeholder PNG or a JSON reply built from the fixtures. Tests set
 * faults, files, redirects and games and read recorded requests from their own thread while server
 * threads serve, so that shared state is guarded by m_mutex. The constructor starts listening;
 * stop, also run by the destructor, ends it.
 */
#include "support/TestService.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/ServiceFixtures.h"

using nlohmann::json;

namespace tenrik::test {

namespace {

std::string percentDecode(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parseForm(const std::string &body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // Pieces are split on "&" and empty ones skipped: "a=1&b&&c=%20" gives (a,"1"), (b,""), (c,"
    // "). Repeated names are kept in order; an empty body gives no fields.
    while (start <= body.size() && !body.empty()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string piece = body.substr(start, end - start);
        const size_t eq = piece.find('=');
        if (!piece.empty()) {
            if (eq == std::string::npos)
                fields.emplace_back(percentDecode(piece), std::string());
            else
                fields.emplace_back(percentDecode(piece.substr(0, eq)), percentDecode(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return fields;
}

// A 4x4 PNG served for every picture path of the catalogue (icons, screens, carousel, ads).
const std::string tinyPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x04\x08\x02\x00\x00\x00\x26\x93\x09\x29\x00\x00\x00\x10\x49\x44\x41\x54\x78\xda"
    "\x63\xb8\xe0\xe0\x00\x47\x0c\xc4\x71\x00\x2b\x52\x15\x01\x2e\x90\x64\x5d\x00\x00\x00\x00"
    "\x49\x45\x4e\x44\xae\x42\x60\x82",
    73);

bool isDataEndpoint(const std::string &endpoint)
{
    // Replies for these endpoints report success in "code", all others in "status", which decides
    // where a fault's result goes.
    return endpoint == endpoint::adList || endpoint == endpoint::modules ||
           endpoint == endpoint::emulators || endpoint == endpoint::contactUs ||
           endpoint == endpoint::upload || endpoint == endpoint::feedback;
}

} // namespace

const std::string TestService::dataHost = "pc.tenrik.test";

std::string RecordedRequest::field(const std::string &name) const
{
    // Form fields are searched before multipart items and the first match wins; an absent field
    // returns empty text like an empty one, so hasField tells them apart.
    for (const auto &[key, value] : form)
        if (key == name)
            return value;
    for (const auto &item : items)
        if (item.name == name)
            return item.content;
    return std::string();
}

bool RecordedRequest::hasField(const std::string &name) const
{
    for (const auto &entry : form)
        if (entry.first == name)
            return true;
    for (const auto &item : items)
        if (item.name == name)
            return true;
    return false;
}

std::vector<std::string> RecordedRequest::fieldNames() const
{
    std::vector<std::string> names;
    for (const auto &entry : form)
        names.push_back(entry.first);
    for (const auto &item : items)
        names.push_back(item.name);
    return names;
}

TestService::TestService()
{
    // The default catalogue: 1001 to 1003 on emulator 125 in category 1, and 1004 on emulator 121
    // "sfc" in category 2.
    for (int id = 1001; id <= 1003; ++id)
        m_games.push_back(fixtures::game(id));
    m_games.push_back(fixtures::game(1004, "", "121", "sfc", "2"));

    m_server.Get(R"(/.*)", [this](const httplib::Request &req, httplib::Response &res) {
        RecordedRequest record;
        record.method = req.method;
        record.path = req.path;
        record.headers = req.headers;
        record.endpoint = req.path;
        handle(req, res, std::move(record));
    });
    m_server.Post(R"(/.*)", [this](const httplib::Request &req, httplib::Response &res,
                                   const httplib::ContentReader &reader) {
        RecordedRequest record;
        record.method = req.method;
        record.path = req.path;
        record.headers = req.headers;
        if (req.is_multipart_form_data()) {
            // Each part is pushed before its data arrives, and the data callback appends to the
            // last pushed part, so content lands in the right item.
            reader(
                [&](const httplib::MultipartFormData &item) {
                    record.items.push_back(item);
                    return true;
                },
                [&](const char *data, size_t length) {
                    record.items.back().content.append(data, length);
                    return true;
                });
        } else {
            reader([&](const char *data, size_t length) {
                record.body.append(data, length);
                return true;
            });
            record.form = parseForm(record.body);
        }
        record.endpoint = req.path;
        // Posts to /clientapi/ are keyed by their fields, so model "user" with action "reg"
        // becomes endpoint "user/reg"; other requests keep their path.
        if (req.path == "/clientapi/")
            record.endpoint = record.field("model") + "/" + record.field("action");
        handle(req, res, std::move(record));
    });

    // The port is bound before the thread starts, so url() is valid once the constructor returns;
    // m_listenEnded marks that listening returned, even on failure, which stop waits on.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("test service cannot bind");
    m_thread = std::thread([this] {
        m_server.listen_after_bind();
        m_listenEnded = true;
    });
}

TestService::~TestService() { stop(); }

void TestService::stop()
{
    if (m_stopped)
        return;
    // A second call returns at once; m_ending, set next, makes responses still trickling stop
    // writing so the server thread can finish.
    m_stopped = true;
    *m_ending = true;
    // The server ignores a stop that comes before it listens: wait until it does (or gave up).
    while (!m_server.is_running() && !m_listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string TestService::url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::string TestService::closedPortUrl()
{
    // Bound but never listening, then closed: connections to the port are refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// One fault per endpoint, a later call replacing the earlier; the key matches the recorded
// endpoint, so a client API post needs the model/action form.
void TestService::setFault(const std::string &endpoint, Fault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults[endpoint] = std::move(fault);
}

void TestService::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// In-memory files are looked up before disk files of the same path, and redirects before both.
void TestService::addFile(const std::string &path, std::string content)
{
    std::lock_guard lock(m_mutex);
    m_files[path] = std::move(content);
}

// Only the disk path is kept; the file is sized and read when requested, so it must exist then.
void TestService::addDiskFile(const std::string &path, const std::string &fileOnDisk)
{
    std::lock_guard lock(m_mutex);
    m_diskFiles[path] = fileOnDisk;
}

void TestService::addRedirect(const std::string &path, const std::string &location)
{
    std::lock_guard lock(m_mutex);
    m_redirects[path] = location;
}

std::vector<RecordedRequest> TestService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> TestService::requests(const std::string &endpoint) const
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> found;
    for (const auto &request : m_requests)
        if (request.endpoint == endpoint)
            found.push_back(request);
    return found;
}

size_t TestService::count(const std::string &endpoint) const { return requests(endpoint).size(); }

void TestService::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// Replaces the catalogue behind the game list, game info and search replies for every later
// request.
void TestService::setGames(std::vector<json> games)
{
    std::lock_guard lock(m_mutex);
    m_games = std::move(games);
}

bool TestService::serveFile(const httplib::Request &req, httplib::Response &res, const Fault &fault)
{
    std::shared_ptr<std::string> memory;
    std::string disk;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_redirects.find(req.path); it != m_redirects.end()) {
            res.status = 302;
            res.set_header("Location", it->second);
            return true;
        }
        // The content is copied into a shared string so the provider can keep reading after the
        // lock is released, even if the entry is replaced.
        if (const auto it = m_files.find(req.path); it != m_files.end())
            memory = std::make_shared<std::string>(it->second);
        else if (const auto it = m_diskFiles.find(req.path); it != m_diskFiles.end())
            disk = it->second;
    }
    if (!memory && disk.empty())
        return false;
    size_t length = 0;
    if (memory) {
        length = memory->size();
    } else {
        std::error_code ec;
        length = static_cast<size_t>(std::filesystem::file_size(disk, ec));
        // An unreadable disk file returns false, so handle goes on to the PNG and JSON replies.
        if (ec)
            return false;
    }
    // Sent in pieces, so a chunk delay slows the transfer down evenly; the library answers
    // HEAD and Range requests from the length and the offsets it asks for.
    const int pause = fault.chunkDelayMs;
    // The library sends the asked-for range of a provider's content but leaves the status.
    res.status = req.ranges.empty() ? 200 : 206;
    res.set_content_provider(
        length, "application/octet-stream",
        [memory, disk, pause](size_t offset, size_t size, httplib::DataSink &sink) {
            // Each call sends at most 16 KiB of what is asked, so a 40 KiB file goes out as 16, 16
            // and 8 KiB with the chunk delay after each.
            const size_t piece = std::min<size_t>(size, 16 * 1024);
            std::string bytes;
            if (memory) {
                bytes = memory->substr(offset, piece);
            } else {
                // The file is opened afresh for each piece and read from the asked-for offset; a
                // short read shrinks the piece to what was read.
                std::ifstream in(disk, std::ios::binary);
                in.seekg(static_cast<std::streamoff>(offset));
                bytes.resize(piece);
                in.read(bytes.data(), static_cast<std::streamsize>(piece));
                bytes.resize(static_cast<size_t>(in.gcount()));
            }
            if (bytes.empty() || !sink.write(bytes.data(), bytes.size()))
                return false;
            if (pause > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            return true;
        });
    return true;
}

json TestService::normalReply(const RecordedRequest &record, bool &dataHostReply)
{
    std::lock_guard lock(m_mutex);
    const std::string &ep = record.endpoint;
    dataHostReply = isDataEndpoint(ep);
    if (ep == endpoint::featured)
        return fixtures::featuredPage();
    if (ep == endpoint::gameList) {
        const std::string keyword = record.field("keyword");
        json games = json::array();
        for (const auto &game : m_games) {
            // Filters apply only when the field is sent: emulatorid and categoryid must equal the
            // game's text exactly, and the keyword must be a byte-for-byte substring of the name.
            if (record.hasField("emulatorid") && game["emulatorid"] != record.field("emulatorid"))
                continue;
            if (record.hasField("categoryid") && game["categoryid"] != record.field("categoryid"))
                continue;
            if (!keyword.empty() &&
                game["gamename"].get<std::string>().find(keyword) == std::string::npos)
                continue;
            games.push_back(game);
        }
        // Missing or non-numeric page and pagesize read as 0 and are raised to 1. Page 2 of size 2
        // over four matching games takes indexes 2 and 3; a page past the end is empty.
        int page = std::max(1, std::atoi(record.field("page").c_str()));
        const int size = std::max(1, std::atoi(record.field("pagesize").c_str()));
        json pageGames = json::array();
        for (size_t i = static_cast<size_t>((page - 1) * size);
             i < games.size() && i < static_cast<size_t>(page * size); ++i)
            pageGames.push_back(games[i]);
        json reply = fixtures::gameList(pageGames);
        // count is the number of matching games before paging, not the number on this page.
        reply["count"] = std::to_string(games.size());
        return reply;
    }
    if (ep == endpoint::gameInfo) {
        for (const auto &game : m_games)
            if (game["gameid"] == record.field("gameid"))
                return json{{"status", 1}, {"msg", "success"}, {"gameinfo", game}};
        return json{{"status", 0}, {"msg", "游戏不存在"}};
    }
    if (ep == endpoint::searchForKey) {
        json names = json::array();
        for (const auto &game : m_games) {
            const std::string name = game["gamename"];
            if (name.find(record.field("keyword")) != std::string::npos)
                names.push_back(name);
        }
        return json{{"status", 1}, {"msg", "success"}, {"data", names}};
    }
    if (ep == endpoint::registerUser)
        return fixtures::userInfo(m_nextUid++);
    // The link points at this service's /files/game<id>.zip, which is served only when a test has
    // added that path as a file.
    if (ep == endpoint::downFile)
        return fixtures::downloadUrl(url(), std::atoi(record.field("gameid").c_str()));
    if (ep == endpoint::version)
        return fixtures::updateInfo("1.0.7");
    if (ep == endpoint::adList)
        return fixtures::carousel();
    if (ep == endpoint::modules)
        return fixtures::modules();
    if (ep == endpoint::emulators)
        return json{{"code", 1}, {"msg", "success"}, {"data", fixtures::emulators()}};
    if (ep == endpoint::contactUs)
        return fixtures::contactUs();
    if (ep == endpoint::upload) {
        // The first multipart item is stored under /uploads/<n>-<filename>, so a later GET of the
        // returned path serves it back; with no items the name is "file" and nothing is stored.
        const std::string name = record.items.empty() ? "file" : record.items.front().filename;
        const std::string path = "/uploads/" + std::to_string(m_nextUpload++) + "-" + name;
        if (!record.items.empty())
            m_files[path] = record.items.front().content;
        return fixtures::uploadReply(url() + path, path);
    }
    if (ep == endpoint::feedback)
        return json{{"code", 1}, {"msg", "反馈成功"}};
    // Null for other endpoints, which handle turns into 404 unless a fault supplies a reply.
    return nullptr;
}

void TestService::setBody(httplib::Response &res, std::string body, const char *type, const Fault &fault) const
{
    if (fault.trickleMs <= 0) {
        res.set_content(body, type);
        return;
    }
    // The length goes out with the headers; then each byte on its own, as a service that
    // trickles sends it.
    auto bytes = std::make_shared<std::string>(std::move(body));
    // The full length is announced first, then each provider call writes one byte and sleeps
    // trickleMs, so a 100-byte body at 10 ms takes about a second; the ending flag set by stop
    // cuts it short.
    res.set_content_provider(bytes->size(), type,
                             [bytes, pause = fault.trickleMs, ending = m_ending](size_t offset, size_t, httplib::DataSink &sink) {
                                 if (*ending || !sink.write(bytes->data() + offset, 1))
                                     return false;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                                 return true;
                             });
}

void TestService::handle(const httplib::Request &req, httplib::Response &res, RecordedRequest record)
{
    Fault fault;
    {
        std::lock_guard lock(m_mutex);
        // Every request is recorded before any fault acts, so faulted requests are counted too;
        // the fault is copied so the lock is not held while replying.
        m_requests.push_back(record);
        if (const auto it = m_faults.find(record.endpoint); it != m_faults.end())
            fault = it->second;
    }
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));

    // A forced HTTP status wins over everything, files included.
    if (fault.httpStatus) {
        res.status = *fault.httpStatus;
        res.set_content(fault.httpBody, "text/plain");
        return;
    }
    // Only non-POST requests get files, redirects or the PNG; posts go straight to the JSON
    // replies.
    if (req.method != "POST" && serveFile(req, res, fault))
        return;

    if (req.method != "POST" && req.path.size() > 4 && req.path.compare(req.path.size() - 4, 4, ".png") == 0) {
        res.status = 200;
        setBody(res, tinyPng, "image/png", fault);
        return;
    }

    bool dataHostReply = false; // data-host replies carry "code", catalogue replies "status"
    json reply = normalReply(record, dataHostReply);
    // 404 only when there is no built-in reply and the fault gives neither a reply nor a raw body;
    // either lets an unknown endpoint answer.
    if (reply.is_null() && !fault.reply && !fault.rawBody) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    const std::string host = fault.host.value_or(std::string());
    if (!host.empty())
        res.set_header("Host", host);
    // A raw body goes out as given, skipping result, msg, drop and patch.
    if (fault.rawBody) {
        res.status = 200;
        setBody(res, *fault.rawBody, "application/json", fault);
        return;
    }
    if (fault.reply)
        reply = *fault.reply;
    // Changes apply to objects only: result goes to "code" or "status" by endpoint, msg is
    // replaced or dropped, and the patch is merged last, where a null value removes a key.
    if (reply.is_object()) {
        if (fault.result)
            reply[dataHostReply ? "code" : "status"] = *fault.result;
        if (fault.msg)
            reply["msg"] = *fault.msg;
        if (fault.dropMsg)
            reply.erase("msg");
        if (!fault.patch.is_null())
            reply.merge_patch(fault.patch);
    }
    res.status = 200;
    setBody(res, reply.dump(), "application/json", fault);
}

} // namespace tenrik::test
