#pragma once
// The process environment: folders and file paths, the program's thread pool, the start-up of
// paths and log, the local-import folders and small text forms used by the screens. Path values
// are set once at start-up (tests may set them directly) and read from any thread afterwards;
// initPathAndLog runs on the GUI thread.
// TkUtil is a namespace so that each layer declares its own part next to its own code: the
// widget part (theme, translations, start-up check, picture cropping, image cache) is in
// ui/base/TkUtilGui.h, the environment's start and shutdown in shell/TkUtilEnv.h and the
// automatic reports in shell/TkUtilUpload.h.
#include <cstdint>
#include <string>

class QThreadPool;

namespace TkUtil {

inline constexpr const char *VERSION = "1.0.6";
// Seven hexadecimal characters of the source revision, fixed by the build.
std::string buildId();
// "YYYY-MM-DD hh:mm:ss" of the build.
std::string buildTime();

// The application folder and the files and folders in it; empty until initPathAndLog.
extern std::wstring appDir;
extern std::wstring tmpDir;
extern std::wstring cacheDir;
extern std::wstring configPath;
extern std::wstring dumpPath;

// The program's own pool: every background job runs on it. Created on first use with at
// least four threads, never deleted.
QThreadPool *threadPool();

// Folders, the settings object, the log and the Qt message handler.
void initPathAndLog();

// The local-import folders of every platform in the download folder of the settings, or in
// `romPath`; false at the first folder that cannot be created. Any thread.
bool createLocalGameDirs();
bool createLocalGameDirs(const std::wstring &romPath);

// A copy of the file's last 256 KiB (the whole file when shorter) in tmpDir under the same
// name; empty when the file cannot be read or the copy cannot be written. The log tail of the
// automatic reports and of the feedback. Any thread.
std::wstring cropFile(const std::wstring &path);

// How a version offered by the update service stands against another: three decimal pieces
// separated by "." compared by value, major first ("1.0.06" equals "1.0.6"); a piece that is
// empty or not all digits counts as 0, and pieces of any length compare without overflow.
// BadRemote / BadLocal: that text does not have exactly three pieces. Any thread.
enum class VersionOrder
{
    Older,
    Same,
    Newer,
    BadRemote,
    BadLocal,
};
VersionOrder compareVersion(const std::string &remote, const std::string &local = VERSION);

// "%.2f %s" of the count in B, KB, ... YB. Any thread.
std::string formatSize(uint64_t bytes);
// "hh:mm:ss" of end - start seconds, hours not limited to two digits. Any thread.
std::string formatDuration(uint64_t start, uint64_t end);

} // namespace TkUtil
