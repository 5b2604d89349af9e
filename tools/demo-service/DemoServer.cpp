#include "DemoServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "PictureMaker.h"

using nlohmann::json;

namespace {

void reply(httplib::Response &res, const json &value)
{
    // Every reply is HTTP 200, errors included: failures are reported inside the JSON, for example
    // status 0 for an unknown request.
    res.status = 200;
    res.set_content(value.dump(), "application/json; charset=utf-8");
}

std::string param(const httplib::Request &req, const char *name)
{
    // A missing parameter reads as empty, so std::atoi later turns a missing page or pagesize into
    // 0.
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

} // namespace

DemoServer::DemoServer(std::string dataDir, std::string packagesDir, uint64_t bytesPerSecond)
    : m_dataDir(std::move(dataDir)), m_packagesDir(std::move(packagesDir)), m_bytesPerSecond(bytesPerSecond)
{
    // The library's default shares the port (SO_REUSEPORT): a second service would bind beside
    // the first and take part of its connections. Only the quick rebinding of a port whose old
    // connections wait out their close is wanted.
    m_server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
}

int DemoServer::bind(int port)
{
    // The library's bind_to_any_port returns the chosen port or -1; main treats anything at or
    // below 0 as failure.
    if (port == 0)
        m_port = m_server.bind_to_any_port("127.0.0.1");
    else
        m_port = m_server.bind_to_port("127.0.0.1", port) ? port : -1;
    return m_port;
}

std::string DemoServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

bool DemoServer::listen()
{
    // The catalogue is built here rather than in the constructor because its replies embed
    // baseUrl(), which needs the port from bind; the catalogue's constructor may throw, and that
    // leaves listen.
    m_catalogue = std::make_unique<DemoCatalogue>(m_dataDir, m_packagesDir, baseUrl());
    routes();
    return m_server.listen_after_bind();
}

void DemoServer::routes()
{
    m_server.Post("/clientapi/", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string model = param(req, "model");
        const std::string action = param(req, "action");
        // The lock serialises catalogue calls; registerUser changes the catalogue's user counter.
        std::lock_guard lock(m_mutex);
        if (model == "appstore" && action == "pc_index")
            return reply(res, m_catalogue->featured());
        if (model == "appstore" && action == "gamelist") {
            const auto filter = [&](const char *name) {
                const std::string value = param(req, name);
                // A filter sent as "0" reaches the catalogue as an empty string, the same as when
                // that filter is absent.
                return value == "0" ? std::string() : value;
            };
            return reply(res, m_catalogue->gameList(std::atoi(param(req, "page").c_str()),
                                                    std::atoi(param(req, "pagesize").c_str()),
                                                    filter("categoryid"), filter("emulatorid"),
                                                    filter("language"), param(req, "keyword"),
                                                    param(req, "orderby")));
        }
        if (model == "appstore" && action == "gameinfo")
            return reply(res, m_catalogue->gameInfo(param(req, "gameid")));
        if (model == "appstore" && action == "searchforkey")
            return reply(res, m_catalogue->searchNames(param(req, "keyword")));
        if (model == "user" && action == "register")
            return reply(res, m_catalogue->registerUser());
        if (model == "user" && action == "downfile")
            return reply(res, m_catalogue->downloadUrl(param(req, "gameid"), param(req, "ticket")));
        // An unmatched model and action pair still answers 200, with status 0 and both names in
        // the message, e.g. "unknown request user/login".
        reply(res, json{{"status", 0}, {"msg", "unknown request " + model + "/" + action}});
    });
    m_server.Post("/pc_version.php", [this](const httplib::Request &, httplib::Response &res) {
        reply(res, m_catalogue->update(m_offerNewer));
    });
    m_server.Get("/index/index/getAdList/", [this](const httplib::Request &, httplib::Response &res) {
        reply(res, m_catalogue->carousel());
    });
    m_server.Get("/index/index/modules/", [this](const httplib::Request &, httplib::Response &res) {
        reply(res, m_catalogue->modules());
    });
    m_server.Get("/index/index/emulators/", [this](const httplib::Request &, httplib::Response &res) {
        reply(res, m_catalogue->emulators());
    });
    m_server.Get("/api/index/contactus/", [this](const httplib::Request &, httplib::Response &res) {
        reply(res, m_catalogue->contact());
    });
    m_server.Post("/index/index/upload", [this](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_file("file"))
            return reply(res, json{{"code", 0}, {"msg", "没有文件"}});
        const auto file = req.get_file_value("file");
        std::lock_guard lock(m_mutex);
        // The running counter keeps two uploads of the same file name apart: "/uploads/1-a.png",
        // then "/uploads/2-a.png".
        const std::string path = "/uploads/" + std::to_string(m_nextUpload++) + "-" + file.filename;
        // Uploads live only in memory for the server's lifetime and are served back by the
        // /uploads/ route.
        m_uploads[path] = file.content;
        std::printf("upload %s (%zu bytes)\n", file.filename.c_str(), file.content.size());
        std::fflush(stdout);
        reply(res, json{{"code", 1}, {"msg", "上传成功"}, {"time", "0"},
                        {"data", {{"fullurl", baseUrl() + path}, {"url", path}}}});
    });
    m_server.Post("/index/index/feedback/", [](const httplib::Request &req, httplib::Response &res) {
        std::printf("feedback:");
        for (const auto &[name, item] : req.files)
            std::printf(" %s=%s", name.c_str(), item.content.substr(0, 80).c_str());
        std::printf("\n");
        std::fflush(stdout);
        reply(res, json{{"code", 1}, {"msg", "感谢反馈"}});
    });
    m_server.Get(R"(/uploads/.*)", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        // The lookup uses the exact request path, so it must match the key stored by the upload
        // route.
        const auto it = m_uploads.find(req.path);
        if (it == m_uploads.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "application/octet-stream");
    });
    m_server.Get(R"(/(icons|screens|carousel|ads|special|images)/.*)",
                 [](const httplib::Request &req, httplib::Response &res) {
                     const std::string bytes = PictureMaker::picture(req.path);
                     // An empty result means the path's kind and extension did not agree, e.g.
                     // /icons/1.jpg.
                     if (bytes.empty()) {
                         res.status = 404;
                         return;
                     }
                     // The content type follows the extension alone; PictureMaker has already
                     // checked that it matches the kind.
                     const bool jpeg = req.path.size() > 4 && req.path.compare(req.path.size() - 4, 4, ".jpg") == 0;
                     res.set_content(bytes, jpeg ? "image/jpeg" : "image/png");
                 });
    // Matches "/" and "/news.html"; main's demoServiceAnswers looks for kHomeTitle in this page to
    // tell a demo service apart from another program on the port.
    m_server.Get(R"(/(|news\.html))", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string("<html><body><h1>") + kHomeTitle + "</h1><p>Catalogue at " + baseUrl() +
                            "</p></body></html>",
                        "text/html; charset=utf-8");
    });
    // Created up front so that the mount point and the slow route both have a folder to read from.
    std::filesystem::create_directories(m_packagesDir);
    if (m_bytesPerSecond == 0) {
        // Package files with HEAD and Range handled by the library.
        m_server.set_mount_point("/packages", m_packagesDir);
        return;
    }
    m_server.Get(R"(/packages/(.+))", [this](const httplib::Request &req, httplib::Response &res) {
        servePackageSlowly(req.matches[1], res);
    });
}

