// A module installer for the tests: run silently, it registers an uninstall entry under
// HKEY_LOCAL_MACHINE as real installers do (in the view of its own bitness), so the program's
// detection finds the module afterwards. It also leaves a note of its command line and working
// folder in "installer-ran.txt" in that folder.
//   fake_installer /S /name=<display name> [/exit=<code>]
// Without /S it does nothing and ends with 2; without /name it ends with 3.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t **argv)
{
    bool silent = false;
    std::wstring name;
    int exitCode = 0;
    for (int i = 1; i < argc; ++i) {
        if (!wcscmp(argv[i], L"/S"))
            silent = true;
        else if (!wcsncmp(argv[i], L"/name=", 6))
            name = argv[i] + 6;
        else if (!wcsncmp(argv[i], L"/exit=", 6))
            exitCode = _wtoi(argv[i] + 6);
    }
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    if (FILE *note = _wfopen(L"installer-ran.txt", L"w, ccs=UTF-8")) {
        fwprintf(note, L"%ls\n%ls\n", GetCommandLineW(), folder);
        fclose(note);
    }
    if (!silent)
        return 2;
    if (name.empty())
        return 3;
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return 4;
    const auto bytes = static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t));
    const LONG rc = RegSetValueExW(handle, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE *>(name.c_str()), bytes);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS ? exitCode : 5;
}
