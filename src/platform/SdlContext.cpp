#include "platform/SdlContext.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace platform {

bool SdlContext::acquire()
{
    static const bool ok = [] {
        std::lock_guard lock(mutex());
        // SDL must not take SIGINT/SIGTERM away from the program, and pads are read whether or
        // not a window of ours has the focus.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            SPDLOG_WARN("gamepad support unavailable. {}", SDL_GetError());
            return false;
        }
        // State is read by polling; nobody drains SDL's event queue.
        SDL_JoystickEventState(SDL_IGNORE);
        SDL_GameControllerEventState(SDL_IGNORE);
        return true;
    }();
    return ok;
}

std::recursive_mutex &SdlContext::mutex()
{
    static std::recursive_mutex m;
    return m;
}

} // namespace platform