// A package at the given rate, so that a download can be watched, paused and resumed. The
// library answers HEAD and cuts the Range out of what the provider writes.
void DemoServer::servePackageSlowly(const std::string &relative, httplib::Response &res)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::path(m_packagesDir) / relative;
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    const fs::path root = fs::weakly_canonical(m_packagesDir, ec);
    const fs::path inside = real.lexically_relative(root);
    // Both paths are resolved and compared: an empty relative path is the root itself, and a first
    // component of ".." means the request pointed outside the packages folder, e.g. "../data/x".
    if (ec || inside.empty() || *inside.begin() == ".." || !fs::is_regular_file(real, ec)) {
        res.status = 404;
        return;
    }
    const uint64_t size = fs::file_size(real, ec);
    const uint64_t rate = m_bytesPerSecond;
    res.set_content_provider(
        static_cast<size_t>(size), "application/octet-stream",
        [real, rate](size_t offset, size_t length, httplib::DataSink &sink) {
            std::ifstream in(real, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(offset));
            // Ten slices a second.
            std::vector<char> slice(std::max<uint64_t>(rate / 10, 1));
            const size_t chunk = std::min(length, slice.size());
            in.read(slice.data(), static_cast<std::streamsize>(chunk));
            const auto got = static_cast<size_t>(in.gcount());
            // Returning false ends the transfer, either at end of file or when the client has
            // gone.
            if (got == 0 || !sink.write(slice.data(), got))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return true;
        });
}
