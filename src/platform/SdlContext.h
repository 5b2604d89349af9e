#pragma once
// The one SDL game-controller subsystem of the process, started on first use without video and
// without SDL's own signal handlers, and the lock every SDL joystick call of ours holds.
// Any thread.
#include <mutex>

namespace platform {

class SdlContext
{
public:
    SdlContext() = delete;

    // Starts SDL's game-controller subsystem once; false when SDL cannot start (then every
    // later call answers false too).
    static bool acquire();
    static std::recursive_mutex &mutex();
};

} // namespace platform
