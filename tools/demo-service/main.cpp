// tenrik-demo-service: a local stand-in for the maker's web service, serving a small catalogue
// from a data folder on 127.0.0.1. Point the program at it with the printed variables.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>
#include <string>
#include <thread>

#include "DemoServer.h"

namespace {

void usage()
{
    std::printf("usage: tenrik-demo-service [--port N] [--data DIR] [--packages DIR] [--rate BYTES]\n"
                "  --port N        port on 127.0.0.1 (default 8765; 0 picks a free one)\n"
                "  --data DIR      catalogue data (default %s)\n"
                "  --packages DIR  game, emulator and module archives (default %s)\n"
                "  --rate BYTES    send packages at most this many bytes a second (default: no limit)\n",
                TENRIK_DEMO_DATA_DIR, TENRIK_DEMO_PACKAGES_DIR);
}

} // namespace

int main(int argc, char **argv)
{
    int port = 8765;
    std::string data = TENRIK_DEMO_DATA_DIR;
    std::string packages = TENRIK_DEMO_PACKAGES_DIR;
    unsigned long long rate = 0;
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
        } else {
            usage();
            return arg == "--help" ? 0 : 2;
        }
    }

    // Stop cleanly on Ctrl+C or a terminate request: one thread waits for the signal.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    DemoServer server(data, packages, rate);
    const int bound = server.bind(port);
    if (bound <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        server.stop();
    });
    stopper.detach();

    const std::string base = server.baseUrl();
    std::printf("Tenrik demo service on %s\n"
                "export TENRIK_UPDATE_URL=%s TENRIK_CLIENT_URL=%s TENRIK_PC_URL=%s TENRIK_IMG_URL=%s\n",
                base.c_str(), base.c_str(), base.c_str(), base.c_str(), base.c_str());
    std::fflush(stdout);
    try {
        server.listen();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "demo service: %s\n", e.what());
        return 1;
    }
    return 0;
}
