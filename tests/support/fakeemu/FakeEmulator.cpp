// The fake emulator: a Windows program the launch tests install in an emulator folder and run
// under Wine in place of a real emulator. It does what its script "fake.ini" (beside the
// executable) asks, through the same Windows functions an emulator uses, and writes what it saw
// and did into a record file, one "what<TAB>detail..." line (UTF-8) per event, flushed at once.
//
// fake.ini
//   [run]
//   record=<file>       the record (default: record.txt beside the executable)
//   code=<n>            exit code (default 0)
//   sleep=<ms>          time to live after the actions (default 0)
//   window=<kind>       "window": a top-level window of class window_class titled window_title;
//                       "dialog": a dialog (class "#32770") titled window_title that closes on
//                       Escape; none by default
//   window_class=, window_title=   "@exe" as title stands for the executable's full path
//   decoy=1             a second window, put in front of the first one right after it opened
//   until=closed        end as soon as the window or dialog is closed (sleep still limits)
//   [ini]   n=<file>|<section>|<key>|<value>   reads the key, then writes the value
//   [file]  n=<file>|<text>                    reads the file's first line, then replaces it
//   [reg]   n=<key>|<name>|<value>             reads the string value under HKEY_CURRENT_USER or
//                                              HKEY_LOCAL_MACHINE, then writes it
//   [exists] n=<file>                          whether the file exists
//   [fceux] n=<file>                           reads FCEUX's pad block (the key GamePadConfig of
//                                              an FCEUX configuration file): the device GUID in
//                                              slot 0 of each pad's button records
// Numbered entries run from 1 up to the first missing number; relative files belong to the
// working folder, and a file beginning with "docs:" lies in the documents folder.
// Started with the arguments "--script <file>", it follows that script (beside the executable)
// in place of fake.ini: a copy left running by a test reads a script of its own.
// The script is best written as UTF-16LE with a byte-order mark: without one, Windows reads
// INI files in the ANSI code page.
//
// Record lines: start; cmdline <text>; arg <each argument>; cwd <folder>; docs <documents
// folder>; ini <file> <section> <key> <value read> <written 1|0>; file <file> <line read>
// <written 1|0>; reg <key> <name> <value read> <written 1|0>; exists <file> <1|0>;
// fceux <file> <pad 0-3> <GUID of its ten buttons' slot 0, "mixed" when they differ, "(none)"
// without a pad block>; window <hwnd> <ms>; decoy <hwnd> <ms>; activated <ms>; minimized <ms>; escape <ms>;
// closed <ms>; exit <code>. <ms> is the time since the program started, in milliseconds.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include "platform/winhelper/Utf8.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring g_ini;
HANDLE g_record = INVALID_HANDLE_VALUE;
HWND g_main = nullptr;
HWND g_decoy = nullptr;
bool g_untilClosed = false;
DWORD g_started = 0;
std::wstring g_docs;

using winutf8::fromUtf8;
using winutf8::toUtf8;

std::wstring elapsed()
{
    return std::to_wstring(GetTickCount() - g_started);
}

// "docs:" stands for the documents folder; a relative path is made full, since the INI functions
// look for a bare file name in the Windows folder.
std::wstring filePath(const std::wstring &path)
{
    if (path.rfind(L"docs:", 0) == 0)
        return g_docs + L"\\" + path.substr(5);
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    return n > 0 && n < MAX_PATH * 4 ? std::wstring(full) : path;
}

void record(const std::vector<std::wstring> &parts)
{
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            line += '\t';
        line += toUtf8(parts[i]);
    }
    line += '\n';
    DWORD written = 0;
    WriteFile(g_record, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    FlushFileBuffers(g_record);
}

std::wstring iniText(const wchar_t *section, const wchar_t *key, const wchar_t *def = L"")
{
    wchar_t buf[4096] = {};
    GetPrivateProfileStringW(section, key, def, buf, 4096, g_ini.c_str());
    return buf;
}

int iniInt(const wchar_t *key, int def)
{
    return static_cast<int>(GetPrivateProfileIntW(L"run", key, def, g_ini.c_str()));
}

std::vector<std::wstring> splitBar(const std::wstring &text)
{
    std::vector<std::wstring> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find(L'|', start);
        out.push_back(text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos)
            return out;
        start = bar + 1;
    }
}

// Numbered entries of a section, from 1 to the first missing one.
std::vector<std::vector<std::wstring>> entries(const wchar_t *section)
{
    std::vector<std::vector<std::wstring>> out;
    for (int n = 1;; ++n) {
        const std::wstring value = iniText(section, std::to_wstring(n).c_str(), L"\x01");
        if (value == L"\x01")
            return out;
        out.push_back(splitBar(value));
    }
}

