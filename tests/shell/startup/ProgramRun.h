#pragma once
// One start of the built program in a temporary home of its own (HOME, XDG folders, temporary
// folder and instance socket all inside it), offscreen, with the test control seam switched on
// and a machine identity of its own (TENRIK_WMI_ROOT), whatever the host shows.
#include "support/TempDir.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class ProgramHome
{
public:
    ProgramHome();
    // Ends what is still running of this home (a restarted program the test could not reach).
    ~ProgramHome();

    QProcessEnvironment environment() const;
    // Leaves the program's machine without any identifier.
    void removeMachineIdentity() const;
    std::string appFile(const std::string &relative) const;
    std::string log() const;
    // The log lines (without "\r\n").
    QStringList logLines() const;
    // True once a running instance answers on the socket (a stale socket file does not count).
    bool instanceListening() const;
    bool waitForInstance(int timeoutMs = 20000) const;
    // Processes of this home other than the ones the tests started (a restarted program).
    QList<int> programPids() const;

    const tenrik::test::TempDir &dir() const { return m_dir; }

private:
    tenrik::test::TempDir m_dir;
};

// The program started in its own folder with the given environment, driven through the test
// control seam on its standard input; its standard error goes to the test's. Quit on
// destruction (killed when it does not end). Test thread.
class ControlledProgram
{
public:
    explicit ControlledProgram(const QProcessEnvironment &env);
    ~ControlledProgram();
    ControlledProgram(const ControlledProgram &) = delete;
    ControlledProgram &operator=(const ControlledProgram &) = delete;

    void send(const std::string &command);
    // Sends the command and answers the first reply line that begins with `prefix`; empty when
    // none came within the time.
    QString ask(const std::string &command, const QString &prefix, int timeoutMs = 10000);
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// Starts the program (or `wrapper` with the program as its last argument) in `workDir`.
std::unique_ptr<QProcess> startProgram(const ProgramHome &home, const QString &workDir,
                                       const QString &program = QStringLiteral(TENRIK_PROGRAM),
                                       const QStringList &wrapper = {});
// The folder the program was built into (its theme files lie there).
QString programDir();
// Polls the condition for up to timeoutMs.
bool waitFor(const std::function<bool()> &condition, int timeoutMs);
