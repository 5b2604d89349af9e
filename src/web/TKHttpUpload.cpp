// Upload of files and the feedback form, both to the data host.
#include "web/TKHttp.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QSysInfo>
#include <QVariant>

#include <spdlog/spdlog.h>

#include "app/ComputerUtil.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "web/TypedRequest.h"

namespace {

std::string lastComponent(const std::string &path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Lines of a wmic query's output; empty when the program is missing or fails.
std::vector<std::string> wmicLines(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("wmic"), arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    const std::string output = process.readAllStandardOutput().toStdString();
    std::vector<std::string> lines;
    for (const std::string &piece : StrUtil::split(output, "\r\r\n"))
        if (!piece.empty())
            lines.push_back(piece);
    return lines;
}

} // namespace

int TKHttp::upload(const std::vector<std::wstring> &files, std::vector<apifox::UploadResp> &results,
                   MsgPtr msg)
{
    const std::string path = "/index/index/upload";
    const int id = ++requestId;
    SPDLOG_DEBUG("ID: {}, UPLOAD request\n+-------+-----------------------------------\n|url\t|{}{}\n"
                 "+-------+-----------------------------------\n",
                 id, PC_URL, path);
    std::shared_ptr<httplib::Client> client;
    try {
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
        if (!input.open(QIODevice::ReadOnly))
            return RESULT_FILE;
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
            const httplib::Result res = client->Post(path, items);
            code = parseRes(res, id, reply, msg, nullptr);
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
            int failed = RESULT_JSON;
            printException(e, failed, msg, reply);
            return RESULT_JSON;
        }
        if (record.code != 1) {
            SPDLOG_WARN("ID: {},upload file fail. file {},  msg {}", id, fileUtf8, record.msg);
            if (msg)
                *msg = record.msg;
            return static_cast<int>(record.code);
        }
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

    const auto cpu = wmicLines({QStringLiteral("cpu"), QStringLiteral("get"), QStringLiteral("Name")});
    if (cpu.size() > 1)
        info["cpu"] = StrUtil::trim(cpu[1]);
    nlohmann::json gpus = nlohmann::json::array();
    const auto gpu = wmicLines({QStringLiteral("path"), QStringLiteral("win32_VideoController"),
                                QStringLiteral("get"), QStringLiteral("Name")});
    for (size_t i = 1; i < gpu.size(); ++i)
        gpus.push_back(StrUtil::trim(gpu[i]));
    info["gpu"] = gpus;
    return info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int TKHttp::feedback(std::string desc, std::vector<apifox::UploadResp> images, std::string attach,
                     std::string qq, std::string mobile, MsgPtr msg)
{
    httplib::MultipartFormDataItems items;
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
        code = RESULT_JSON;
    }
    return code;
}
