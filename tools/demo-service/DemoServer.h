#pragma once
// The demo catalogue service's HTTP side: the web service's endpoints over a DemoCatalogue,
// generated pictures, and the package files (GET and HEAD with Range). Listens on 127.0.0.1.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>

#include "DemoCatalogue.h"

class DemoServer
{
public:
    DemoServer(std::string dataDir, std::string packagesDir);

    // Binds to the port (0: any free one); returns the bound port, or -1.
    int bind(int port);
    // The base URL clients use, known after bind.
    std::string baseUrl() const;
    // Serves until stop; throws std::runtime_error when the data cannot be read.
    bool listen();
    void stop() { m_server.stop(); }

private:
    void routes();

    std::string m_dataDir;
    std::string m_packagesDir;
    int m_port = 0;
    httplib::Server m_server;
    std::unique_ptr<DemoCatalogue> m_catalogue;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_uploads;
    int m_nextUpload = 1;
};
