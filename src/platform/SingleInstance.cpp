/*
 * Decides whether this process is the first instance of a named program by taking an exclusive
 * flock on a lock file in the user's runtime folder, and lets later instances ask the first one to
 * show itself. tryAcquire comes first: the lock holder keeps its descriptor open, while any other
 * process sends a wake line to the first one's local socket and gets false. Only the first
 * instance then calls listen, which serves that socket and emits wakeRequested for each wake line.
 * release closes the server and the descriptor, which drops the lock.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>


namespace platform {
namespace {

constexpr char kWakeMessage[] = "wake\n";

QString defaultDir()
{
    // The user's runtime folder when the session names one (created below when missing).
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QString::fromLocal8Bit(runtime);
    // Without a runtime folder, each user gets a separate folder under the temporary path, named
    // with the uid.
    return QDir::tempPath() + QStringLiteral("/tenrik-%1").arg(getuid());
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &dir, QObject *parent)
    : QObject(parent), m_name(name), m_dir(dir.isEmpty() ? defaultDir() : dir)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lockPath() const
{
    return m_dir + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return m_dir + QLatin1Char('/') + m_name + QStringLiteral(".sock");
}

bool SingleInstance::tryAcquire()
{
    if (!QDir(m_dir).exists()) {
        QDir().mkpath(m_dir);
        QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ExeOwner);
    }
    const QByteArray path = QFile::encodeName(lockPath());
    m_fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        SPDLOG_WARN("cannot create the instance lock {}. {}", lockPath().toStdString(), std::strerror(errno));
        // Failing to set up the lock does not stop the program: it runs as first, but with m_fd at
        // -1, listen refuses to serve.
        m_first = true;
        return true;
    }
    int rc;
    // Retries while a signal interrupts the call; LOCK_NB keeps it from waiting on another holder.
    while ((rc = flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
        m_first = true;
        return true;
    }
    const bool held = errno == EWOULDBLOCK;
    if (!held) {
        SPDLOG_WARN("cannot take the instance lock {}. {}", lockPath().toStdString(), std::strerror(errno));
        close(m_fd);
        m_fd = -1;
        m_first = true;
        return true;
    }
    // The lock belongs to another process, so this descriptor is no longer needed.
    close(m_fd);
    m_fd = -1;
    // Ask the first instance to show itself; while it is still starting nobody listens yet,
    // and then nothing happens.
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(300)) {
        socket.write(kWakeMessage);
        socket.waitForBytesWritten(300);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(200);
    }
    return false;
}

bool SingleInstance::listen()
{
    // Refuses a second call, and any process that does not hold the lock.
    if (!m_first || m_fd < 0 || m_server)
        return false;
    // The lock is ours, so a socket file left there belongs to a process that is gone.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    // UserAccessOption restricts the socket to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        SPDLOG_WARN("cannot listen for other instances. {}", m_server->errorString().toStdString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            auto read = [this, client] {
                // Waits for a whole line; a partial message is read on a later readyRead.
                if (!client->canReadLine())
                    return;
                if (client->readLine().startsWith("wake"))
                    emit wakeRequested();
                client->disconnectFromServer();
            };
            connect(client, &QLocalSocket::readyRead, this, read);
            read(); // the message may have arrived with the connection

        }
    });
    return true;
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_first = false;
}

} // namespace platform
