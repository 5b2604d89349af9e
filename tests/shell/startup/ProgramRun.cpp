/*
 * Builds a world of its own for one run of the program and talks to the program once it runs.
 * ProgramHome fills a temporary directory with home, XDG and runtime folders and a fake machine
 * identity, and gives out an environment that keeps the program inside that directory, on the
 * offscreen platform and off the network. startProgram and ControlledProgram start the built
 * program with that environment; ControlledProgram then sends line commands on its standard input
 * and reads prefixed reply lines from its standard output. When a ProgramHome is destroyed, it
 * kills any copy of the program still running under its runtime folder, so each home should
 * outlive the runs started in it.
 */
#include "ProgramRun.h"

#include "support/SanitizerEnv.h"
#include "support/TestService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <filesystem>
#include <functional>
#include <signal.h>
#include <sys/stat.h>

ProgramHome::ProgramHome()
{
    for (const char *sub : {"home", "data", "config", "cache", "tmp", "run"})
        std::filesystem::create_directories(m_dir.path() / sub);
    // The runtime folder is made owner-only, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    chmod((m_dir.path() / "run").c_str(), 0700);
    // A machine of its own: the program refuses to start without an identity, and the host
    // may have none to show (a minimal container has no firmware tables and no machine id).
    using tenrik::test::writeBytes;
    const auto machine = m_dir.path() / "machine";
    writeBytes(machine / "sys/class/dmi/id/product_serial", "TK-TEST-0001\n");
    writeBytes(machine / "sys/class/dmi/id/product_uuid", "4c4c4544-0033-3910-8051-b2c04f4b4d32\n");
    writeBytes(machine / "sys/class/dmi/id/product_name", "Test Box\n");
    writeBytes(machine / "sys/block/sda/device/serial", "TESTDISK01\n");
    writeBytes(machine / "sys/block/sda/size", "2048\n");
    writeBytes(machine / "etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    writeBytes(machine / "proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU\nphysical id\t: 0\n"
                                         "siblings\t: 1\ncpu cores\t: 1\n\n");
}

ProgramHome::~ProgramHome()
{
    // This catches copies that outlived their QProcess, for example a second instance the program
    // started itself, since the match is made on the environment and not on a handle.
    for (int pid : programPids())
        ::kill(pid, SIGKILL);
}

void ProgramHome::removeMachineIdentity() const
{
    const auto machine = m_dir.path() / "machine";
    // proc/cpuinfo is left in place, so a test can start the program with the firmware, disk and
    // machine-id sources all missing.
    for (const char *part : {"sys/class/dmi", "sys/block", "etc/machine-id"})
        std::filesystem::remove_all(machine / part);
}

