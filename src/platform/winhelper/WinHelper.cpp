// tenrik-winhelper: a Windows console program the platform layer runs under Wine, in the prefix
// of the emulators, to reach their windows and input devices. Windows, their classes and the
// DirectInput view of the pads exist only inside Wine, so the calls must be made from there.
//
// It reads one request per line on standard input and answers each with one line on standard
// output, flushed at once, until "quit" or the end of the input. Lines are UTF-8, fields are
// separated by a tab; an empty field stands for a null pointer. Window handles are hexadecimal.
//
//   find <class> <title>       FindWindowW               ok <hwnd, 0 when none>
//   title <hwnd>               GetWindowTextW (256)      ok <text>
//   visible <hwnd>             IsWindowVisible           ok 1|0
//   iconic <hwnd>              IsIconic                  ok 1|0
//   exists <hwnd>              IsWindow                  ok 1|0
//   foreground <hwnd>          SetForegroundWindow       ok 1|0
//   active <hwnd>              SetActiveWindow, with our input attached to the window's thread
//                              so the call acts on another program's window   ok 1|0
//   minimize <hwnd>            CloseWindow               ok 1|0
//   key <virtual key> <0|1>    keybd_event, 1 = key up   ok 1
//   pads                       DirectInput 8 game controllers, attached only: one line
//                              "pad <instance guid> <product guid> <name>" each, then ok <count>
//   ping                       nothing                   ok
//   quit                       ends the program          ok
// A request that cannot be read is answered "err <reason>".
#include <windows.h>

#include <dinput.h>

#include "Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using winutf8::fromUtf8;
using winutf8::toUtf8;

// Answers are single lines: control characters in a window title must not break the protocol.
std::string oneLine(std::string text)
{
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return text;
}

void answer(const std::string &line)
{
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return out;
}

bool parseHandle(const std::string &text, HWND &hwnd)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    if (!end || *end != '\0' || value == 0)
        return false;
    hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
    return true;
}

std::string handleText(HWND hwnd)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return buf;
}

std::string guidText(const GUID &g)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08lX-%04hX-%04hX-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

const char *flag(bool value)
{
    return value ? "ok\t1" : "ok\t0";
}

// SetActiveWindow only acts on windows of the calling thread's input queue; sharing the queue
// of the window's thread for the call lets it act on another program's window.
bool activate(HWND hwnd)
{
    const DWORD target = GetWindowThreadProcessId(hwnd, nullptr);
    const DWORD self = GetCurrentThreadId();
    const bool attached = target != 0 && target != self && AttachThreadInput(self, target, TRUE);
    const bool done = SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd;
    if (attached)
        AttachThreadInput(self, target, FALSE);
    return done;
}

BOOL CALLBACK onPad(LPCDIDEVICEINSTANCEW device, LPVOID context)
{
    auto *lines = static_cast<std::vector<std::string> *>(context);
    lines->push_back("pad\t" + guidText(device->guidInstance) + "\t" + guidText(device->guidProduct) + "\t"
                     + oneLine(toUtf8(device->tszInstanceName)));
    return DIENUM_CONTINUE;
}

void listPads()
{
    IDirectInput8W *input = nullptr;
    if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                  reinterpret_cast<void **>(&input), nullptr))) {
        answer("err\tdirectinput");
        return;
    }
    std::vector<std::string> lines;
    const HRESULT hr = input->EnumDevices(DI8DEVCLASS_GAMECTRL, onPad, &lines, DIEDFL_ATTACHEDONLY);
    input->Release();
    if (FAILED(hr)) {
        answer("err\tenumdevices");
        return;
    }
    for (const std::string &line : lines)
        answer(line);
    answer("ok\t" + std::to_string(lines.size()));
}

// One request; false when the program is to end.
bool handle(const std::vector<std::string> &f)
{
    const std::string &verb = f[0];
    if (verb == "quit") {
        answer("ok");
        return false;
    }
    if (verb == "ping") {
        answer("ok");
        return true;
    }
    if (verb == "find") {
        if (f.size() != 3) {
            answer("err\targuments");
            return true;
        }
        const std::wstring cls = fromUtf8(f[1]);
        const std::wstring title = fromUtf8(f[2]);
        const HWND hwnd = FindWindowW(f[1].empty() ? nullptr : cls.c_str(), f[2].empty() ? nullptr : title.c_str());
        answer("ok\t" + handleText(hwnd));
        return true;
    }
    if (verb == "key") {
        if (f.size() != 3) {
            answer("err\targuments");
            return true;
        }
        const int vk = std::atoi(f[1].c_str());
        const bool up = f[2] == "1";
        keybd_event(static_cast<BYTE>(vk), static_cast<BYTE>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC)),
                    up ? KEYEVENTF_KEYUP : 0, 0);
        answer("ok\t1");
        return true;
    }
    if (verb == "pads") {
        listPads();
        return true;
    }
    HWND hwnd = nullptr;
    if (f.size() != 2 || !parseHandle(f[1], hwnd)) {
        answer("err\targuments");
        return true;
    }
    if (verb == "title") {
        wchar_t text[257] = {};
        GetWindowTextW(hwnd, text, 256);
        answer("ok\t" + oneLine(toUtf8(text)));
    } else if (verb == "visible") {
        answer(flag(IsWindowVisible(hwnd)));
    } else if (verb == "iconic") {
        answer(flag(IsIconic(hwnd)));
    } else if (verb == "exists") {
        answer(flag(IsWindow(hwnd)));
    } else if (verb == "foreground") {
        answer(flag(SetForegroundWindow(hwnd)));
    } else if (verb == "active") {
        answer(flag(activate(hwnd)));
    } else if (verb == "minimize") {
        answer(flag(CloseWindow(hwnd)));
    } else {
        answer("err\tunknown request");
    }
    return true;
}

} // namespace

int wmain()
{
    std::string line;
    int c;
    for (;;) {
        line.clear();
        while ((c = std::fgetc(stdin)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        if (c == EOF && line.empty())
            break;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (!handle(fields(line)))
            break;
    }
    return 0;
}
