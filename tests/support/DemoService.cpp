/*
 * Runs the demo service as a child QProcess, learns its address from the line it prints on stdout,
 * and stops it on destruction.
 */
#include "support/DemoService.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace tenrik::test {

DemoService::~DemoService()
{
    if (!m_process)
        return;
    // Terminate first and kill only after 10 s without an end, so the service can shut down
    // normally.
    m_process->terminate();
    if (!m_process->waitForFinished(10000))
        m_process->kill();
    m_process->waitForFinished(5000);
}

bool DemoService::start(const QStringList &args)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the service pick a free port; the real address comes from its startup line.
    m_process->start(QStringLiteral(TENRIK_DEMO_SERVICE), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + args);
    if (!m_process->waitForStarted(30000))
        return false;
    static const QRegularExpression address(QStringLiteral("^Tenrik demo service on (http://\\S+)$"),
                                            QRegularExpression::MultilineOption);
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 60000 && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(200);
        // Output accumulates because the line may arrive in pieces, and the multiline pattern
        // anchors to each line. The loop gives up after 60 s or once the process stops.
        out += m_process->readAllStandardOutput();
        if (const auto match = address.match(QString::fromUtf8(out)); match.hasMatch()) {
            m_url = match.captured(1);
            return true;
        }
    }
    return false;
}

QString DemoService::builtPackages()
{
    return QStringLiteral(TENRIK_DEMO_PACKAGES);
}

} // namespace tenrik::test