QProcessEnvironment ProgramHome::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    auto at = [this](const char *sub) { return QString::fromStdString(m_dir.file(sub)); };
    env.insert("HOME", at("home"));
    env.insert("XDG_DATA_HOME", at("data"));
    env.insert("XDG_CONFIG_HOME", at("config"));
    env.insert("XDG_CACHE_HOME", at("cache"));
    env.insert("XDG_RUNTIME_DIR", at("run"));
    env.insert("TMPDIR", at("tmp"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LANG", "C");
    env.insert("TENRIK_TEST_CONTROL", "1");
    // Points at the fake machine tree written in the constructor.
    env.insert("TENRIK_WMI_ROOT", at("machine"));
    // No request leaves the machine: the service is a port nobody listens on, unless a test
    // points the program at a test service of its own.
    static const QString offline = QString::fromStdString(tenrik::test::TestService::closedPortUrl());
    for (const char *name : {"TENRIK_UPDATE_URL", "TENRIK_CLIENT_URL", "TENRIK_PC_URL", "TENRIK_IMG_URL", "TENRIK_FAQ_URL"})
        env.insert(name, offline);
    // Wine's prefix is made on first need, not in the background of every start: a test that
    // launches a Windows program under the Wine fixture finds the fixture's prefix ready.
    env.insert("TENRIK_PREPARE_WINE", "0");
    tenrik::test::leaveFatalSignalsToTheProgram(env);
    // Together with the offscreen platform, this keeps the program off the host's display; tests
    // that need X put DISPLAY back and set xcb.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

std::string ProgramHome::appFile(const std::string &relative) const
{
    // data/ is the XDG_DATA_HOME set in environment(), so this is where the program keeps its own
    // files.
    return m_dir.file("data/Tenrik/" + relative);
}

std::string ProgramHome::log() const
{
    return tenrik::test::readBytes(appFile("logs/tenrik.log"));
}

QStringList ProgramHome::logLines() const
{
    // The log ends its lines with CRLF; "a\r\nb\r\n" splits into "a", "b", "", and the empty last
    // entry is dropped.
    QStringList lines = QString::fromStdString(log()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool ProgramHome::instanceListening() const
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_dir.file("run/Tenrik.sock")));
    // 200 ms is enough for a local socket; abort() drops the connection so the program sees no
    // client.
    const bool connected = socket.waitForConnected(200);
    socket.abort();
    return connected;
}

bool ProgramHome::waitForInstance(int timeoutMs) const
{
    return waitFor([this] { return instanceListening(); }, timeoutMs);
}

QList<int> ProgramHome::programPids() const
{
    QList<int> pids;
    // Compared against whole environ entries, so a home whose runtime folder is "…/run2" does not
    // match "…/run".
    const QByteArray marker = "XDG_RUNTIME_DIR=" + QByteArray::fromStdString(m_dir.file("run"));
    const QString program = QFileInfo(QStringLiteral(TENRIK_PROGRAM)).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        // Both sides are canonical paths, so a symlinked build path still matches; if the exe link
        // cannot be read, the path comes back empty and the process is skipped.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            pids << pid;
    }
    return pids;
}

std::unique_ptr<QProcess> startProgram(const ProgramHome &home, const QString &workDir, const QString &program,
                                       const QStringList &wrapper)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(home.environment());
    process->setWorkingDirectory(workDir);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Unlike ControlledProgram, stdout is thrown away here, so these runs cannot be asked
    // anything.
    process->setStandardOutputFile(QProcess::nullDevice());
    if (wrapper.isEmpty()) {
        process->start(program, {});
    } else {
        // The wrapper's first entry is the command and the rest are its arguments, with the
        // program appended, e.g. {"valgrind","-q"} runs "valgrind -q program".
        process->start(wrapper.first(), wrapper.mid(1) << program);
    }
    process->waitForStarted(10000);
    return process;
}

QString programDir()
{
    return QFileInfo(QStringLiteral(TENRIK_PROGRAM)).absolutePath();
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any sleep, so it runs at least once even with a timeout of
    // zero.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

ControlledProgram::ControlledProgram(const QProcessEnvironment &env)
{
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(programDir());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // stdout stays a channel that ask() reads the replies from.
    m_process.start(QStringLiteral(TENRIK_PROGRAM), {});
    m_process.waitForStarted(10000);
}

ControlledProgram::~ControlledProgram()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    send("quit");
    // First a polite quit through the seam, then a kill if it takes longer than 20 s.
    if (!m_process.waitForFinished(20000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ControlledProgram::send(const std::string &command)
{
    m_process.write(QByteArray::fromStdString(command + "\n"));
    m_process.waitForBytesWritten(2000);
}

QString ControlledProgram::ask(const std::string &command, const QString &prefix, int timeoutMs)
{
    send(command);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            // Lines without the prefix are discarded, which skips stale or unrelated output; a
            // reply carrying another prefix is lost to later calls.
            if (line.startsWith(prefix))
                return line;
        }
        // The loop stops early once the process has ended with nothing left to read, and the call
        // answers empty on exit or timeout alike.
        if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning)
            break;
    }
    return {};
}
