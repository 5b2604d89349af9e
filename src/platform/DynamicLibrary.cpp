/*
 * Loads shared libraries with dlopen and looks up their exports, and picks which 7-Zip library
 * file to use. loadLibrary checks that the file exists before calling dlopen, so a missing file
 * can be told apart from one that will not load. librarySymbol and freeLibrary work on the handle
 * it returns.
 */
#include "platform/DynamicLibrary.h"

#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char *kSystemSevenZip = "/usr/lib/p7zip/7z.so";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes refuse RTLD_DEEPBIND; we define none of the library's names, so it
// still binds its own.
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL;
#else
// RTLD_LOCAL keeps the library's symbols out of later lookups, and RTLD_DEEPBIND makes it resolve
// its own names before the program's.
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

} // namespace

std::string sevenZipLibraryPath()
{
    // The 4096-byte buffer is cut back at the first NUL; when getcwd fails, the system copy is
    // returned.
    std::string cwd(4096, '\0');
    if (getcwd(cwd.data(), cwd.size())) {
        cwd.resize(cwd.find('\0'));
        const std::string local = cwd + "/7z.so";
        struct stat st{};
        if (stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return local;
    }
    return kSystemSevenZip;
}

void *loadLibrary(const std::string &file, std::string *error)
{
    struct stat st{};
    if (stat(file.c_str(), &st) != 0) {
        // errno is saved because building the message may change it.
        const int reason = errno;
        if (error)
            *error = file + ": cannot be found";
        errno = reason;
        return nullptr;
    }
    void *library = dlopen(file.c_str(), kLoadFlags);
    if (!library) {
        const char *text = dlerror();
        if (error)
            *error = text ? text : "";
        errno = ELIBBAD;
    }
    return library;
}

void *librarySymbol(void *library, const char *name)
{
    // Clears any earlier loader error text before the lookup.
    dlerror();
    void *symbol = dlsym(library, name);
    if (!symbol)
        errno = ENOENT;
    return symbol;
}

void freeLibrary(void *library)
{
    if (library)
        dlclose(library);
}

} // namespace platform
