#pragma once
// Loading shared libraries at run time (our counterpart of LoadLibraryW / GetProcAddress /
// FreeLibrary) and where the 7-Zip library is found.
// Paths are UTF-8.
// Thread affinity: any thread.
#include <string>

namespace platform {

// The 7-Zip library: "7z.so" in the working folder when a file is there, else Debian's copy
// (/usr/lib/p7zip/7z.so, p7zip-full). The archive code and the start-up check both ask here.
std::string sevenZipLibraryPath();

// Loads a library privately: its symbols stay out of the global namespace and, outside the
// sanitizer builds, it binds its own exports (GetLastError, SysAllocString, ...) first.
// Null on failure, with errno set to the reason (ENOENT when the file is missing, ELIBBAD
// when it is no loadable library) and the loader's text in *error when asked.
void *loadLibrary(const std::string &path, std::string *error = nullptr);
// Null when the library does not export the name; errno is then ENOENT.
void *librarySymbol(void *library, const char *name);
void freeLibrary(void *library);

} // namespace platform
