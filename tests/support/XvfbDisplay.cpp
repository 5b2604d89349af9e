/*
 * Starts an Xvfb server with one 1600x1000 24-bit screen and no TCP listener, and takes its
 * display name from what it writes to stdout. The destructor ends the server: it terminates it
 * first and kills it if it outlasts ten seconds.
 */
#include "support/XvfbDisplay.h"

#include <QElapsedTimer>

namespace tenrik::test {

XvfbDisplay::XvfbDisplay() : m_server(std::make_unique<QProcess>())
{
    // -displayfd picks a free number and writes it to the descriptor given (our stdout pipe).
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server->waitForStarted(20000))
        return;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // Reading stops at a full line, at the server's exit, or after a minute. Output "99\n" trims
    // to 99 and gives ":99"; anything that is not a number leaves m_name unset.
    while (!out.contains('\n') && timer.elapsed() < 60000 && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(1000);
        out += m_server->readAllStandardOutput();
    }
    bool number = false;
    const int display = out.trimmed().toInt(&number);
    if (number)
        m_name = QStringLiteral(":%1").arg(display);
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_server->state() == QProcess::NotRunning)
        return;
    m_server->terminate();
    if (!m_server->waitForFinished(10000)) {
        m_server->kill();
        m_server->waitForFinished(5000);
    }
}

} // namespace tenrik::test
