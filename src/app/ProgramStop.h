#pragma once
// The program is ending: requested once by the shutdown, before it waits for the background
// work, so that the work ends soon instead of holding the exit. Long loops (the library tidy)
// look at requested() and leave early; requests waiting on the network fail at once (their
// sockets are shut down, platform::SocketWatch). The task loop and the download worker have
// stop flags of their own, set just before. Any thread.
class ProgramStop
{
public:
    ProgramStop() = delete;

    static void request();
    static bool requested();
    // Work may run again (tests that stop and go on).
    static void reset();
};
