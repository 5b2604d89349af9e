#pragma once
// A virtual pad SDL reads like a real one (a game controller, or a plain stick SDL has no
// layout for), attached by the constructor and detached when the object goes. Only this
// process sees it. Any thread; SDL calls hold the platform's SDL lock.
#include <SDL.h>

#include <cstdint>

namespace tenrik::test {

struct Rumble
{
    int calls = 0;
    uint16_t low = 0;
    uint16_t high = 0;
};

class VirtualPad
{
public:
    explicit VirtualPad(bool gameController, uint16_t vendor = 0x045E, uint16_t product = 0x028E);
    ~VirtualPad();
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    void detach();
    void button(SDL_GameControllerButton b, bool down);
    void axis(SDL_GameControllerAxis a, int16_t v);

    Rumble rumble;

private:
    SDL_Joystick *m_joystick = nullptr;
    SDL_JoystickID m_id = -1;
};

} // namespace tenrik::test
