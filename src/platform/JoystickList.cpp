/*
 * Lists the joysticks SDL reports, with their names, ids, a controller flag and two GUIDs.
 * Instance GUIDs are hashed from SDL's 16-byte device GUID and a count of earlier entries with the
 * same GUID in this listing. Product GUIDs pack the vendor and product ids into Data1 above a
 * fixed tail.
 */
#include "platform/JoystickList.h"


#include <cstring>
#include <map>

#include "platform/SdlContext.h"

namespace platform {
namespace {

uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A GUID derived from SDL's device GUID (bus, vendor, product, version, name) and the position
// among identical devices, so the same pad keeps the same instance GUID from start to start.
GUID instanceGuidOf(const SDL_JoystickGUID &sdl, int ordinal)
{
    uint64_t a = 0, b = 0;
    std::memcpy(&a, sdl.data, 8);
    std::memcpy(&b, sdl.data + 8, 8);
    // Both halves of SDL's GUID and the ordinal feed h1; h2 mixes h1 again with the second half.
    const uint64_t h1 = mix(a ^ mix(b ^ static_cast<uint64_t>(ordinal)));
    const uint64_t h2 = mix(b ^ mix(h1));
    GUID g;
    g.Data1 = static_cast<uint32_t>(h1 >> 32);
    g.Data2 = static_cast<uint16_t>(h1 >> 16);
    g.Data3 = static_cast<uint16_t>((h1 & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<uint8_t>(h2 >> (56 - 8 * i));
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

} // namespace

GUID JoystickList::productGuid(uint16_t vendor, uint16_t product)
{
    GUID g;
    // Example: vendor 0x045E, product 0x028E give Data1 0x028E045E; Data2 and Data3 stay 0.
    g.Data1 = (static_cast<uint32_t>(product) << 16) | vendor;
    const uint8_t tail[8] = {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    std::memcpy(g.Data4, tail, 8);
    return g;
}

std::vector<JoystickDevice> JoystickList::attached()
{
    std::vector<JoystickDevice> devices;
    if (!SdlContext::acquire())
        return devices;
    // Held for the whole loop, so the count and every per-index query run under one lock.
    std::lock_guard lock(SdlContext::mutex());
    const SdlFunctions &api = SdlContext::sdl();
    api.SDL_JoystickUpdate(); // notices pads plugged in or out since the last look
    std::map<std::string, int> seen;
    const int count = api.SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        JoystickDevice d;
        const char *name = api.SDL_JoystickNameForIndex(i);
        d.name = name ? name : "";
        d.vendor = api.SDL_JoystickGetDeviceVendor(i);
        d.product = api.SDL_JoystickGetDeviceProduct(i);
        d.gameController = api.SDL_IsGameController(i) == SDL_TRUE;
        const SDL_JoystickGUID sdl = api.SDL_JoystickGetDeviceGUID(i);
        const std::string key(reinterpret_cast<const char *>(sdl.data), sizeof sdl.data);
        // Post-increment: the first device with this GUID gets ordinal 0, the next identical one
        // 1.
        d.instanceGuid = instanceGuidOf(sdl, seen[key]++);
        d.productGuid = productGuid(d.vendor, d.product);
        devices.push_back(std::move(d));
    }
    return devices;
}

} // namespace platform
