// Catalogue and download-source requests: form posts to "/clientapi/" on the catalogue host,
// and the probes of download mirrors.
#include "web/TKHttp.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <optional>

#include "app/Config.h"
#include "common/StrUtil.h"
#include "common/Uri.h"
#include "web/BoundedRequest.h"
#include "web/ReplyDeadline.h"
#include "web/TypedRequest.h"

namespace {

const std::string CLIENT_API = "/clientapi/";

httplib::Params catalogueParams(const std::string &model, const std::string &action,
                                const std::string &cp)
{
    return {{"model", model}, {"action", action}, {"source", "pc"}, {"clientparams", cp}};
}

// What a HEAD request of a mirror answered.
struct HeadReply
{
    int status = 0;
    std::optional<std::string> contentLength;
};

// Which schemes a HEAD request may use.
enum class Schemes
{
    HttpOnly,     // the mirror probe: no TLS transport for mirror candidates
    HttpAndHttps, // the size of a file: https with the server's certificate verified
};

// A HEAD request that follows redirects itself: the library would follow one to https and then
// wait, up to its connection timeout, for a handshake that a plain server never answers, and it
// would follow one from https back to plain http. Empty when no reply came; `error` then holds
// the transport's error number (0 for an address it may not use).
// The probe has one deadline, its redirects included: a mirror that trickles its headers, or
// sends one slow redirect after another, holds the download worker no longer.
std::optional<HeadReply> headFollowing(std::string url, Schemes schemes, int &error)
{
    error = 0;
    bool secured = false;
    const std::chrono::milliseconds limit = ReplyDeadline::probeLimit();
    const auto end = std::chrono::steady_clock::now() + limit;
    for (int hop = 0; hop <= CPPHTTPLIB_REDIRECT_MAX_COUNT; ++hop) {
        const Uri uri(url);
        const bool tls = uri.getScheme() == "https";
        if ((uri.getScheme() != "http" && !(tls && schemes == Schemes::HttpAndHttps)) || uri.getHost().empty())
            return std::nullopt;
        // Never from https to plain http.
        if (secured && !tls)
            return std::nullopt;
        secured = tls;
        const std::string origin = uri.getScheme() + "://" + uri.getHost() + ":"
                                   + std::to_string(uri.getPort() ? uri.getPort() : (tls ? 443 : 80));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        httplib::Client client(origin);
        client.set_follow_location(false);
        client.set_decompress(false);
        // Against the system's trust store (SSL_CERT_FILE / SSL_CERT_DIR), and the host's name.
        client.enable_server_certificate_verification(true);
        const std::string path = "/" + uri.getPath();
        httplib::Request request;
        request.method = "HEAD";
        request.path = path;
        // A HEAD reply has no body to read.
        const BoundedRequest::Outcome outcome = BoundedRequest::send(client, std::move(request), {left, 0});
        const httplib::Result &res = outcome.result;
        if (!res) {
            if (outcome.cut == BoundedRequest::Cut::Late)
                SPDLOG_WARN("mirror {} gave no complete answer within {} ms", url, limit.count());
            error = static_cast<int>(res.error());
            return std::nullopt;
        }
        if (res->status > 300 && res->status < 400 && res->has_header("Location")) {
            const std::string location = res->get_header_value("Location");
            if (location.find("://") != std::string::npos)
                url = location;
            else if (location.rfind("//", 0) == 0)
                url = uri.getScheme() + ":" + location;
            else if (!location.empty() && location[0] == '/')
                url = origin + location;
            else
                url = origin + path.substr(0, path.rfind('/') + 1) + location;
            continue;
        }
        HeadReply reply;
        reply.status = res->status;
        if (res->has_header("Content-Length"))
            reply.contentLength = res->get_header_value("Content-Length");
        return reply;
    }
    return std::nullopt;
}

} // namespace

int TKHttp::getFeatured(apifox::FeaturedPage &out, MsgPtr msg)
{
    const std::string cp = clientParams();
    const std::string key = "featured" + cp;
    return postAndParse(out, CLIENT_URL, CLIENT_API, catalogueParams("appstore", "pc_index", cp),
                        msg, &key);
}

int TKHttp::getClassifyItemData(apifox::GameList &out, MsgPtr msg)
{
    const std::string cp = clientParams();
    const std::string key = "classifyItemData" + cp;
    httplib::Params params = catalogueParams("appstore", "gamelist", cp);
    params.emplace("page", "0");
    params.emplace("pagesize", "1");
    params.emplace("orderby", "new");
    return postAndParse(out, CLIENT_URL, CLIENT_API, params, msg, &key);
}

