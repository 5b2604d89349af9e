#pragma once
// The demo catalogue service's HTTP side: the web service's endpoints over a DemoCatalogue,
// generated pictures, and the package files (GET and HEAD with Range), at full speed or at a
// given rate. Listens on 127.0.0.1.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>

#include "DemoCatalogue.h"

class DemoServer
{
public:
    // The title of the home page ("/"), by which a demo service is recognised.
    static constexpr const char *kHomeTitle = "Tenrik demo service";

    // bytesPerSecond limits each package transfer; 0 is no limit.
    DemoServer(std::string dataDir, std::string packagesDir, uint64_t bytesPerSecond = 0);

    // Binds to the port (0: any free one); returns the bound port, or -1.
    int bind(int port);
    // The base URL clients use, known after bind.
    std::string baseUrl() const;
    // Serves until stop; throws std::runtime_error when the data cannot be read.
    bool listen();
    void stop() { m_server.stop(); }
    // The update check offers a newer version (update-newer.json), so that its dialog is seen.
    // Before listen.
    void offerNewerVersion(bool offer) { m_offerNewer = offer; }

private:
    void routes();
    void servePackageSlowly(const std::string &relative, httplib::Response &res);

    std::string m_dataDir;
    std::string m_packagesDir;
    uint64_t m_bytesPerSecond = 0;
    bool m_offerNewer = false;
    int m_port = 0;
    httplib::Server m_server;
    std::unique_ptr<DemoCatalogue> m_catalogue;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_uploads;
    int m_nextUpload = 1;
};
