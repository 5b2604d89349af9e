#include "XSession.h"

#include <QElapsedTimer>
#include <QThread>

namespace tenrik::e2e {

namespace {

constexpr int kStartMs = 60000;
// How long a pointer move may take to show in the server's answer.
constexpr int kPointerMs = 2000;

// Reads the process's standard output until a whole line holds `what`; the line, or empty.
QString waitForLine(QProcess &process, const QString &what, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray seen;
    while (timer.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        seen += process.readAllStandardOutput();
        const qsizetype end = seen.lastIndexOf('\n');
        for (const QByteArray &line : seen.left(end < 0 ? 0 : end).split('\n'))
            if (line.contains(what.toUtf8()))
                return QString::fromUtf8(line).trimmed();
    }
    return {};
}

void stop(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(10000)) {
        process->kill();
        process->waitForFinished(5000);
    }
    process.reset();
}

} // namespace

XSession::~XSession()
{
    stop(m_tray);
    stop(m_server);
}

bool XSession::start(int width, int height)
{
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -displayfd: the server picks a free display and writes its number to our standard output.
    m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server->waitForStarted(kStartMs)) {
        m_why = QStringLiteral("Xvfb does not start: ") + m_server->errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray number;
    while (!number.contains('\n') && timer.elapsed() < kStartMs && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(200);
        number += m_server->readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_why = QStringLiteral("Xvfb named no display");
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    m_tray = std::make_unique<QProcess>();
    m_tray->setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    m_tray->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_tray->start(QStringLiteral(TENRIK_TRAYHOST), {});
    if (waitForLine(*m_tray, QStringLiteral("ready"), kStartMs).isEmpty()) {
        m_why = QStringLiteral("the tray host did not start on ") + m_display;
        return false;
    }
    return true;
}

QProcessEnvironment XSession::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), m_display);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.remove(QStringLiteral("XAUTHORITY"));
    return base;
}

bool XSession::xdotool(const QStringList &args, QByteArray *output) const
{
    QProcess process;
    process.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    process.setProcessChannelMode(output ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
    process.start(QStringLiteral("xdotool"), args);
    const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    return ok;
}

std::optional<QPoint> XSession::pointer() const
{
    QByteArray shell;
    if (!xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")}, &shell))
        return std::nullopt;
    // Lines "X=12", "Y=34", "SCREEN=0", "WINDOW=5".
    QPoint at;
    int found = 0;
    for (const QByteArray &line : shell.split('\n')) {
        bool ok = false;
        const int value = line.mid(2).toInt(&ok);
        if (ok && line.startsWith("X=")) {
            at.setX(value);
            found |= 1;
        } else if (ok && line.startsWith("Y=")) {
            at.setY(value);
            found |= 2;
        }
    }
    if (found != 3)
        return std::nullopt;
    return at;
}

bool XSession::move(QPoint at) const
{
    // No --sync: it waits (up to 15 s) for the pointer to leave where it was, and when it already
    // is at the spot no motion ever comes. The server's own word on where the pointer is, asked
    // until it says the spot, confirms the move instead; a moment, since the server handles the
    // motion before it answers anything asked after it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--"), QString::number(at.x()), QString::number(at.y())}))
            return false;
        QElapsedTimer timer;
        timer.start();
        do {
            if (pointer() == at)
                return true;
            QThread::msleep(20);
        } while (timer.elapsed() < kPointerMs);
    }
    // Off the screen, or the server did not take it.
    return false;
}

bool XSession::click(QPoint at, int button) const
{
    return move(at) && xdotool({QStringLiteral("click"), QString::number(button)});
}

bool XSession::type(const QString &text) const
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

bool XSession::key(const QString &keys) const
{
    return xdotool({QStringLiteral("key"), keys});
}

} // namespace tenrik::e2e
