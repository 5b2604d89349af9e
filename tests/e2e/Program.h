#pragma once
// The built program started on the test's X server in a home of its own, against a service (or
// through the run command's script, which brings the demo service), with the test control seam
// keeping modal boxes open: the test asks it through its standard input what
// it shows (Screen) and for pictures, and acts on it only with real input (XSession). Test
// thread.
#include "Shown.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ProgramHome;

namespace tenrik::e2e {

class XSession;

class Program
{
public:
    // Against the service at the address.
    Program(const ProgramHome &home, const XSession &x, const QString &serviceUrl);
    // Through the run command's script, as a user starts it: the script starts the demo
    // catalogue service (with these extra arguments, on this port in place of its fixed one) and
    // keeps it while the program, or the program it started again, runs.
    Program(const ProgramHome &home, const XSession &x, const QStringList &demoServiceArgs, int demoPort);
    ~Program();
    // A port of 127.0.0.1 that is free now, for the run command's demo service; 0 when none.
    static int freeDemoPort();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Starts it; false when it does not start.
    bool start();
    // Before start: the program prepares its Wine prefix in the background, as for a user
    // (the program's own prefix in the home, unless the test run's prefix is there).
    void prepareWine() { m_prepareWine = true; }
    // Whether it (or, through the run script, the script that waits for it) runs.
    bool running() const;
    // Runs the trigger (a click that makes the program start itself again) and waits until the
    // program that ran has ended and the one it started answers; true then.
    bool restartsAfter(const std::function<bool()> &trigger, int timeoutMs);
    // What it shows now; empty when it does not answer within the time.
    Screen screen(int timeoutMs = 30000);
    // Polls the screen until the condition holds; the last screen seen goes to `last`.
    bool waitUntil(const std::function<bool(const Screen &)> &condition, int timeoutMs, Screen *last = nullptr);
    // A PNG of what the user looks at (menu, modal dialog or active window).
    bool shot(const QString &path, int timeoutMs = 30000);
    // Waits for the process to end; its exit code, or -1 when it is still running or crashed.
    int waitForExit(int timeoutMs);
    // What it wrote to its standard output and error (its console log).
    QString console() const;

private:
    bool command(const QString &line);

    const ProgramHome &m_home;
    const XSession &m_x;
    QString m_serviceUrl;
    bool m_runScript = false;
    QStringList m_demoServiceArgs;
    int m_demoPort = 0;
    std::unique_ptr<QProcess> m_process;
    int m_requests = 0;
    bool m_prepareWine = false;
};

} // namespace tenrik::e2e