void editInis()
{
    for (const auto &e : entries(L"ini")) {
        if (e.size() != 4)
            continue;
        const std::wstring file = filePath(e[0]);
        wchar_t buf[4096] = {};
        GetPrivateProfileStringW(e[1].c_str(), e[2].c_str(), L"(none)", buf, 4096, file.c_str());
        const bool ok = WritePrivateProfileStringW(e[1].c_str(), e[2].c_str(), e[3].c_str(), file.c_str());
        record({L"ini", e[0], e[1], e[2], buf, ok ? L"1" : L"0"});
    }
}

std::wstring firstLine(const std::wstring &path)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return L"(none)";
    std::string bytes(65536, '\0');
    DWORD read = 0;
    ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(f);
    bytes.resize(read);
    const size_t end = bytes.find_first_of("\r\n");
    if (end != std::string::npos)
        bytes.resize(end);
    return fromUtf8(bytes);
}

void editFiles()
{
    for (const auto &e : entries(L"file")) {
        if (e.size() != 2)
            continue;
        const std::wstring file = filePath(e[0]);
        const std::wstring before = firstLine(file);
        HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        bool ok = f != INVALID_HANDLE_VALUE;
        if (ok) {
            const std::string text = toUtf8(e[1]) + "\r\n";
            DWORD written = 0;
            ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
            CloseHandle(f);
        }
        record({L"file", e[0], before, ok ? L"1" : L"0"});
    }
}

void editRegistry()
{
    for (const auto &e : entries(L"reg")) {
        if (e.size() != 3)
            continue;
        HKEY root = HKEY_CURRENT_USER;
        std::wstring path = e[0];
        const std::wstring hklm = L"HKEY_LOCAL_MACHINE\\";
        const std::wstring hkcu = L"HKEY_CURRENT_USER\\";
        if (path.rfind(hklm, 0) == 0) {
            root = HKEY_LOCAL_MACHINE;
            path = path.substr(hklm.size());
        } else if (path.rfind(hkcu, 0) == 0) {
            path = path.substr(hkcu.size());
        }
        std::wstring before = L"(none)";
        HKEY key = nullptr;
        bool ok = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                  == ERROR_SUCCESS;
        if (ok) {
            wchar_t buf[4096] = {};
            DWORD size = sizeof buf - sizeof(wchar_t);
            DWORD type = 0;
            if (RegQueryValueExW(key, e[1].c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buf), &size)
                    == ERROR_SUCCESS
                && type == REG_SZ)
                before = buf;
            ok = RegSetValueExW(key, e[1].c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(e[2].c_str()),
                                static_cast<DWORD>((e[2].size() + 1) * sizeof(wchar_t)))
                 == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        record({L"reg", e[0], e[1], before, ok ? L"1" : L"0"});
    }
}

void checkFiles()
{
    for (const auto &e : entries(L"exists")) {
        const DWORD attributes = GetFileAttributesW(filePath(e[0]).c_str());
        record({L"exists", e[0], attributes == INVALID_FILE_ATTRIBUTES ? L"0" : L"1"});
    }
}

