#pragma once
// Makes the rows or tiles of a list a few at a time, each batch in a turn of its own of the event
// loop, so that a long list never holds up the window: styled widgets cost about a millisecond
// each to make and show. One fill per owner: a new one replaces the fill the owner still runs,
// and a fill ends with its owner. GUI thread.
#include <QObject>

#include <functional>

class SlicedFill : public QObject
{
    Q_OBJECT
public:
    using Make = std::function<void(int index)>;

    // Calls make(0) .. make(count - 1) in order: `perTurn` of them at once, as many in each
    // following turn of the event loop, while the owner lives.
    static void start(QObject *owner, int count, int perTurn, Make make);
    // Ends the owner's fill, if it runs one.
    static void stop(QObject *owner);
    // Whether the owner's fill still has calls to make.
    static bool running(const QObject *owner);

private:
    SlicedFill(QObject *owner, int count, int perTurn, Make make);
    static SlicedFill *fillOf(const QObject *owner);
    void step();

    int m_next = 0;
    int m_count;
    int m_perTurn;
    Make m_make;
    bool m_stopped = false;
};
