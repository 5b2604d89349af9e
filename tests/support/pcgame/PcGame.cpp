// A small PC game for the launch tests: a Windows program started under Wine through the PC
// path. Like many PC games it runs only once at a time (a named mutex); it plays for a while and
// ends. It writes what happened into "plays.txt" beside its executable, one
// "what<TAB>detail..." line (UTF-8) per event:
//   start <process id> <current folder>   it runs
//   busy <process id>                     another copy was still running: it ends with code 2
//   end <process id>                      it has played and ends with code 0
// It plays for the milliseconds given as its first argument, 1000 without one (the launcher
// gives a PC game none).
#include <windows.h>

#include <shellapi.h>

#include "platform/winhelper/Utf8.h"

#include <string>

namespace {

std::wstring folderOf(const std::wstring &path)
{
    const size_t sep = path.find_last_of(L"\\/");
    return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
}

void record(const std::wstring &log, const std::wstring &line)
{
    HANDLE f = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    const std::string text = winutf8::toUtf8(line) + "\n";
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    wchar_t exe[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
    const std::wstring log = folderOf(exe) + L"\\plays.txt";
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());

    HANDLE once = CreateMutexW(nullptr, TRUE, L"TenrikTestPcGame");
    if (!once || GetLastError() == ERROR_ALREADY_EXISTS) {
        record(log, L"busy\t" + pid);
        return 2;
    }
    wchar_t cwd[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, cwd);
    record(log, L"start\t" + pid + L"\t" + cwd);

    DWORD playMs = 1000;
    int argc = 0;
    if (LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        if (argc > 1)
            playMs = static_cast<DWORD>(_wtoi(argv[1]));
        LocalFree(argv);
    }
    Sleep(playMs);
    record(log, L"end\t" + pid);
    ReleaseMutex(once);
    CloseHandle(once);
    return 0;
}
