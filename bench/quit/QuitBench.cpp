// Quitting: the time from the tray menu's quit (sent through the test control seam, as a click
// on it would) to the end of the process, against a bare Qt window ending on the same request
// in the same round. Four moments of a program on a virtual X display:
// - settled: a service that answers, the start-up work done, the task loop polling pads;
// - a silent service: one that takes the connections and never answers, while the start-up
//   work and a picture request wait on it;
// - silent pictures: the catalogue answers, the pictures' host never does (a slow image host);
// - a large tidy: 100,000 games on a download drive that is gone, the library tidy running.
// Ours and the peer alternate, ratios are taken pair by pair, and the medians are printed with
// the goal (the process gone within 0.5 s when nothing is downloading).
// Usage: tenrik_bench_quit [rounds]
#include "StartedProgram.h"

#include "support/TestService.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 5;

// Takes connections on 127.0.0.1 and never sends a byte.
class SilentService
{
public:
    SilentService()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 64);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    return;
                std::lock_guard lock(m_mutex);
                m_connections.push_back(c);
            }
        });
    }
    ~SilentService()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
        for (const int c : m_connections)
            ::close(c);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_connections;
};

struct Scenario
{
    const char *name;
    int quitAfterMs; // after the first paint
    std::vector<double> ours, bare, ratios;
};

// Starts the program, waits for its paint and the moment, asks it to quit: milliseconds from
// the request to the end, -1 when something failed.
double quitTime(const QString &program, const QStringList &args, const QProcessEnvironment &env, int afterMs)
{
    StartedProgram p(program, args, env);
    if (p.waitForPaint() < 0)
        return -1;
    QThread::msleep(static_cast<unsigned long>(afterMs));
    return p.quit();
}

// The service's URLs; the pictures' host is another one when named.
QProcessEnvironment withService(QProcessEnvironment env, const std::string &url, const std::string &pictures = {})
{
    for (const char *name : {"TENRIK_UPDATE_URL", "TENRIK_CLIENT_URL", "TENRIK_PC_URL", "TENRIK_IMG_URL"})
        env.insert(name, QString::fromStdString(url));
    if (!pictures.empty())
        env.insert("TENRIK_IMG_URL", QString::fromStdString(pictures));
    return env;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
    tenrik::test::XvfbDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    tenrik::test::TestService service;
    SilentService silent;
    ProgramHome settledHome, silentHome, picturesHome, tidyHome;
    const auto environment = [&](const ProgramHome &home) {
        QProcessEnvironment env = home.environment();
        env.insert("DISPLAY", display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    };
    // The first start makes each home's folders, settings and library.
    for (const ProgramHome *home : {&settledHome, &silentHome, &picturesHome, &tidyHome})
        quitTime(QStringLiteral(TENRIK_PROGRAM), {}, environment(*home), 0);
    fillLibrary(tidyHome, 100000);

    Scenario scenarios[] = {{"settled", 2500, {}, {}, {}},
                            {"silent service", 1000, {}, {}, {}},
                            {"silent pictures", 2500, {}, {}, {}},
                            {"tidy of 100,000 games", 1500, {}, {}, {}}};
    const QProcessEnvironment envs[] = {withService(environment(settledHome), service.url()),
                                        withService(environment(silentHome), silent.url()),
                                        withService(environment(picturesHome), service.url(), silent.url()),
                                        environment(tidyHome)};
    for (size_t s = 0; s < std::size(scenarios); ++s) {
        Scenario &scenario = scenarios[s];
        for (int i = 0; i < rounds; ++i) {
            const auto run = [&](bool program) {
                return program ? quitTime(QStringLiteral(TENRIK_PROGRAM), {}, envs[s], scenario.quitAfterMs)
                               : quitTime(QStringLiteral(TENRIK_BARE_WINDOW), {QStringLiteral("--wait-quit")}, envs[s],
                                          scenario.quitAfterMs);
            };
            const double first = run(i % 2 == 0);
            const double second = run(i % 2 != 0);
            const double ours = i % 2 == 0 ? first : second;
            const double bare = i % 2 == 0 ? second : first;
            if (ours < 0 || bare < 0) {
                std::fprintf(stderr, "%s: a program did not paint or did not end\n", scenario.name);
                return 1;
            }
            scenario.ours.push_back(ours);
            scenario.bare.push_back(bare);
            scenario.ratios.push_back(ours / bare);
        }
    }
    std::printf("rounds: %d per moment (medians of times and of pair ratios)\n", rounds);
    for (const Scenario &scenario : scenarios) {
        std::printf("quit, %-22s ours %7.1f ms (slowest %7.1f, goal at most 500), bare Qt window %5.1f ms: %.2fx\n",
                    scenario.name, median(scenario.ours), *std::max_element(scenario.ours.begin(), scenario.ours.end()),
                    median(scenario.bare), median(scenario.ratios));
    }
    return 0;
}
