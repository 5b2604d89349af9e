/*
 * Sends the program's JSON requests and turns each reply into a result code, a JSON value and an
 * optional failure text. get and post make a fresh client for each call and pass the request to
 * exchange, which bounds it through BoundedRequest. readReply then reports late or oversized
 * replies itself and hands whole ones to parseRes, which checks the transport, then the HTTP
 * status, then the service's own status field. A cache key can answer a call before any request is
 * made, and it stores a successful body afterwards. The login ticket in Config is read and written
 * only under Config's ticket mutex.
 */
#include "web/TKHttp.h"

#include <mutex>

#include <spdlog/spdlog.h>

#include "app/Config.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "web/ReplyDeadline.h"
#include "records/JsonField.h"
#include "records/JsonReader.h"

namespace {

// Request ids start at a value drawn from 100000..199999 and rise by one for each request, so the
// log lines of one exchange can be matched up.
int32_t initialRequestId() { return SysUtil::randomInt(100000, 199999); }

// This is Config's own mutex, so that other code which locks it sees the ticket consistently with
// these accessors.
std::mutex &ticketMutex()
{
    return Config::ticketMutex();
}

// A null holder means the caller wants no failure text.
void setMessage(const MsgPtr &msg, const std::string &text)
{
    if (msg)
        *msg = text;
}

// An empty tail always matches.
bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "status" and "code" are numbers; a text, a boolean or a number no result code can be is an
// unreadable reply.
int readResultField(const nlohmann::json &value)
{
    return apifox::field::integer<int>(value);
}

// What the log shows of one reply: enough to see what the service sent, never the whole of a
// reply of any size.
constexpr std::size_t kLoggedBytes = 64 * 1024;

// Long replies are cut at kLoggedBytes so that the log stays bounded.
std::string dumpForLog(const nlohmann::json &json, int indent)
{
    return JsonReader::dumpForLog(json, indent, kLoggedBytes);
}

// Lets parseRes skip building the costly dump when debug lines would be dropped anyway.
bool debugLogged()
{
    return spdlog::default_logger_raw()->should_log(spdlog::level::debug);
}

// The longest reply read: many times the largest the service sends. A longer one is not read
// to its end (the program's memory would follow whatever a service sends).
constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;

// An upload's deadline grows by the time its body takes at this pace, a slow home line's.
constexpr std::size_t kSlowestUploadBytesPerSecond = 32 * 1024;

// The multipart body as the library writes it (RFC 7578), with the content type that names
// its boundary.
std::string multipartBody(const httplib::MultipartFormDataItems &items, const std::string &boundary)
{
    // Each item becomes a boundary line, a disposition with its name and optional filename, an
    // optional content type, a blank line, then its content. A closing boundary ending in "--"
    // follows the last item.
    std::string body;
    for (const auto &item : items) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + item.name + "\"";
        if (!item.filename.empty())
            body += "; filename=\"" + item.filename + "\"";
        body += "\r\n";
        if (!item.content_type.empty())
            body += "Content-Type: " + item.content_type + "\r\n";
        body += "\r\n" + item.content + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

} // namespace

// Atomic, so that requests on several threads each take a distinct id.
std::atomic<int32_t> TKHttp::requestId{initialRequestId()};

BoundedRequest::Outcome TKHttp::exchange(httplib::Client &client, httplib::Request request)
{
    // Integer division: a body of 100 KiB adds 102400 / 32768 = 3 s, giving 33 s in all, while a
    // body under 32 KiB adds nothing.
    const std::chrono::seconds sending(request.body.size() / kSlowestUploadBytesPerSecond);
    return BoundedRequest::send(client, std::move(request), {ReplyDeadline::replyLimit() + sending, kMaxReplyBytes});
}

BoundedRequest::Outcome TKHttp::send(httplib::Client &client, const std::string &path,
                                     const httplib::Params &params)
{
    httplib::Request request;
    request.method = "POST";
    request.path = path;
    request.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
    // The library's helper encodes the form fields into the body.
    request.body = httplib::detail::params_to_query_str(params);
    return exchange(client, std::move(request));
}

BoundedRequest::Outcome TKHttp::send(httplib::Client &client, const std::string &path,
                                     const httplib::MultipartFormDataItems &items)
{
    // The content type names this boundary so that the receiver can split the parts.
    const std::string boundary = "--cpp-httplib-multipart-data-" + StrUtil::randomString(16);
    httplib::Request request;
    request.method = "POST";
    request.path = path;
    request.headers.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = multipartBody(items, boundary);
    return exchange(client, std::move(request));
}

int TKHttp::readReply(int id, const BoundedRequest::Outcome &outcome, nlohmann::json &out, MsgPtr msg,
                      const std::string *cacheKey)
{
    // Each kind of cut gets its own code and text. A whole reply goes on to parseRes.
    switch (outcome.cut) {
    case BoundedRequest::Cut::None:
        return parseRes(outcome.result, id, out, std::move(msg), cacheKey);
    case BoundedRequest::Cut::Late: {
        const long long limit = outcome.bounds.time.count();
        SPDLOG_WARN("ID: {}, http error. no complete reply within {} ms", id, limit);
        // The seconds round up: 33000 ms is reported as 33, and 1500 ms as 2.
        setMessage(msg, tr("网络超时：%1 秒内没有收到完整的回复").arg((limit + 999) / 1000).toStdString());
        // This is the same code parseRes gives a transport timeout, so callers see a single code
        // for either kind of timeout.
        return RESULT_TRANSPORT + static_cast<int>(httplib::Error::ConnectionTimeout);
    }
    case BoundedRequest::Cut::TooLong:
        break;
    }
    // Only TooLong reaches here, and it is reported as an unreadable reply.
    SPDLOG_WARN("ID: {}, reply longer than {} bytes refused", id, outcome.bounds.bodyBytes);
    setMessage(msg, tr("JSON解析错误").toStdString());
    return RESULT_JSON;
}

std::shared_ptr<httplib::Client> TKHttp::createClient(const std::string &host)
{
    // Connections must open within 5 s. With keep-alive off, each call closes its connection, and
    // redirects are followed inside the same bounded exchange.
    auto client = std::make_shared<httplib::Client>(host);
    client->set_connection_timeout(5, 0);
    client->set_keep_alive(false);
    client->set_follow_location(true);
    // The service sends plain bodies; announce no compressed encoding.
    client->set_decompress(false);
    return client;
}

// Keyed by the integer value of httplib::Error that parseRes passes in. Any other value gives an
// empty string.
std::string TKHttp::errorText(int error)
{
    switch (error) {
    case 1: return "Unknown";
    case 2: return "Could not establish connection";
    case 3: return "Failed to bind IP address";
    case 4: return "Failed to read connection";
    case 5: return "Failed to write connection";
    case 6: return "Maximum redirect count exceeded";
    case 7: return "Connection handling canceled";
    case 8: return "SSL connection failed";
    case 9: return "SSL certificate loading failed";
    case 10: return "SSL server verification failed";
    case 11: return "Unsupported HTTP multipart boundary characters";
    case 12: return "Compression failed";
    case 13: return "Connection timed out";
    case 14: return "Proxy connection failed";
    default: return std::string();
    }
}

std::string TKHttp::clientParams()
{
    // Lang 2 selects the second suffix; any other value selects the first.
    const bool english = Config::snapshot().Lang == 2;
    return std::string("1.0.6") + (english ? "| |en| | |pc1.0" : "| |zh| | |pc1.0");
}

std::wstring TKHttp::ticket()
{
    // Each ticket accessor holds the mutex for its whole read or write, so another thread never
    // sees a half-assigned string.
    std::lock_guard lock(ticketMutex());
    return Config::instance().Ticket;
}

std::string TKHttp::ticketUtf8()
{
    std::lock_guard lock(ticketMutex());
    // The conversion runs under the lock, on the same ticket that was read.
    return StrUtil::wideToUtf8(Config::instance().Ticket);
}

void TKHttp::setTicket(const std::wstring &ticket)
{
    std::lock_guard lock(ticketMutex());
    Config::instance().Ticket = ticket;
}

void TKHttp::clearTicket()
{
    std::lock_guard lock(ticketMutex());
    Config::instance().Ticket.clear();
}

// Used only for the debug log, and values are written as they stand. Example: a=1 and b=2 give
// "|body\t|a=1&b=2".
std::string TKHttp::formatParams(const httplib::Params &params)
{
    std::string line;
    for (const auto &[name, value] : params) {
        if (!line.empty())
            line += '&';
        line += name + "=" + value;
    }
    return fmt::format("|body\t|{}", line);
}

std::string TKHttp::formatItems(const httplib::MultipartFormDataItems &items)
{
    std::string line = "[";
    for (const auto &item : items) {
        line += "{name:" + item.name;
        // Content over 50 bytes is logged by its size only: a 2000-byte file shows as
        // "content:2000 size".
        if (item.content.size() > 50)
            line += " ,content:" + std::to_string(item.content.size()) + " size";
        else if (!item.content.empty())
            line += " ,content:" + item.content;
        if (!item.content_type.empty())
            line += " ,contentType:" + item.content_type;
        if (!item.filename.empty())
            line += " ,filename:" + item.filename;
        line += "}, ";
    }
    line += "]";
    return fmt::format("|form\t|{}", line);
}

int TKHttp::get(nlohmann::json &out, const std::string &path, MsgPtr msg,
                const std::string *cacheKey)
{
    // A cache hit returns before an id is taken or anything is logged.
    if (cacheKey && readCache(*cacheKey, out))
        return RESULT_OK;
    const int id = ++requestId;
    SPDLOG_DEBUG("ID: {}, GET request\n+-------+-----------------------------------\n|url\t|{}{}\n"
                 "+-------+-----------------------------------\n",
                 id, PC_URL, path);
    try {
        httplib::Request request;
        request.method = "GET";
        request.path = path;
        // Apart from the reading of the reply: a client the library refuses raises before the
        // failure text's holder may be handed on.
        const BoundedRequest::Outcome outcome = exchange(*createClient(PC_URL), std::move(request));
        return readReply(id, outcome, out, std::move(msg), cacheKey);
    } catch (const std::exception &e) {
        // The library refuses some addresses by raising (an unsupported scheme).
        SPDLOG_WARN("ID: {}, http error. {}", id, e.what());
        const std::string text = fmt::format("{}({})", tr("网络错误").toStdString(), RESULT_NO_REPLY);
        setMessage(msg, text);
        return RESULT_NO_REPLY;
    }
}

template <class Body>
int TKHttp::postImpl(nlohmann::json &out, const std::string &host, const std::string &path,
                     const Body &body, MsgPtr msg, const std::string *cacheKey)
{
    if (cacheKey && readCache(*cacheKey, out))
        return RESULT_OK;
    const int id = ++requestId;
    std::string line;
    // Chosen at compile time: form fields are logged as a query line, multipart items as a list.
    if constexpr (std::is_same_v<Body, httplib::Params>)
        line = formatParams(body);
    else
        line = formatItems(body);
    SPDLOG_DEBUG("ID: {}, POST request\n+-------+-----------------------------------\n|url\t|{}{}\n{}\n"
                 "+-------+-----------------------------------\n",
                 id, host, path, line);
    try {
        // The overload of send is picked by Body's type, urlencoded or multipart.
        const BoundedRequest::Outcome outcome = send(*createClient(host), path, body);
        return readReply(id, outcome, out, std::move(msg), cacheKey);
    } catch (const std::exception &e) {
        SPDLOG_WARN("ID: {}, http error. {}", id, e.what());
        const std::string text = fmt::format("{}({})", tr("网络错误").toStdString(), RESULT_NO_REPLY);
        setMessage(msg, text);
        return RESULT_NO_REPLY;
    }
}

int TKHttp::post(nlohmann::json &out, const std::string &host, const std::string &path,
                 const httplib::Params &params, MsgPtr msg, const std::string *cacheKey)
{
    return postImpl(out, host, path, params, std::move(msg), cacheKey);
}

int TKHttp::post(nlohmann::json &out, const std::string &host, const std::string &path,
                 const httplib::MultipartFormDataItems &items, MsgPtr msg,
                 const std::string *cacheKey)
{
    return postImpl(out, host, path, items, std::move(msg), cacheKey);
}

int TKHttp::parseRes(const httplib::Result &res, int id, nlohmann::json &out, MsgPtr msg,
                     const std::string *cacheKey)
{
    // Zero means no failure has been found yet. The checks run in order: transport, then HTTP
    // status, then the body.
    int result = 0;
    std::string text;
    const auto error = res.error();
    if (error != httplib::Error::Success) {
        // Transport failures come out as RESULT_TRANSPORT plus the library's error value, with its
        // English text.
        result = RESULT_TRANSPORT + static_cast<int>(error);
        text = errorText(static_cast<int>(error));
    } else if (!res || res->status != 200) {
        // Example: status 404 returns 404. A result that has no reply at all gives
        // RESULT_NO_REPLY.
        result = res ? res->status : RESULT_NO_REPLY;
        text = fmt::format("{}({})", tr("网络错误").toStdString(), result);
    }
    if (result != 0) {
        SPDLOG_WARN("ID: {}, http error. {}", id, text);
        setMessage(msg, text);
        return result;
    }

    try {
        // Nesting, size and count are bounded before anything converts, copies or logs it.
        out = JsonReader::parse(res->body, JsonReader::replyLimits());
        // A missing Host header reads as empty, which endsWith treats as a match, so such a reply
        // is read by its "status".
        const std::string host = res->get_header_value("Host");
        if (endsWith(CLIENT_URL, host)) {
            result = RESULT_OK;
            if (out.is_object() && out.contains("status")) {
                // A status that is not an integer throws here and ends in the catch below as
                // RESULT_JSON.
                result = readResultField(out["status"]);
                if (result != RESULT_OK && msg) {
                    if (out.contains("msg"))
                        *msg = out["msg"].get<std::string>();
                    else
                        *msg = fmt::format("未知异常[{}]", result);
                }
                // Besides giving its code, status -9 clears the stored ticket.
                if (result == -9) {
                    clearTicket();
                    if (msg)
                        *msg += "（请重新打开软件）";
                }
            }
        } else {
            result = RESULT_OK;
            // Other hosts report through "code", and their failure text holds only the number.
            if (out.is_object() && out.contains("code")) {
                result = readResultField(out["code"]);
                if (result != RESULT_OK && msg)
                    *msg = fmt::format("未知异常[{}]", result);
            }
        }
        // Only the raw body of a successful reply is stored, and only under a non-empty key.
        if (cacheKey && result == RESULT_OK && !cacheKey->empty() && !res->body.empty())
            writeCache(*cacheKey, res->body);
        if (debugLogged())
            SPDLOG_DEBUG("ID: {}, response Ok\n+-------+-----------------------------------\n|status\t|{}\n"
                         "|body\t|\n{}\n+-------+-----------------------------------\n",
                         id, res->status, dumpForLog(out, 2));
        return result;
    } catch (const std::exception &e) {
        // Only an excerpt of the body is logged, so an oversized reply does not flood the log.
        SPDLOG_ERROR("respBody: [{}]", JsonReader::excerpt(res->body, kLoggedBytes));
        // An unreadable reply is never a success, whatever text the holder already has.
        int failed = RESULT_JSON;
        printException(e, failed, msg, out);
        return failed;
    }
}

// Logs the parse failure with an excerpt of its message and, when out was already filled, a dump
// of that JSON.
void TKHttp::printException(const std::exception &e, int &code, MsgPtr msg, const nlohmann::json &json)
{
    // A parse error's message holds the text around the fault, which may be a long token.
    SPDLOG_WARN("parse json fail. {}{}", JsonReader::excerpt(e.what(), kLoggedBytes),
                json.is_null() ? std::string() : "\n" + dumpForLog(json, 4));
    // Text already in the holder, such as the reply's own msg, is kept, and the code is left as
    // the caller set it.
    if (msg && !msg->empty())
        return;
    code = RESULT_JSON;
    if (msg)
        *msg = tr("JSON解析错误").toStdString();
}
