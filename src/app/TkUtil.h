#pragma once
// The process environment: folders and file paths, the program's thread pool, the start-up and
// shutdown steps that prepare and end it, the theme and translations, and small text forms used
// by the screens. Path values are set once at start-up (tests may set them directly) and read
// from any thread afterwards; the start-up functions run on the GUI thread.
// The headless functions live in TkUtil.cpp (tenrik_app); those that need widgets, the download
// queue or the library database in app/gui (tenrik_appgui).
#include <cstdint>
#include <string>

#include <functional>

class QPixmap;
class QSize;
class QThreadPool;
class QWidget;

namespace apifox {
struct UpdateInfo;
}

class TkUtil
{
public:
    TkUtil() = delete;

    static constexpr const char *VERSION = "1.0.6";
    // Seven hexadecimal characters of the source revision, fixed by the build.
    static std::string buildId();
    // "YYYY-MM-DD hh:mm:ss" of the build.
    static std::string buildTime();

    // The application folder and the files and folders in it; empty until initPathAndLog.
    static std::wstring appDir;
    static std::wstring tmpDir;
    static std::wstring cacheDir;
    static std::wstring configPath;
    static std::wstring dumpPath;

    // The program's own pool: every background job runs on it. Created on first use with at
    // least four threads, never deleted.
    static QThreadPool *threadPool();

    // Folders, the settings object, the log and the Qt message handler.
    static void initPathAndLog();
    // Scratch and cache folders, thread pools, the DownloadMgr and TkTasks singletons and the
    // system-information record in the log. Needs the settings, the log and a QGuiApplication.
    static void initEnv();
    // Stops the background loops, ends a game that still runs and waits for the pools.
    static void unInitEnv();
    // The image cache and its failure hook.
    static void initGlide();

    // The local-import folders of every platform in the download folder; false at the first
    // folder that cannot be created. Any thread.
    static bool createLocalGameDirs();

    // "%.2f %s" of the count in B, KB, ... YB. Any thread.
    static std::string formatSize(uint64_t bytes);
    // "hh:mm:ss" of end - start seconds, hours not limited to two digits. Any thread.
    static std::string formatDuration(uint64_t start, uint64_t end);

    // Registers the theme's resource file and applies its style sheet; false when the file
    // cannot be registered.
    static bool applyTheme();
    // Installs the translators of the language code (0: the system's language); true when the
    // main translation was loaded.
    static bool loadTranslator(int lang);
    // The 7-Zip library; shows an error box naming the missing file and answers false.
    static bool checkRequiredFiles();
    // The largest part of the picture with the target's aspect ratio, centred horizontally and
    // taken from the top.
    static QPixmap cropPixmap(const QSize &size, const QPixmap &pixmap);

    // How a version offered by the update service stands against another: three decimal pieces
    // separated by "." compared by value, major first ("1.0.06" equals "1.0.6"); a piece that
    // is empty or not all digits counts as 0, and pieces of any length compare without
    // overflow. BadRemote / BadLocal: that text does not have exactly three pieces. Any thread.
    enum class VersionOrder
    {
        Older,
        Same,
        Newer,
        BadRemote,
        BadLocal,
    };
    static VersionOrder compareVersion(const std::string &remote, const std::string &local = VERSION);

    // Asks the update service for the newest version (waiting without blocking the window) and
    // offers a newer one in the update dialog; an automatic check (manual false) passes over the
    // version in SkipVersion. Failures and "already the newest" are toasts over the parent.
    // True only when the update dialog was shown and accepted. GUI thread (app/gui).
    static bool needUpdate(bool manual, QWidget *parent);
    // Runs the update dialog modally for a reply and answers its result code; installed by the
    // program once the dialog exists. Without one a newer version is only logged.
    using UpdateDialogRunner = std::function<int(const apifox::UpdateInfo &, QWidget *)>;
    static void setUpdateDialogRunner(UpdateDialogRunner runner);

    // Automatic reports, made by the start-up task on its pool thread (app/gui/TkUtilUpload.cpp).
    // A copy of the file's last 256 KiB (the whole file when shorter) in tmpDir under the same
    // name; empty when the file cannot be read or the copy cannot be written. Any thread.
    static std::wstring cropFile(const std::wstring &path);
    // Zips the pending crash dump with a copy of the log, uploads it and posts a feedback entry
    // naming it; the dump is deleted only when both succeeded. Nothing without a dump.
    static void uploadCrashFile();
    // Records the device information in LastDeviceId; when it differs from the value recorded
    // at the previous start, uploads a copy of the log as a report, once.
    static void uploadLogIfDeviceIdAbnormal();
};
