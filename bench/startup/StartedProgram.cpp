/*
 * Runs a program as a child process and times it: the constructor starts the clock just before the
 * process starts, waitForPaint reads its standard output for a "painted" line, and quit writes
 * "quit" to its input and times how long it takes to end. The destructor kills a process still
 * running. fillLibrary writes a library of installed games into a program home, and median picks
 * the middle of a set of times.
 */
#include "StartedProgram.h"

#include "db/DbUtil.h"

#include <algorithm>
#include <filesystem>
#include <string>

StartedProgram::StartedProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(programDir());
    // Only standard output is read back; error output goes straight to this process's error
    // output, so its lines never reach the "painted" check.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_timer.start();
    m_process.start(program, args);
}

StartedProgram::~StartedProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

double StartedProgram::waitForPaint()
{
    while (m_timer.elapsed() < 60000) {
        // Waits in 100 ms slices and gives up early only once the process has ended with nothing
        // left to read; the minute counts from the start in the constructor.
        if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning)
            return -1;
        while (m_process.canReadLine()) {
            if (m_process.readLine().trimmed() == "painted")
                return static_cast<double>(m_timer.nsecsElapsed()) / 1e6;
        }
    }
    return -1;
}

double StartedProgram::quit()
{
    QElapsedTimer timer;
    timer.start();
    m_process.write("quit\n");
    m_process.waitForBytesWritten(2000);
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return -1;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void fillLibrary(const ProgramHome &home, int games)
{
    DbUtil::initStorage(std::filesystem::path(home.appFile("tenrik.db")).wstring());
    DbUtil::init();
    std::vector<db::Game> rows;
    rows.reserve(static_cast<size_t>(games));
    for (int i = 0; i < games; ++i) {
        db::Game g;
        g.id = 1000000 + i;
        g.name = "游戏名称 " + std::to_string(i);
        g.icon = "/upload/icon/" + std::to_string(i) + ".png";
        g.save_menu = home.dir().file("home/Games/FC/" + std::to_string(g.id));
        g.filenames = {"game.nes"};
        g.emu_type = 125;
        g.type = 1;
        g.update_time = 1700000000 + i;
        g.installed = true;
        g.lang = 1;
        rows.push_back(std::move(g));
    }
    // All rows go into the game table in one write session, replacing what the first start stored
    // there.
    DbUtil::storage().write([&](db::orm::Session &s) { s.replaceAll(db::gameTable(), rows); });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With an even count the upper middle is taken: {1, 2, 3, 4} gives 3; no values give -1.
    return values.empty() ? -1 : values[values.size() / 2];
}
