#pragma once
// The program's settings: one plain record of the user's choices, backed by the INI file
// "tenrik.cfg" (sections "Set" and "User") and reached through Config::instance(). A new file is
// UTF-8 with a BOM; one in the code page stays so until a value needs another character.
// Thread affinity: fields are changed in place on the GUI thread and read there directly; pool
// threads read the few fields they need (download folder, language, user id, control mode, the
// device information of the previous start) through snapshot(), and those fields are written
// through their setters (or load), under the same lock. Ticket has a lock of its own. save runs
// on the GUI thread (a pool thread hands its change there, Handler::runInMain); write may run on
// any thread (writes are serialised, each one replaces the file atomically).
#include <QStringList>

class QObject;

#include <cstdint>
#include <mutex>
#include <string>

// The input mode chosen in the settings; AUTO is resolved by Config::getControlMode.
enum class ControlMode : int32_t
{
    AUTO = 0,
    GAMEPAD = 1,
    KEYBOARD = 2,
};

// "AUTO", "GAMEPAD", "KEYBOARD" for 0, 1, 2; "" for any other value.
const char *controlModeName(int32_t mode);

class Config
{
public:
    static const std::wstring SET_SECTION;  // "Set"
    static const std::wstring USER_SECTION; // "User"

    // Every field at its zero value (Theme 1), the file path from TkUtil::configPath, then load.
    Config();

    // Reads the file into the fields, with the defaults and corrections of a missing or bad key.
    // Sets filePath from TkUtil::configPath first.
    void load();

    // Writes every key of this object to filePath in one atomic replacement of the file.
    // False (and the file unchanged) when the file cannot be written; the failure is logged.
    bool write() const;

    // The process-wide settings. initPathAndLog installs the one the program uses; before
    // that, the first call creates one from TkUtil::configPath. Never destroyed before exit.
    static Config &instance();
    // Installs the process-wide settings (the caller keeps ownership and keeps it alive);
    // nullptr goes back to the lazily created one. For start-up and tests.
    static void setInstance(Config *config);

    // Whose change a save holds. The player is told when a choice of theirs cannot be kept;
    // what the program records for itself is only logged.
    enum class Change
    {
        PlayerChoice,
        ProgramRecord,
    };

    // Writes every key of the process-wide settings; false when the file was not written (the
    // failure is logged). The first failed save of a player's choice in the session is also
    // reported as an error naming the file, over context when given (see Reporter); later
    // failures are only logged. GUI thread.
    static bool save(Change change, QObject *context = nullptr);

    // ControlMode when it is not 0; else GAMEPAD (1) when a pad answers at user index 0 to 3,
    // else KEYBOARD (2). Any thread (reads the snapshot).
    static int32_t getControlMode();

    std::wstring RomPath;
    int32_t ControlMode = 0;
    bool LeftNavFolded = false;
    bool CheckUpdate = false;
    bool ShowKeyMapTips = false;
    bool Startup = false;
    bool IsTray = false;
    bool NoTipModuleDownloadOfPc = false;
    bool Maximized = false;
    std::wstring Uid;
    std::wstring Ticket;
    int32_t W = 0;
    int32_t H = 0;
    int32_t FirstRun = 0;
    std::wstring SkipVersion;
    int32_t LeftNavIndex = 0;
    int32_t Lang = 0;
    int32_t NextLang = 0;
    std::wstring LastInteriorVersion;
    QStringList SearchHistories;
    int32_t Theme = 1;
    std::wstring LastDeviceId;

    // The file this object reads and writes.
    std::wstring filePath;

    // Guards Ticket, which request threads clear on a rejected ticket while the GUI thread may
    // be saving; the web client takes it around every read and write of the ticket.
    static std::mutex &ticketMutex();

    // The settings pool threads read, copied together under the settings' lock. Any thread.
    struct Snapshot
    {
        std::wstring RomPath;
        int32_t Lang = 0;
        std::wstring Uid;
        int32_t ControlMode = 0;
        std::wstring LastDeviceId;
    };
    static Snapshot snapshot();
    // Writes of the snapshot's fields of the process-wide settings, under the same lock. GUI
    // thread (setUid also from the start-up task, which registers the guest account).
    static void setRomPath(std::wstring path);
    static void setLang(int32_t lang);
    static void setUid(std::wstring uid);
    static void setControlMode(int32_t mode);
    static void setLastDeviceId(std::wstring id);

    // The default download folder: ~/Games.
    static std::wstring defaultRomPath();

private:
    static std::mutex &sharedMutex();
    // True the first time only: whether this failure is the one the player is told of.
    bool firstFailureToTell();

    // Whether a failed save was told to the player; under the settings' lock.
    bool m_saveFailureTold = false;
};
