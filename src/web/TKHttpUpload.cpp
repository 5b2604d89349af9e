// Upload of files and the feedback form, both to the data host.
#include "web/TKHttp.h"

#include <QCoreApplication>
#include <QFile>
#include <QSize>
#include <QSysInfo>
#include <QVariant>

#include <spdlog/spdlog.h>

#include "app/ComputerUtil.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "common/WmiClient.h"
#include "common/SysUtil.h"
#include "web/TypedRequest.h"

namespace {

// Cuts at the last '/' or '\\': "C:\\pics\\a.png" gives "a.png", a path without a separator comes
// back whole, and one ending in a separator gives "".
std::string lastComponent(const std::string &path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The Name of every instance of a WMI class, in the order the query returns them; empty when the
// management data cannot be reached or the query fails.
std::vector<std::string> wmiNames(const std::wstring &className)
{
    std::vector<WmiClient::Row> rows;
    try {
        // Only the Name column is asked for, with an empty condition; a nonzero result counts as
        // failure and yields no names.
        if (WmiClient::query(rows, className, {L"Name"}, L"") != 0)
            return {};
    } catch (const std::exception &e) {
        SPDLOG_WARN("wmi query fail. {}", e.what());
        return {};
    }
    std::vector<std::string> names;
    for (const WmiClient::Row &row : rows) {
        const auto it = row.find(L"Name");
        if (it == row.end())
            continue;
        // Only string values are kept, trimmed, and blank ones are skipped.
        if (const std::wstring *name = std::get_if<std::wstring>(&it->second)) {
            const std::string text = StrUtil::trim(StrUtil::wideToUtf8(*name));
            if (!text.empty())
                names.push_back(text);
        }
    }
    return names;
}

} // namespace

int TKHttp::upload(const std::vector<std::wstring> &files, std::vector<apifox::UploadResp> &results,
                   MsgPtr msg)
{
    const std::string path = "/index/index/upload";
    // One id for the whole call, so every file's log lines share it.
    const int id = ++requestId;
    SPDLOG_DEBUG("ID: {}, UPLOAD request\n+-------+-----------------------------------\n|url\t|{}{}\n"
                 "+-------+-----------------------------------\n",
                 id, PC_URL, path);
    std::shared_ptr<httplib::Client> client;
    try {
        // One client serves every file; if it cannot be made, the result is 1000 with the
        // network-error text followed by "(1000)".
        client = createClient(PC_URL);
    } catch (const std::exception &e) {
        SPDLOG_WARN("ID: {}, http error. {}", id, e.what());
        if (msg)
            *msg = fmt::format("{}({})", tr("网络错误").toStdString(), RESULT_NO_REPLY);
        return RESULT_NO_REPLY;
    }
    for (const std::wstring &file : files) {
        const std::string fileUtf8 = StrUtil::wideToUtf8(file);
        QFile input(QString::fromStdString(fileUtf8));
        // A file that cannot be opened or fully read ends the call with 110 and sets no failure
        // text; records of files already sent stay in `results`.
        if (!input.open(QIODevice::ReadOnly))
            return RESULT_FILE;
        // The whole file is held in memory and copied into the form item.
        const QByteArray bytes = input.readAll();
        if (input.error() != QFileDevice::NoError)
            return RESULT_FILE;
        input.close();
        const std::string name = lastComponent(fileUtf8);
        const httplib::MultipartFormDataItems items = {
            {"file", bytes.toStdString(), name, mimeType(name)}};
        SPDLOG_DEBUG("ID: {}, {}", id, formatItems(items));

        nlohmann::json reply;
        int code = RESULT_NO_REPLY;
        try {
            // No cache key: an upload reply is never cached. If the exchange throws, `code` keeps
            // 1000 and the network-error text is set.
            code = readReply(id, send(*client, path, items), reply, msg, nullptr);
        } catch (const std::exception &e) {
            SPDLOG_WARN("ID: {}, http error. {}", id, e.what());
            if (msg)
                *msg = fmt::format("{}({})", tr("网络错误").toStdString(), RESULT_NO_REPLY);
        }
        // Any failure ends the call: what follows must not hide it.
        if (code != RESULT_OK)
            return code;
        apifox::UploadResp record;
        try {
            from_json(reply, record);
        } catch (const std::exception &e) {
            // The call returns 900 whatever printException leaves in its copy of the code.
            int failed = RESULT_JSON;
            printException(e, failed, msg, reply);
            return RESULT_JSON;
        }
        // The service's own code is returned as the result, with its message as the failure text;
        // only 1 lets the loop go on.
        if (record.code != 1) {
            SPDLOG_WARN("ID: {},upload file fail. file {},  msg {}", id, fileUtf8, record.msg);
            if (msg)
                *msg = record.msg;
            return static_cast<int>(record.code);
        }
        // Records are appended in the order of `files`, after whatever the caller's vector already
        // held.
        results.push_back(std::move(record));
    }
    SPDLOG_DEBUG("ID: {}, upload file success", id);
    return RESULT_OK;
}

std::string TKHttp::feedbackInfo()
{
    nlohmann::json info = nlohmann::json::object();
    info["v"] = fmt::format("{}-{}", TkUtil::VERSION, TkUtil::buildId());

    // Read through the meta-object system so that this library needs no GUI module; a program
    // without screens reports 0*0 at ratio 1.
    int width = 0;
    int height = 0;
    double ratio = 1.0;
    if (QObject *app = QCoreApplication::instance()) {
        if (auto *screen = app->property("primaryScreen").value<QObject *>()) {
            ratio = screen->property("devicePixelRatio").toDouble();
            const QSize size = screen->property("size").toSize();
            // The reported size is in device pixels: a 1280*720 logical screen at ratio 1.5 gives
            // "1920*1080", with any fraction cut off.
            width = static_cast<int>(size.width() * ratio);
            height = static_cast<int>(size.height() * ratio);
        }
    }
    info["size"] = fmt::format("{}*{}", width, height);
    info["dpi"] = ratio;
    const uint16_t arch = SysUtil::getProcessorArchitecture();
    info["bit"] = (arch == 9 || arch == 6) ? 64 : 32;
    info["machineHostName"] = QSysInfo::machineHostName().toStdString();
    info["kernelVersion"] = QSysInfo::kernelVersion().toStdString();
    info["prettyProductName"] = QSysInfo::prettyProductName().toStdString();

    // The first processor's name, and every display adapter's.
    const std::vector<std::string> cpus = wmiNames(L"Win32_Processor");
    if (!cpus.empty())
        info["cpu"] = cpus.front();
    nlohmann::json gpus = nlohmann::json::array();
    for (const std::string &gpu : wmiNames(L"Win32_VideoController"))
        gpus.push_back(gpu);
    info["gpu"] = gpus;
    // Compact output; bytes that are not valid UTF-8 in a host name or WMI name are replaced
    // rather than making dump throw.
    return info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int TKHttp::feedback(std::string desc, std::vector<apifox::UploadResp> images, std::string attach,
                     std::string qq, std::string mobile, MsgPtr msg)
{
    httplib::MultipartFormDataItems items;
    // "desc" and one "img_url" per image are always sent, even when empty; qq, mobile and attach
    // only when non-empty.
    items.push_back({"desc", desc, "", ""});
    for (const auto &image : images) {
        // A record without "data" names no address: it is sent as an empty one.
        items.push_back({"img_url", image.data ? image.data->fullurl : std::string(), "", ""});
    }
    if (!qq.empty())
        items.push_back({"qq", qq, "", ""});
    if (!mobile.empty())
        items.push_back({"mobile", mobile, "", ""});
    if (!attach.empty())
        items.push_back({"attach", attach, "", ""});
    items.push_back({"macid", ComputerUtil::getDeviceId3(), "", ""});
    items.push_back({"info", feedbackInfo(), "", ""});

    nlohmann::json reply;
    // Feedback is posted as a multipart form with no cache key.
    int code = loopPost(reply, PC_URL, "/index/index/feedback/", items, msg, nullptr);
    if (code != RESULT_OK)
        return code;
    try {
        // Both lookups need an object; anything else is an unreadable reply.
        code = reply.value("code", 0);
        const std::string text = reply.value("msg", std::string("success"));
        if (msg)
            *msg = text;
    } catch (const std::exception &e) {
        code = RESULT_JSON;
        printException(e, code, msg, reply);
        // Whatever printException did with `code`, the result is 900.
        code = RESULT_JSON;
    }
    return code;
}
