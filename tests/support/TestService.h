#pragma once
// A real HTTP server on 127.0.0.1 (ephemeral port) standing in for the maker's web service in
// tests. It serves every endpoint the client calls with well-formed replies, records every
// request, can be told per endpoint to misbehave, and serves plain files (GET, HEAD, Range) and
// a small PNG for every other picture path ("*.png").
// Thread-safe: the server answers on its own threads while the test configures and inspects it.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace tenrik::test {

// Endpoint names: the catalogue's "/clientapi/" requests by "model/action", the others by path.
namespace endpoint {
inline const std::string featured = "appstore/pc_index";
inline const std::string gameList = "appstore/gamelist";
inline const std::string gameInfo = "appstore/gameinfo";
inline const std::string searchForKey = "appstore/searchforkey";
inline const std::string registerUser = "user/register";
inline const std::string downFile = "user/downfile";
inline const std::string version = "/pc_version.php";
inline const std::string adList = "/index/index/getAdList/";
inline const std::string modules = "/index/index/modules/";
inline const std::string emulators = "/index/index/emulators/";
inline const std::string contactUs = "/api/index/contactus/";
inline const std::string upload = "/index/index/upload";
inline const std::string feedback = "/index/index/feedback/";
} // namespace endpoint

struct RecordedRequest
{
    std::string endpoint;
    std::string method;
    std::string path;
    std::string body; // raw form body as sent; empty for multipart
    std::vector<std::pair<std::string, std::string>> form; // decoded form fields, wire order
    std::vector<httplib::MultipartFormData> items;          // multipart items, wire order
    httplib::Headers headers;

    // Value of the first form field or multipart item of that name; empty when absent.
    std::string field(const std::string &name) const;
    bool hasField(const std::string &name) const;
    std::vector<std::string> fieldNames() const;
};

// How one endpoint misbehaves. Unset members keep the normal reply.
struct Fault
{
    std::optional<int> result;           // "status" (catalogue) or "code" (data host) in the reply
    std::optional<std::string> msg;      // the reply's "msg"
    bool dropMsg = false;                // remove "msg" from the reply
    std::optional<nlohmann::json> reply; // replaces the whole reply
    nlohmann::json patch;                // merged into the reply (a null member removes the key)
    std::optional<std::string> rawBody;  // sent as is, for bodies that are not JSON
    std::optional<int> httpStatus;       // another HTTP status, with httpBody
    std::string httpBody;
    int delayMs = 0;                     // answer only after this long
    int chunkDelayMs = 0;                // files: pause this long after every 16 KiB sent
    int trickleMs = 0;                   // replies and pictures: the headers at once, then the
                                         // body one byte at a time, this long apart
    std::optional<std::string> host;     // the reply's "Host" header; "" sends none
};

class TestService
{
public:
    TestService();
    ~TestService();
    TestService(const TestService &) = delete;
    TestService &operator=(const TestService &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string url() const;
    // Closes the port; later requests fail to connect.
    void stop();
    // A base URL on 127.0.0.1 whose port nobody listens on.
    static std::string closedPortUrl();

    // A "Host" header value for Fault::host that makes the client read "code" (the data rule);
    // replies carry no "Host" header unless a fault names one.
    static const std::string dataHost;

    void setFault(const std::string &endpoint, Fault fault);
    void clearFaults();

    // Plain files: GET and HEAD with Range support, for download probes and engines.
    void addFile(const std::string &path, std::string content);
    // A file on disk served under the path, read as it is sent (for large archives).
    void addDiskFile(const std::string &path, const std::string &fileOnDisk);
    // A 302 from one path to a location.
    void addRedirect(const std::string &path, const std::string &location);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string &endpoint) const;
    size_t count(const std::string &endpoint) const;
    void clearRequests();

    // The catalogue served: games by id (fixture games; replace to change the catalogue).
    void setGames(std::vector<nlohmann::json> games);

private:
    void handle(const httplib::Request &req, httplib::Response &res, RecordedRequest record);
    nlohmann::json normalReply(const RecordedRequest &record, bool &dataHostReply);
    bool serveFile(const httplib::Request &req, httplib::Response &res, const Fault &fault);
    void setBody(httplib::Response &res, std::string body, const char *type, const Fault &fault) const;

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_stopped = false;
    std::atomic<bool> m_listenEnded{false};
    // Set when the service stops: a reply still trickling ends (the server waits for it).
    std::shared_ptr<std::atomic<bool>> m_ending = std::make_shared<std::atomic<bool>>(false);

    mutable std::mutex m_mutex;
    std::map<std::string, Fault> m_faults;
    std::map<std::string, std::string> m_files;
    std::map<std::string, std::string> m_diskFiles;
    std::map<std::string, std::string> m_redirects;
    std::vector<RecordedRequest> m_requests;
    std::vector<nlohmann::json> m_games;
    int m_nextUid = 5000;
    int m_nextUpload = 1;
};

} // namespace tenrik::test