int TKHttp::getGameList(apifox::GameList &out, int page, const std::string &categoryid,
                        const std::string &emulatorid, int orderby, const std::string &language,
                        const std::string &keyword, MsgPtr msg)
{
    const std::string cp = clientParams();
    httplib::Params params = catalogueParams("appstore", "gamelist", cp);
    params.emplace("page", std::to_string(page));
    params.emplace("pagesize", "40");
    if (!StrUtil::trim(keyword).empty())
        params.emplace("keyword", keyword);
    if (categoryid != "0")
        params.emplace("categoryid", categoryid);
    if (emulatorid != "0")
        params.emplace("emulatorid", emulatorid);
    if (language != "0")
        params.emplace("language", language);
    params.emplace("orderby", orderby == 0 ? "recommend" : orderby == 1 ? "new" : "hot");
    const std::string key = fmt::format("classify-{}-{}-{}-{}-{}-{}-{}-{}", page, 40, categoryid,
                                        emulatorid, orderby, language, keyword, cp);
    return loopPost(out, CLIENT_URL, CLIENT_API, params, msg, &key);
}

int TKHttp::getGameInfo(apifox::Game &out, int64_t gameid, MsgPtr msg)
{
    const std::string cp = clientParams();
    httplib::Params params = catalogueParams("appstore", "gameinfo", cp);
    params.emplace("gameid", std::to_string(gameid));
    const std::string key = "getGameInfo-" + std::to_string(gameid) + cp;
    nlohmann::json reply;
    int code = loopPost(reply, CLIENT_URL, CLIENT_API, params, msg, &key);
    if (code != RESULT_OK)
        return code;
    try {
        from_json(reply.at("gameinfo"), out);
    } catch (const std::exception &e) {
        printException(e, code, msg, reply);
        code = RESULT_JSON;
        dropCache(key);
    }
    return code;
}

bool TKHttp::getGameNames(const std::string &keyword, QStringList &names)
{
    const std::string cp = clientParams();
    httplib::Params params = catalogueParams("appstore", "searchforkey", cp);
    params.emplace("keyword", keyword);
    const std::string key = "getGameNames-" + cp + "-" + keyword;
    nlohmann::json reply;
    int code = loopPost(reply, CLIENT_URL, CLIENT_API, params, MsgPtr(), &key);
    if (code != RESULT_OK)
        return false;
    try {
        // Converted whole first, so a bad element appends nothing.
        const auto found = reply.at("data").get<std::vector<std::string>>();
        for (const auto &name : found)
            names << QString::fromStdString(name);
    } catch (const std::exception &e) {
        printException(e, code, MsgPtr(), reply);
        dropCache(key);
        return false;
    }
    return true;
}

int TKHttp::registerUser(apifox::UserInfo &out, MsgPtr msg)
{
    httplib::Params params = {{"model", "user"},
                              {"action", "register"},
                              {"source", "pc"},
                              {"is_app", "9"},
                              {"password", StrUtil::randomString(8)}};
    return loopPost(out, CLIENT_URL, CLIENT_API, params, msg, nullptr);
}

int TKHttp::getDownloadUrl(uint64_t gameid, apifox::DownloadUrl &out, MsgPtr msg)
{
    const std::string cp = clientParams();
    httplib::Params params = {{"model", "user"},
                              {"action", "downfile"},
                              {"clientparams", cp},
                              {"uid", StrUtil::wideToUtf8(Config::snapshot().Uid)},
                              {"ticket", ticketUtf8()},
                              {"source", "pc"},
                              {"gameid", std::to_string(gameid)}};
    const std::string key = "getDownloadUrl" + std::to_string(gameid) + cp;
    return loopPost(out, CLIENT_URL, CLIENT_API, params, msg, &key);
}

std::string TKHttp::getUrlEffective(const std::vector<std::string> &candidates)
{
    for (const std::string &candidate : candidates) {
        if (candidate.empty())
            continue;
        try {
            // Mirror candidates are served over plain http only.
            int error = 0;
            const auto reply = headFollowing(candidate, Schemes::HttpOnly, error);
            if (reply && reply->status == 200)
                return candidate;
        } catch (const std::exception &) {
            // a malformed address is one that does not answer
        }
        SPDLOG_DEBUG("invalid url {}", candidate);
    }
    return std::string();
}

uint64_t TKHttp::getContentLength(const std::string &base, const std::string &path, int *error)
{
    int transportError = 0;
    if (error)
        *error = 0;
    try {
        const auto reply = headFollowing(base + path, Schemes::HttpAndHttps, transportError);
        if (error)
            *error = transportError;
        if (!reply || !reply->contentLength)
            return 0;
        // More than 19 digits would wrap: a size no mirror can serve counts as none.
        uint64_t length = 0;
        std::size_t digits = 0;
        for (const char c : *reply->contentLength) {
            if (c < '0' || c > '9')
                break;
            if (++digits > 19)
                return 0;
            length = length * 10 + static_cast<uint64_t>(c - '0');
        }
        return length;
    } catch (const std::exception &) {
        return 0;
    }
}
