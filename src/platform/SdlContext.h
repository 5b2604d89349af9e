#pragma once
// The one SDL game-controller subsystem of the process, started on first use without video and
// without SDL's own signal handlers, and the lock every SDL joystick call of ours holds. SDL
// itself is loaded then too, not with the program: the library and the sound, codec and system
// libraries it pulls in cost every start about as much as a bare Qt window takes to appear,
// while pads are first read a second after the window is up.
// Any thread.
#include <SDL.h>

#include <mutex>

namespace platform {

// The SDL functions the pad layer calls.
#define TENRIK_SDL_FUNCTIONS(X)                                                                                      \
    X(SDL_SetHint)                                                                                                   \
    X(SDL_InitSubSystem)                                                                                             \
    X(SDL_GetError)                                                                                                  \
    X(SDL_JoystickEventState)                                                                                        \
    X(SDL_GameControllerEventState)                                                                                  \
    X(SDL_JoystickUpdate)                                                                                            \
    X(SDL_NumJoysticks)                                                                                              \
    X(SDL_JoystickNameForIndex)                                                                                      \
    X(SDL_JoystickGetDeviceVendor)                                                                                   \
    X(SDL_JoystickGetDeviceProduct)                                                                                  \
    X(SDL_JoystickGetDeviceGUID)                                                                                     \
    X(SDL_JoystickGetDeviceInstanceID)                                                                               \
    X(SDL_IsGameController)                                                                                          \
    X(SDL_GameControllerUpdate)                                                                                      \
    X(SDL_GameControllerOpen)                                                                                        \
    X(SDL_GameControllerClose)                                                                                       \
    X(SDL_GameControllerGetAttached)                                                                                 \
    X(SDL_GameControllerGetButton)                                                                                   \
    X(SDL_GameControllerGetAxis)                                                                                     \
    X(SDL_GameControllerRumble)

struct SdlFunctions
{
#define TENRIK_SDL_POINTER(name) decltype(&::name) name = nullptr;
    TENRIK_SDL_FUNCTIONS(TENRIK_SDL_POINTER)
#undef TENRIK_SDL_POINTER
};

class SdlContext
{
public:
    SdlContext() = delete;

    // Loads SDL and starts its game-controller subsystem once; false when SDL cannot be loaded
    // or started (then every later call answers false too).
    static bool acquire();
    static std::recursive_mutex &mutex();
    // SDL's functions; only after acquire() answered true.
    static const SdlFunctions &sdl();
};

} // namespace platform
