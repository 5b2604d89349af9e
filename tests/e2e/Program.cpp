#include "Program.h"

#include "XSession.h"
#include "shell/startup/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WineTestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace tenrik::e2e {

// Below the range the system hands out to connections and to services asking for any port, so
// that it stays free between a test's starts.
int Program::freeDemoPort()
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + static_cast<int>(random() % 12000);
        const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        close(probe);
        if (free)
            return port;
    }
    return 0;
}

Program::Program(const ProgramHome &home, const XSession &x, const QString &serviceUrl)
    : m_home(home), m_x(x), m_serviceUrl(serviceUrl)
{
}

Program::Program(const ProgramHome &home, const XSession &x, const QStringList &demoServiceArgs, int demoPort)
    : m_home(home), m_x(x), m_runScript(true), m_demoServiceArgs(demoServiceArgs), m_demoPort(demoPort)
{
}

Program::~Program()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

bool Program::start()
{
    QProcessEnvironment env = m_x.environment(m_home.environment());
    env.insert(QStringLiteral("TENRIK_TEST_CONTROL"), QStringLiteral("1"));
    for (const char *name : {"TENRIK_UPDATE_URL", "TENRIK_CLIENT_URL", "TENRIK_PC_URL", "TENRIK_IMG_URL"}) {
        // The run script brings its own service when none is named.
        if (m_runScript)
            env.remove(QString::fromLatin1(name));
        else
            env.insert(QString::fromLatin1(name), m_serviceUrl);
    }
    if (m_runScript) {
        env.insert(QStringLiteral("TENRIK_BUILD_DIR"), QStringLiteral(TENRIK_BINARY_DIR));
        env.insert(QStringLiteral("TENRIK_DEMO_ARGS"), m_demoServiceArgs.join(QLatin1Char(' ')));
        env.insert(QStringLiteral("TENRIK_DEMO_PORT"), QString::number(m_demoPort));
    }
    // Under ctest the Wine prefix is the test run's (a new one takes long and much disk); run
    // alone, the program makes its own in its fresh home, as on a new machine.
    env.remove(QStringLiteral("WINEPREFIX"));
    env.remove(QStringLiteral("TENRIK_WINE_PREFIX"));
    if (const std::string prefix = test::WineTestEnv::prefix(); !prefix.empty()) {
        // Its games must not meet the end of the wineserver of the Wine test before.
        if (!test::WineTestEnv::waitForQuietPrefix())
            return false;
        env.insert(QStringLiteral("TENRIK_WINE_PREFIX"), QString::fromStdString(prefix));
    }
    if (m_prepareWine)
        env.remove(QStringLiteral("TENRIK_PREPARE_WINE"));
    // No session bus here: without one, libdbus autolaunches a bus on the display when SDL
    // starts and leaks its failed attempt, which the sanitizer build reports at exit.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + QString::fromStdString(m_home.dir().file("no-session-bus")));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(programDir());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(QString::fromStdString(m_home.dir().file("console.txt")), QIODevice::Append);
    if (m_runScript)
        m_process->start(QStringLiteral("bash"), {QStringLiteral(TENRIK_RUN_SCRIPT)});
    else
        m_process->start(QStringLiteral(TENRIK_PROGRAM), {});
    // Modal boxes are the test's to answer, with real input.
    return m_process->waitForStarted(30000) && command(QStringLiteral("keep-modals"));
}

bool Program::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool Program::restartsAfter(const std::function<bool()> &trigger, int timeoutMs)
{
    const QList<int> before = m_home.programPids();
    if (before.isEmpty() || !trigger())
        return false;
    // No command meanwhile: the ending program could read it.
    QList<int> now;
    const bool started = waitFor(
        [&] {
            now = m_home.programPids();
            if (now.isEmpty())
                return false;
            for (int pid : now)
                if (before.contains(pid))
                    return false;
            return m_home.instanceListening();
        },
        timeoutMs);
    // The new program reads the same standard input; modal boxes stay the test's to answer.
    return started && command(QStringLiteral("keep-modals"));
}

bool Program::command(const QString &line)
{
    if (!running())
        return false;
    m_process->write((line + QLatin1Char('\n')).toUtf8());
    return m_process->waitForBytesWritten(10000);
}

Screen Program::screen(int timeoutMs)
{
    const QString path = QString::fromStdString(m_home.dir().file("probe-" + std::to_string(++m_requests) + ".txt"));
    if (!command(QStringLiteral("dump ") + path))
        return {};
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > timeoutMs || !running())
            return {};
        QThread::msleep(50);
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray dump = file.readAll();
    file.remove();
    return Screen::parse(dump);
}

bool Program::waitUntil(const std::function<bool(const Screen &)> &condition, int timeoutMs, Screen *last)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const Screen now = screen();
        if (last)
            *last = now;
        if (condition(now))
            return true;
        if (timer.elapsed() > timeoutMs || !running())
            return false;
        QThread::msleep(250);
    }
}

bool Program::shot(const QString &path, int timeoutMs)
{
    QFile::remove(path);
    if (!command(QStringLiteral("shot ") + path))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > timeoutMs || !running())
            return false;
        QThread::msleep(50);
    }
    return true;
}

int Program::waitForExit(int timeoutMs)
{
    if (!m_process)
        return -1;
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(timeoutMs))
        return -1;
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QString Program::console() const
{
    return QString::fromStdString(test::readBytes(m_home.dir().file("console.txt")));
}

} // namespace tenrik::e2e
