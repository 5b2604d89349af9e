#pragma once
// Emulator packages on disk and in the library: the folder names of the platforms, the install
// folder of a package, and the refresh of the library's emulator rows from the service's list.
// Static members only, callable from any thread; the refresh writes its rows on the GUI thread.
#include <memory>
#include <string>

class EmulatorUtil
{
public:
    EmulatorUtil() = delete;

    // The folder name of a platform code; 0 is the translated "all platforms" text, taken in the
    // language active at the first call. A code outside the table raises std::out_of_range.
    // Any thread.
    static std::wstring getTypeName(int type);
    // "<appDir>/Emulator/<platform folder>/<package name>"; the name is UTF-8. Any thread.
    static std::wstring getEmulatorDir(int type, const std::string &name);
    // Fetches the service's emulator list and hands the row update to the GUI thread. 1 when the
    // update was handed over (on the GUI thread it has already run), otherwise the request's
    // result code with its text in msg; the library is then left as it was.
    static int updateEmulators(std::shared_ptr<std::string> msg);
};
