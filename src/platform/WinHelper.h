#pragma once
// The window functions of Windows (FindWindowW, GetWindowTextW, IsWindowVisible,
// SetForegroundWindow, SetActiveWindow, CloseWindow, keybd_event) on the windows of programs
// running under Wine, and DirectInput's view of the pads there. Those windows, their classes and
// that view exist only inside Wine, so the calls are made by our helper program
// "tenrik-winhelper.exe" (src/platform/winhelper), which one object starts in the prefix and
// talks to over its standard input and output until the object goes.
// Thread affinity: one object is used by one thread at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Guid.h"
#include "platform/Process.h"

namespace platform {

using HWND = uint64_t;

constexpr uint8_t VK_ESCAPE = 0x1B;

// One game controller as DirectInput lists it inside Wine.
struct WinePad
{
    GUID instance;
    GUID product;
    std::string name;
};

class WinHelper
{
public:
    WinHelper();
    ~WinHelper();
    WinHelper(const WinHelper &) = delete;
    WinHelper &operator=(const WinHelper &) = delete;

    // Starts the helper in the prefix and waits until it answers (Wine may take seconds); false,
    // with the reason logged, when it cannot run (no Wine, no helper program). Every call below
    // answers "nothing" while it is not running.
    bool open();
    bool isOpen() const;

    // An empty class or title stands for a null pointer (any). 0 when there is no such window.
    HWND findWindow(const std::wstring &windowClass, const std::wstring &title);
    // At most 256 characters.
    std::wstring windowText(HWND hwnd);
    bool isWindowVisible(HWND hwnd);
    bool isIconic(HWND hwnd);
    bool isWindow(HWND hwnd);
    bool setForegroundWindow(HWND hwnd);
    // Acts also on another program's window (the helper shares its input queue for the call).
    bool setActiveWindow(HWND hwnd);
    // Minimises the window, as CloseWindow does.
    bool closeWindow(HWND hwnd);
    bool keyEvent(uint8_t virtualKey, bool keyUp);
    // The attached game controllers as DirectInput enumerates them inside Wine; nullopt when
    // they cannot be listed.
    std::optional<std::vector<WinePad>> directInputPads();

    // The helper program: "tenrik-winhelper.exe" beside our executable, or $TENRIK_WINHELPER.
    static std::string programPath();

private:
    // Sends one request and reads the answer's lines up to the closing "ok" or "err" line;
    // nullopt when the helper does not answer (it is then stopped).
    std::optional<std::vector<std::string>> request(const std::string &line);
    std::optional<std::string> value(const std::string &line);
    bool flag(const std::string &verb, HWND hwnd);
    void stop();

    Process m_process;
    int m_in = -1;  // the helper's standard input
    int m_out = -1; // the helper's standard output
    std::string m_buffer;
};

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" back into a GUID; false when the text is not one.
bool parseGuid(const std::string &text, GUID &guid);

} // namespace platform