// The bytes of a base64 text; stops at the first character outside the alphabet.
std::string fromBase64(const std::string &text)
{
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            break;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// A GUID in memory order (as FCEUX keeps it) as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
std::wstring guidText(const unsigned char *b)
{
    wchar_t text[40];
    swprintf(text, 40, L"%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2], b[1],
             b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// FCEUX's pad block: 4 pads x 10 buttons x an 84-byte record whose slot 0 GUID is at byte 20.
void readFceuxPads()
{
    for (const auto &e : entries(L"fceux")) {
        if (e.empty())
            continue;
        std::string block;
        HANDLE f = CreateFileW(filePath(e[0]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            std::string bytes(1 << 20, '\0');
            DWORD read = 0;
            ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
            CloseHandle(f);
            bytes.resize(read);
            const std::string key = "GamePadConfig base64:";
            for (size_t at = 0; at < bytes.size();) {
                size_t end = bytes.find('\n', at);
                if (end == std::string::npos)
                    end = bytes.size();
                if (bytes.compare(at, key.size(), key) == 0)
                    block = fromBase64(bytes.substr(at + key.size(), end - at - key.size()));
                at = end + 1;
            }
        }
        for (int pad = 0; pad < 4; ++pad) {
            std::wstring guid = L"(none)";
            if (block.size() >= 3360) {
                const auto *first = reinterpret_cast<const unsigned char *>(block.data()) + pad * 10 * 84 + 20;
                guid = guidText(first);
                for (int button = 1; button < 10; ++button)
                    if (block.compare(static_cast<size_t>((pad * 10 + button) * 84 + 20), 16,
                                      reinterpret_cast<const char *>(first), 16) != 0)
                        guid = L"mixed";
            }
            record({L"fceux", e[0], std::to_wstring(pad), guid});
        }
    }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (hwnd == g_main) {
        if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE)
            record({L"activated", elapsed()});
        if (msg == WM_SIZE && wp == SIZE_MINIMIZED)
            record({L"minimized", elapsed()});
        if (msg == WM_DESTROY) {
            record({L"closed", elapsed()});
            if (g_untilClosed)
                PostQuitMessage(0);
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
        record({L"escape", elapsed()});
        DestroyWindow(hwnd);
        return TRUE;
    }
    if (msg == WM_DESTROY && hwnd == g_main) {
        record({L"closed", elapsed()});
        if (g_untilClosed)
            PostQuitMessage(0);
    }
    return FALSE;
}

// A dialog template in memory: no controls, the title given, the system font.
HWND createDialog(const std::wstring &title)
{
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto *dlg = reinterpret_cast<DLGTEMPLATE *>(t.data());
    dlg->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;
    dlg->cx = 200;
    dlg->cy = 80;
    t.push_back(0); // no menu
    t.push_back(0); // standard dialog class
    for (wchar_t c : title)
        t.push_back(static_cast<WORD>(c));
    t.push_back(0);
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE *>(t.data()),
                                      nullptr, dialogProc, 0);
}

HWND createWindow(const std::wstring &cls, const std::wstring &title, int x)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls.c_str();
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, x, 40, 320, 200, nullptr,
                                nullptr, wc.hInstance, nullptr);
    if (hwnd) {
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
    }
    return hwnd;
}

std::wstring handleText(HWND hwnd)
{
    wchar_t buf[32];
    swprintf(buf, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return buf;
}

std::wstring modulePath()
{
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return path;
}

std::wstring folderOf(const std::wstring &path)
{
    const size_t sep = path.find_last_of(L"\\/");
    return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    g_started = GetTickCount();
    const std::wstring exe = modulePath();
    std::vector<std::wstring> args;
    int argc = 0;
    if (LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        LocalFree(argv);
    }
    g_ini = folderOf(exe) + L"\\" + (args.size() > 1 && args[0] == L"--script" ? args[1] : L"fake.ini");
    std::wstring recordPath = iniText(L"run", L"record");
    if (recordPath.empty())
        recordPath = folderOf(exe) + L"\\record.txt";
    g_record = CreateFileW(recordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, 0, nullptr);

    record({L"start"});
    record({L"cmdline", GetCommandLineW()});
    for (const std::wstring &arg : args)
        record({L"arg", arg});
    wchar_t cwd[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    record({L"cwd", cwd});
    wchar_t docs[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, docs))) {
        g_docs = docs;
        record({L"docs", docs});
    }

    checkFiles();
    readFceuxPads();
    editInis();
    editFiles();
    editRegistry();

    const int code = iniInt(L"code", 0);
    const int sleepMs = iniInt(L"sleep", 0);
    const std::wstring kind = iniText(L"run", L"window");
    std::wstring title = iniText(L"run", L"window_title");
    if (title == L"@exe")
        title = exe;
    g_untilClosed = iniText(L"run", L"until") == L"closed";

    // The decoy exists before the window, so the window is never found without the decoy in
    // front of it a moment later.
    const bool decoy = iniInt(L"decoy", 0) == 1 && !kind.empty();
    if (decoy)
        g_decoy = createWindow(L"FakeDecoy", L"decoy", 400);
    if (kind == L"window")
        g_main = createWindow(iniText(L"run", L"window_class", L"FakeEmulator"), title, 40);
    else if (kind == L"dialog")
        g_main = createDialog(title);
    if (decoy)
        SetForegroundWindow(g_decoy);
    if (g_main)
        record({L"window", handleText(g_main), elapsed()});
    if (g_main && decoy)
        record({L"decoy", handleText(g_decoy), elapsed()});

    if (g_main) {
        if (sleepMs > 0)
            SetTimer(nullptr, 0, static_cast<UINT>(sleepMs), nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && msg.hwnd == nullptr)
                break;
            if (kind == L"dialog" && IsWindow(g_main) && IsDialogMessageW(g_main, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    } else if (sleepMs > 0) {
        Sleep(static_cast<DWORD>(sleepMs));
    }

    record({L"exit", std::to_wstring(code)});
    CloseHandle(g_record);
    return code;
}
