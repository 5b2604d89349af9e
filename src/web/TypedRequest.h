#pragma once
// Typed replies and waiting requests over TKHttp.
// postAndParse / getAndParse: one exchange on the calling thread, the reply converted into an
// apifox record; a conversion failure becomes a result code (and drops the cache entry, so a
// reply that cannot be used is not served again for 12 hours).
// loopPost: the exchange runs on the program's pool while the calling (GUI) thread spins a local
// event loop (BackgroundJob::wait); the result is handed over on the caller's thread, and only
// while it still waits. On a pool thread the exchange runs inline. No wait is longer than the
// exchange's own deadline (ReplyDeadline): a service that trickles ends as a network failure.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/BackgroundJob.h"
#include "web/TKHttp.h"

namespace tkhttp_detail {

// Converts a reply that a request answered with a code below 1000.
template <class Record>
int convertReply(Record &out, int code, const nlohmann::json &json, const MsgPtr &msg,
                 const std::string *cacheKey)
{
    try {
        from_json(json, out);
    } catch (const std::exception &e) {
        TKHttp::printException(e, code, msg, json);
        // A failed conversion is never a success, even when the holder already held text.
        if (code == TKHttp::RESULT_OK)
            code = TKHttp::RESULT_JSON;
        if (cacheKey)
            TKHttp::dropCache(*cacheKey);
    }
    return code;
}

// What a finished job hands to the caller's thread.
template <class Reply>
struct Delivery
{
    int code = 0;
    Reply reply{};
};

template <class Reply, class Body>
int runRequest(Reply &reply, const std::string &host, const std::string &path, const Body &body,
               const MsgPtr &msg, const std::string *cacheKey);

} // namespace tkhttp_detail

template <class Record, class Body>
int postAndParse(Record &out, const std::string &host, const std::string &path, const Body &body,
                 MsgPtr msg, const std::string *cacheKey)
{
    nlohmann::json json;
    const int code = TKHttp::post(json, host, path, body, msg, cacheKey);
    if (code >= TKHttp::RESULT_NO_REPLY)
        return code;
    return tkhttp_detail::convertReply(out, code, json, msg, cacheKey);
}

template <class Record>
int getAndParse(Record &out, const std::string &path, MsgPtr msg, const std::string *cacheKey)
{
    nlohmann::json json;
    const int code = TKHttp::get(json, path, msg, cacheKey);
    if (code >= TKHttp::RESULT_NO_REPLY)
        return code;
    return tkhttp_detail::convertReply(out, code, json, msg, cacheKey);
}

template <class Reply, class Body>
int tkhttp_detail::runRequest(Reply &reply, const std::string &host, const std::string &path,
                              const Body &body, const MsgPtr &msg, const std::string *cacheKey)
{
    if constexpr (std::is_same_v<Reply, nlohmann::json>)
        return TKHttp::post(reply, host, path, body, msg, cacheKey);
    else
        return postAndParse(reply, host, path, body, msg, cacheKey);
}

// Reply is an apifox record (converted) or nlohmann::json (the raw reply, moved in).
// Returns 0 with `out` untouched when the caller's loop is left before the reply arrives.
template <class Reply, class Body>
int loopPost(Reply &out, const std::string &host, const std::string &path, const Body &body,
             MsgPtr msg, const std::string *cacheKey)
{
    using namespace tkhttp_detail;
    std::optional<std::string> key;
    if (cacheKey)
        key = *cacheKey;
    // The job writes its failure text into a holder of its own, handed over with the code: a
    // late reply after the caller stopped waiting must not change the caller's text.
    MsgPtr jobMsg = msg ? std::make_shared<std::string>(*msg) : MsgPtr();
    std::optional<Delivery<Reply>> delivery = BackgroundJob::wait(nullptr, [host, path, body, jobMsg, key] {
        Delivery<Reply> result;
        result.code = runRequest(result.reply, host, path, body, jobMsg, key ? &*key : nullptr);
        return result;
    });
    if (!delivery)
        return 0;
    if (msg)
        *msg = *jobMsg;
    // Without a reply (transport failures) the caller's record stays as it was.
    if (delivery->code < TKHttp::RESULT_NO_REPLY)
        out = std::move(delivery->reply);
    return delivery->code;
}
