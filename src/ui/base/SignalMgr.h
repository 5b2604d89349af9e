#pragma once
// The process-wide hub for removals that several screens follow: a game or an emulator left
// the library. The main window creates the one instance (its Qt parent) before any screen;
// tiles, download rows and pages connect to instance() in their constructors. GUI thread.
#include <QObject>

#include <cstdint>

class SignalMgr : public QObject
{
    Q_OBJECT
public:
    // Becomes the process-wide instance until it is destroyed.
    explicit SignalMgr(QObject *parent = nullptr);
    ~SignalMgr() override;

    // The instance the main window created; null before it exists and after it is gone.
    static SignalMgr *instance();

signals:
    void gameRemoved(uint64_t gameId);
    void emulatorRemoved(uint64_t emulatorId);
};
