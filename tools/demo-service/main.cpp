// tenrik-demo-service: a local stand-in for the maker's web service, serving a small catalogue
// from a data folder on 127.0.0.1. Point the program at it with the printed variables.
// The library keeps the addresses the service gives (package addresses, cached replies), so a
// player's service stays on one port: when that port is taken by a demo service already, that
// one is named for reuse (exit code 3) rather than another port chosen.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>
#include <string>
#include <thread>

#include <httplib.h>

#include "DemoServer.h"

namespace {

// Exit codes when the port is taken: by a demo service that answers there, or by another program.
constexpr int kAlreadyServing = 3;
constexpr int kPortTaken = 4;

void usage()
{
    std::printf("usage: tenrik-demo-service [--port N] [--data DIR] [--packages DIR] [--rate BYTES] [--offer-update]\n"
                "  --port N        port on 127.0.0.1 (default 8765; 0 picks a free one). When a demo\n"
                "                  service answers there already: says so and ends with code 3; when\n"
                "                  another program holds the port: ends with code 4\n"
                "  --data DIR      catalogue data (default %s)\n"
                "  --packages DIR  game, emulator and module archives (default %s)\n"
                "  --rate BYTES    send packages at most this many bytes a second (default: no limit)\n"
                "  --offer-update  the update check offers a newer version (its package does not exist)\n",
                TENRIK_DEMO_DATA_DIR, TENRIK_DEMO_PACKAGES_DIR);
}

// Whether what listens on the port is a demo service (its home page names it).
bool demoServiceAnswers(int port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2);
    client.set_read_timeout(3);
    const httplib::Result res = client.Get("/");
    return res && res->status == 200 && res->body.find(DemoServer::kHomeTitle) != std::string::npos;
}

} // namespace

int main(int argc, char **argv)
{
    int port = 8765;
    std::string data = TENRIK_DEMO_DATA_DIR;
    std::string packages = TENRIK_DEMO_PACKAGES_DIR;
    unsigned long long rate = 0;
    bool offerUpdate = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (arg == "--packages" && i + 1 < argc) {
            packages = argv[++i];
        } else if (arg == "--rate" && i + 1 < argc) {
            rate = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--offer-update") {
            offerUpdate = true;
        } else {
            usage();
            return arg == "--help" ? 0 : 2;
        }
    }

    // Ctrl+C and terminate requests are taken by the main thread below, never by a handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    DemoServer server(data, packages, rate);
    server.offerNewerVersion(offerUpdate);
    const int bound = server.bind(port);
    if (bound <= 0) {
        if (port > 0 && demoServiceAnswers(port)) {
            std::printf("Tenrik demo service already on http://127.0.0.1:%d\n", port);
            return kAlreadyServing;
        }
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: another program uses the port\n", port);
        return port > 0 ? kPortTaken : 1;
    }

    const std::string base = server.baseUrl();
    std::printf("Tenrik demo service on %s\n"
                "export TENRIK_UPDATE_URL=%s TENRIK_CLIENT_URL=%s TENRIK_PC_URL=%s TENRIK_IMG_URL=%s\n",
                base.c_str(), base.c_str(), base.c_str(), base.c_str(), base.c_str());
    std::fflush(stdout);
    std::atomic<bool> ended{false};
    int result = 0;
    std::thread serving([&] {
        try {
            server.listen();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "demo service: %s\n", e.what());
            result = 1;
        }
        ended = true;
    });
    // The server library forgets a stop asked before it runs, so once a signal came the stop is
    // asked again until the server has ended.
    bool stopAsked = false;
    while (!ended) {
        timespec wait{0, 50 * 1000 * 1000};
        if (!stopAsked && sigtimedwait(&signals, nullptr, &wait) > 0)
            stopAsked = true;
        if (stopAsked) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    serving.join();
    return result;
}
