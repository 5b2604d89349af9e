#pragma once
// Keeps the program to one running instance per user. The first instance holds an exclusive
// lock on a file (opened close-on-exec, so programs it starts never inherit it, and freed by the
// kernel when the process ends however it ends) and listens on a local socket; a later
// instance finds the lock taken, asks the first one through the socket to show its window, and
// is told to exit. GUI thread.
#include <QObject>
#include <QString>

class QLocalServer;

namespace platform {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `name` names the lock and the socket ("Tenrik"); `dir` is where they live (empty: the
    // user's runtime folder, else a per-user folder in the temporary folder).
    explicit SingleInstance(const QString &name = QStringLiteral("Tenrik"),
                            const QString &dir = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance (also when the lock cannot be created at
    // all). False when another instance holds it; that instance has then been asked to wake
    // (when it already listens). Needs no application object.
    bool tryAcquire();
    // The first instance starts answering wake-up requests; needs the application object.
    // False when the socket cannot be set up (the program still runs).
    bool listen();
    // Gives up the lock and the socket (before the program starts itself again).
    void release();

    QString lockPath() const;
    QString socketPath() const;

signals:
    // Another instance asked this one to show its window.
    void wakeRequested();

private:
    QString m_name;
    QString m_dir;
    int m_fd = -1;
    bool m_first = false;
    QLocalServer *m_server = nullptr;
};

} // namespace platform
