#include "platform/SdlContext.h"

#include <dlfcn.h>
#include <spdlog/spdlog.h>

#include <string>

namespace platform {

namespace {

constexpr const char *kSdlLibrary = "libSDL2-2.0.so.0";

SdlFunctions g_sdl;

// Loads the library (the copy already in the process when something linked it) and takes
// every function; the library stays loaded until the process ends.
bool loadSdl(std::string &error)
{
    void *library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *text = dlerror();
        error = text ? text : kSdlLibrary;
        return false;
    }
    SdlFunctions loaded;
#define TENRIK_SDL_TAKE(name)                                                                                        \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(library, #name));                                    \
    if (!loaded.name) {                                                                                              \
        error = std::string(kSdlLibrary) + " has no " #name;                                                         \
        return false;                                                                                                \
    }
    TENRIK_SDL_FUNCTIONS(TENRIK_SDL_TAKE)
#undef TENRIK_SDL_TAKE
    g_sdl = loaded;
    return true;
}

} // namespace

bool SdlContext::acquire()
{
    static const bool ok = [] {
        std::lock_guard lock(mutex());
        std::string error;
        if (!loadSdl(error)) {
            SPDLOG_WARN("gamepad support unavailable. {}", error);
            return false;
        }
        // SDL must not take SIGINT/SIGTERM away from the program, and pads are read whether or
        // not a window of ours has the focus.
        g_sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        g_sdl.SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (g_sdl.SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            SPDLOG_WARN("gamepad support unavailable. {}", g_sdl.SDL_GetError());
            return false;
        }
        // State is read by polling; nobody drains SDL's event queue.
        g_sdl.SDL_JoystickEventState(SDL_IGNORE);
        g_sdl.SDL_GameControllerEventState(SDL_IGNORE);
        return true;
    }();
    return ok;
}

std::recursive_mutex &SdlContext::mutex()
{
    static std::recursive_mutex m;
    return m;
}

const SdlFunctions &SdlContext::sdl()
{
    return g_sdl;
}

} // namespace platform
