#pragma once
// Typed replies and waiting requests over TKHttp.
// postAndParse / getAndParse: one exchange on the calling thread, the reply converted into an
// apifox record; a conversion failure becomes a result code (and drops the cache entry, so a
// reply that cannot be used is not served again for 12 hours).
// loopPost: the exchange runs on the program's pool while the calling (GUI) thread spins a local
// event loop; the result is handed over on the caller's thread, and only while its loop exists.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include "app/TkUtil.h"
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

// The caller's loop as seen by the job: cleared under the lock before the loop goes away, so a
// job never posts to a loop that no longer exists.
struct LoopHandle
{
    std::mutex mutex;
    QPointer<QEventLoop> loop;
};

inline bool onPoolThread()
{
    // Only the application's main thread waits in a loop of its own: any other thread (a pool
    // thread above all) runs the request inline instead of waiting for another pool thread
    // that may never come free.
    const auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() != app->thread();
}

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
    if (onPoolThread()) {
        Reply reply{};
        const int code = runRequest(reply, host, path, body, msg, cacheKey);
        if (code < TKHttp::RESULT_NO_REPLY)
            out = std::move(reply);
        return code;
    }

    int code = 0;
    QEventLoop loop;
    auto handle = std::make_shared<LoopHandle>();
    handle->loop = &loop;

    std::optional<std::string> key;
    if (cacheKey)
        key = *cacheKey;
    int *codeTarget = &code;
    Reply *replyTarget = &out;
    // The job writes its failure text into a holder of its own, handed over with the code: a
    // late reply after the caller stopped waiting must not change the caller's text.
    MsgPtr jobMsg = msg ? std::make_shared<std::string>(*msg) : MsgPtr();
    TkUtil::threadPool()->start(
        [handle, host, path, body, msg, jobMsg, key, codeTarget, replyTarget] {
            auto delivery = std::make_shared<Delivery<Reply>>();
            delivery->code = runRequest(delivery->reply, host, path, body, jobMsg,
                                        key ? &*key : nullptr);
            std::lock_guard lock(handle->mutex);
            if (!handle->loop)
                return;
            // Queued to the loop object: runs on the caller's thread, and Qt discards it
            // unrun when the loop is destroyed first.
            QEventLoop *target = handle->loop;
            QMetaObject::invokeMethod(
                target,
                [delivery, msg, jobMsg, codeTarget, replyTarget, target] {
                    *codeTarget = delivery->code;
                    if (msg)
                        *msg = *jobMsg;
                    // Without a reply (transport failures) the caller's record stays as it was.
                    if (delivery->code < TKHttp::RESULT_NO_REPLY)
                        *replyTarget = std::move(delivery->reply);
                    target->exit(0);
                },
                Qt::QueuedConnection);
        },
        0);

    loop.exec();
    {
        std::lock_guard lock(handle->mutex);
        handle->loop = nullptr;
    }
    return code;
}
