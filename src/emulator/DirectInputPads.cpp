/*
 * Collects the attached game controllers through DirectInput and keeps those that a Plug and Play
 * scan marks as XInput. The constructor sets filterXInput before enumeration, so onDevice, called
 * once per device, drops the other pads. isXInputDevice runs one WMI query per call and matches
 * the packed vendor and product ids. When a Wine view is asked for, useWineGuids then puts Wine's
 * instance GUIDs in place, and guidText formats them.
 */
#include "emulator/DirectInputPads.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>

#include "common/StrUtil.h"
#include "common/WmiClient.h"

namespace {

// Up to four hexadecimal digits after the mark; 0 when there are none.
uint32_t hexAfter(const std::wstring &text, const std::wstring &mark)
{
    const size_t at = text.find(mark);
    if (at == std::wstring::npos)
        return 0;
    uint32_t value = 0;
    // n caps the read at four digits, and the first non-hex character stops it, so "VID_12AB&"
    // gives 0x12AB.
    for (size_t i = at + mark.size(), n = 0; i < text.size() && n < 4; ++i, ++n) {
        const wchar_t c = text[i];
        uint32_t digit;
        if (c >= L'0' && c <= L'9')
            digit = static_cast<uint32_t>(c - L'0');
        else if (c >= L'a' && c <= L'f')
            digit = static_cast<uint32_t>(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            digit = static_cast<uint32_t>(c - L'A' + 10);
        else
            break;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

DirectInputPads::DirectInputPads(bool wineView)
{
    directInput = platform::DirectInput8::create();
    if (!directInput)
        return;
    // Set before enumerating, since onDevice reads it for every device.
    filterXInput = true;
    directInput->enumDevices(
        platform::DI8DEVCLASS_GAMECTRL,
        [this](const platform::DIDEVICEINSTANCEW &device) { return onDevice(device, *this); },
        platform::DIEDFL_ATTACHEDONLY);
    // With no pads, or no Wine view asked for, the Wine helper is never opened.
    if (devices.empty() || !wineView)
        return;
    // The emulator reads DirectInput inside Wine, whose instance GUIDs are its own.
    platform::WinHelper helper;
    if (!helper.open())
        return;
    if (const auto pads = helper.directInputPads())
        useWineGuids(devices, *pads);
}

int DirectInputPads::onDevice(const platform::DIDEVICEINSTANCEW &device, DirectInputPads &list)
{
    if (list.filterXInput && !isXInputDevice(device.guidProduct.Data1))
        return platform::DIENUM_CONTINUE;
    list.devices.push_back(device);
    return platform::DIENUM_CONTINUE;
}

bool DirectInputPads::isXInputDevice(uint32_t productVendor)
{
    try {
        std::vector<WmiClient::Row> rows;
        // A nonzero query result counts as failure, and the device is then taken as not XInput.
        if (WmiClient::query(rows, L"Win32_PNPEntity", {L"DeviceID"}, L"") != 0)
            return false;
        for (const WmiClient::Row &row : rows) {
            const auto it = row.find(L"DeviceID");
            if (it == row.end() || !std::holds_alternative<std::wstring>(it->second))
                continue;
            const std::wstring &id = std::get<std::wstring>(it->second);
            if (id.find(L"IG_") == std::wstring::npos)
                continue;
            const uint32_t vendor = hexAfter(id, L"VID_");
            const uint32_t product = hexAfter(id, L"PID_");
            // The ids are packed like the product GUID's Data1: product 0x1234 and vendor 0x5678
            // give 0x12345678.
            if (product * 65536u + vendor == productVendor)
                return true;
        }
    } catch (const std::exception &e) {
        SPDLOG_WARN("pad query failed. what: {}", e.what());
    }
    return false;
}

std::string DirectInputPads::guidText(const platform::GUID &g)
{
    char text[40];
    // Uppercase hex in 8-4-4-4-12 groups; the 36 characters plus the terminator fit the 40-byte
    // buffer.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

std::string DirectInputPads::guidText(size_t index) const
{
    // An index past the list gives the text of an all-zero GUID.
    if (index >= devices.size())
        return guidText(platform::GUID{});
    return guidText(devices[index].guidInstance);
}

void DirectInputPads::useWineGuids(std::vector<platform::DIDEVICEINSTANCEW> &list,
                                   const std::vector<platform::WinePad> &winePads)
{
    // Marks the Wine pads already taken, so two devices of the same product get successive Wine
    // entries rather than the same one.
    std::vector<bool> used(winePads.size(), false);
    for (platform::DIDEVICEINSTANCEW &device : list) {
        for (size_t i = 0; i < winePads.size(); ++i) {
            if (used[i] || !(winePads[i].product == device.guidProduct))
                continue;
            used[i] = true;
            device.guidInstance = winePads[i].instance;
            break;
        }
    }
}
