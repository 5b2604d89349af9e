#pragma once
// A virtual game controller that SDL reads like a real one, attached on construction and
// detached when the object goes; its rumble requests are recorded. Any thread.
#include <SDL.h>

#include <atomic>
#include <cstdint>

namespace tenrik::test {

struct Rumble
{
    std::atomic<int> calls{0};
    std::atomic<uint16_t> low{0};
    std::atomic<uint16_t> high{0};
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
