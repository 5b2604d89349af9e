#pragma once
// The game (or emulator) process a launch is waiting for, one per process: set while the launch
// waits, so that a second launch can be refused and the shutdown can end the game before it
// waits for the pools. Any thread.
#include "platform/Process.h"

class RunningGame
{
public:
    RunningGame() = delete;

    static void set(const platform::Process &process);
    static void clear();
    static platform::Process get();
    // A process is held and has not ended yet.
    static bool isRunning();
    // Ends the held process with the exit code and forgets it; false when none was held.
    static bool terminate(uint32_t exitCode);
};
