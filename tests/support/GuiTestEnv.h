#pragma once
// One temporary application folder for the whole test program: settings, library database and
// download folder live in it, so the widgets under test read a known configuration.
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace guitest {

const tenrik::test::TempDir &home();
// Sets up paths, settings, database and the Handler once; safe to call from every test.
void ensureEnvironment();

// Generous by default: a condition that holds returns at once, and a loaded machine is slow.
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace guitest
