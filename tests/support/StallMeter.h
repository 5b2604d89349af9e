#pragma once
// Ticks of a fast timer on the GUI thread: the longest gap between two ticks is the longest time
// the window did not answer. For tests and benchmarks; GUI thread.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tenrik::test {

struct StallMeter
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    StallMeter()
    {
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    // The longest stall in milliseconds since start.
    qint64 stop()
    {
        timer.stop();
        return std::max(longest, clock.elapsed() - last);
    }
};

} // namespace tenrik::test
