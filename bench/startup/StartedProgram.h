#pragma once
// Shared by the start-up and quit benchmarks: a program (ours or the bare window) started in a
// program home's environment with its standard input open for commands, timed to its "painted"
// line and from a "quit" line to its end; and a library of installed games for the home.
#include "ProgramRun.h"

#include <QElapsedTimer>
#include <QProcess>

#include <vector>

class StartedProgram
{
public:
    StartedProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env);
    // Ends a program still running.
    ~StartedProgram();

    // Milliseconds from the start to the "painted" line; -1 when it never came within a minute.
    double waitForPaint();
    // Writes "quit" and waits for the end: milliseconds from the write to the end of the
    // process; -1 when it had not ended after 30 s (it is killed then).
    double quit();

private:
    QProcess m_process;
    QElapsedTimer m_timer;
};

// `games` installed catalogue games in the home's library (folders that do not exist).
void fillLibrary(const ProgramHome &home, int games);
double median(std::vector<double> values);
