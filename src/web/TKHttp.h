#pragma once
// The program's one client of the maker's web services: transport, result codes, the response
// cache and every request. Static operations only; each blocks its calling thread and may run on
// any thread at the same time as others.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "records/Carousel.h"
#include "records/ContactUs.h"
#include "records/DownloadUrl.h"
#include "records/EmulatorBase.h"
#include "records/FeaturedPage.h"
#include "records/Game.h"
#include "records/GameList.h"
#include "records/ModuleResp.h"
#include "records/UpdateInfo.h"
#include "records/UploadResp.h"
#include "records/UserInfo.h"
#include "web/BoundedRequest.h"
#include "web/ServiceUrls.h"

// The failure text of a request, shared between the caller and a job that may outlive it.
using MsgPtr = std::shared_ptr<std::string>;

class TKHttp : public QObject
{
    Q_OBJECT

public:
    TKHttp() = delete;

    static constexpr int RESULT_OK = 1;
    static constexpr int RESULT_FILE = 110;       // an upload's file cannot be opened
    static constexpr int RESULT_JSON = 900;       // the reply cannot be read or converted
    static constexpr int RESULT_NO_REPLY = 1000;  // no reply object
    static constexpr int RESULT_TRANSPORT = 1001; // plus the transport's error value

    // Seeded before main with a random number in [100000, 199999]; each request takes the
    // value of its own increment.
    static std::atomic<int32_t> requestId;

    // Transport
    // A client for the host with the service's settings; its exchanges go through
    // BoundedRequest, which bounds them and ends them when the program stops.
    static std::shared_ptr<httplib::Client> createClient(const std::string &host);
    static int get(nlohmann::json &out, const std::string &path, MsgPtr msg,
                   const std::string *cacheKey);
    static int post(nlohmann::json &out, const std::string &host, const std::string &path,
                    const httplib::Params &params, MsgPtr msg, const std::string *cacheKey);
    static int post(nlohmann::json &out, const std::string &host, const std::string &path,
                    const httplib::MultipartFormDataItems &items, MsgPtr msg,
                    const std::string *cacheKey);
    static int parseRes(const httplib::Result &res, int id, nlohmann::json &out, MsgPtr msg,
                        const std::string *cacheKey);
    // Turns a failed reading or conversion into 900 with "JSON解析错误", unless the holder
    // already holds a failure text, which then stays with the code. The reply is logged cut to
    // a bounded size.
    static void printException(const std::exception &e, int &code, MsgPtr msg,
                               const nlohmann::json &json);
    static std::string formatParams(const httplib::Params &params);
    static std::string formatItems(const httplib::MultipartFormDataItems &items);
    static std::string clientParams();
    // The text of a transport error value (1 to 14); empty for others.
    static std::string errorText(int error);

    // The user's ticket in the settings (Config::Ticket), shared by request threads and the GUI
    // thread: read and write it through these, under one lock.
    static std::wstring ticket();
    static std::string ticketUtf8();
    static void setTicket(const std::wstring &ticket);
    static void clearTicket();

    // Response cache (12 hours per entry, in TkUtil::cacheDir)
    static constexpr uint64_t CACHE_SECONDS = 43200;
    static bool readCache(const std::string &key, nlohmann::json &out);
    static void writeCache(const std::string &key, const std::string &body);
    // Removes an entry whose reply turned out unusable, so it is asked for again next time.
    static void dropCache(const std::string &key);
    static std::string cacheEntryName(const std::string &key);
    // Seconds since 1970; replaceable so tests can stand at a given moment.
    static std::function<int64_t()> clock;

    // Catalogue
    static int getFeatured(apifox::FeaturedPage &out, MsgPtr msg);
    static int getClassifyItemData(apifox::GameList &out, MsgPtr msg);
    static int getGameList(apifox::GameList &out, int page, const std::string &categoryid,
                           const std::string &emulatorid, int orderby,
                           const std::string &language, const std::string &keyword, MsgPtr msg);
    static int getGameInfo(apifox::Game &out, int64_t gameid, MsgPtr msg);
    static bool getGameNames(const std::string &keyword, QStringList &names);
    static int registerUser(apifox::UserInfo &out, MsgPtr msg);

    // Download sources
    static int getDownloadUrl(uint64_t gameid, apifox::DownloadUrl &out, MsgPtr msg);
    static std::string getUrlEffective(const std::vector<std::string> &candidates);
    // The "Content-Length" of a HEAD reply (0 without one or without a reply). `base` may be
    // https: the server's certificate is verified, and a redirect back to http is not followed.
    // When no reply came, `error` (when given) gets the transport's error number (errorText).
    static uint64_t getContentLength(const std::string &base, const std::string &path, int *error = nullptr);

    // Services
    static int checkUpdate(apifox::UpdateInfo &out, MsgPtr msg);
    static int getAdList(apifox::CarouselResp &out, MsgPtr msg);
    static int getModules(apifox::ModuleResp &out, MsgPtr msg);
    static int getEmulators(std::map<std::string, std::vector<apifox::EmulatorBase>> &out,
                            MsgPtr msg);
    static int getContactUs(apifox::ContactUs &out, MsgPtr msg);

    // Upload and feedback
    static int upload(const std::vector<std::wstring> &files,
                      std::vector<apifox::UploadResp> &results, MsgPtr msg);
    static int feedback(std::string desc, std::vector<apifox::UploadResp> images,
                        std::string attach, std::string qq, std::string mobile, MsgPtr msg);
    // The machine description sent with feedback, compact JSON.
    static std::string feedbackInfo();
    // The MIME type sent for a file name's extension; empty when unknown.
    static std::string mimeType(const std::string &fileName);

private:
    // The request within the service's bounds: the reply deadline (ReplyDeadline; an upload has
    // the time its body needs besides) and the longest reply read (16 MiB).
    static BoundedRequest::Outcome exchange(httplib::Client &client, httplib::Request request);
    static BoundedRequest::Outcome send(httplib::Client &client, const std::string &path,
                                        const httplib::Params &params);
    static BoundedRequest::Outcome send(httplib::Client &client, const std::string &path,
                                        const httplib::MultipartFormDataItems &items);
    // The result of an exchange: a cut reply is the request's failure (900 for one too long,
    // 1014, timed out, with the reason for a late one); a whole one goes to parseRes.
    static int readReply(int id, const BoundedRequest::Outcome &outcome, nlohmann::json &out, MsgPtr msg,
                         const std::string *cacheKey);
    template <class Body>
    static int postImpl(nlohmann::json &out, const std::string &host, const std::string &path,
                        const Body &body, MsgPtr msg, const std::string *cacheKey);
};
