#include "app/Config.h"

#include "app/Reporter.h"
#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "platform/PrivateProfile.h"
#include "platform/XInput.h"

#include <QCoreApplication>
#include <QDir>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

const std::wstring Config::SET_SECTION = L"Set";
const std::wstring Config::USER_SECTION = L"User";

namespace {

constexpr int MAX_SEARCH_HISTORIES = 5;

std::atomic<Config *> g_installed{nullptr};

// At most 259 characters come back (the private-profile buffer of 260).
std::wstring readString(const std::wstring &section, const wchar_t *key, const std::wstring &def,
                        const std::wstring &file)
{
    return FileUtil::readIniString(section, key, def, file);
}

// The whole value, however long: the search history holds several keywords in one value, and a
// cut would lose every entry after a long one. Bounded, as the file may have been edited.
std::wstring readWholeString(const std::wstring &section, const wchar_t *key, const std::wstring &file)
{
    constexpr uint32_t kLongest = 1u << 20;
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        const auto size = static_cast<uint32_t>(buffer.size());
        const uint32_t length = GetPrivateProfileStringW(section.c_str(), key, L"", buffer.data(), size, file.c_str());
        if (length + 1 < size || size >= kLongest)
            return std::wstring(buffer.data(), length);
        buffer.resize(std::size_t{size} * 4);
    }
}

// A key of "Set" as a decimal integer; the default when it is missing, empty or not a number.
int32_t readInt(const wchar_t *key, int32_t def, const std::wstring &file)
{
    return FileUtil::readIniInt(key, def, file);
}

bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f';
}

// The text as it goes into the file. A line break would start a new line of the file (a search
// entry could add keys to it), so CR, LF and NUL become blanks. A value that reading would trim
// or unquote is wrapped in one pair of quotes, which reading removes again.
std::wstring fileValue(std::wstring text, const wchar_t *key)
{
    bool replaced = false;
    for (wchar_t &c : text) {
        if (c == L'\r' || c == L'\n' || c == L'\0') {
            c = L' ';
            replaced = true;
        }
    }
    if (replaced)
        SPDLOG_WARN("config value with a line break stored with blanks. key: {}",
                    StrUtil::wideToUtf8(key));
    const bool trimmed = !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
    const bool quoted = text.size() >= 2 && (text.front() == L'"' || text.front() == L'\'') &&
                        text.back() == text.front();
    if (trimmed || quoted)
        return L"\"" + text + L"\"";
    return text;
}

} // namespace

const char *controlModeName(int32_t mode)
{
    static const char *const names[] = {"AUTO", "GAMEPAD", "KEYBOARD"};
    return mode >= 0 && mode <= 2 ? names[mode] : "";
}

Config::Config()
    : filePath(TkUtil::configPath)
{
    load();
}

std::wstring Config::defaultRomPath()
{
    return QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Games")).toStdWString();
}

void Config::load()
{
    filePath = TkUtil::configPath;
    const std::wstring &file = filePath;

    std::wstring romPath = readString(SET_SECTION, L"RomPath", defaultRomPath(), file);
    int32_t controlMode = readInt(L"ControlMode", 0, file);
    // A negative mode is as unusable as one above KEYBOARD: both fall back to AUTO.
    if (controlMode > 2 || controlMode < 0)
        controlMode = 0;
    CheckUpdate = readInt(L"CheckUpdate", 1, file) != 0;
    ShowKeyMapTips = readInt(L"ShowKeyMapTips", 1, file) != 0;
    Startup = readInt(L"Startup", 0, file) != 0;
    IsTray = readInt(L"IsTray", 0, file) != 0;
    NoTipModuleDownloadOfPc = readInt(L"NoTipModuleDownloadOfPc", 0, file) != 0;
    LeftNavFolded = readInt(L"LeftNavFolded", 0, file) != 0;
    Maximized = readInt(L"Maximized", 0, file) != 0;
    W = readInt(L"W", 1440, file);
    H = readInt(L"H", 900, file);
    FirstRun = readInt(L"FirstRun", 1, file);
    SkipVersion = readString(SET_SECTION, L"SkipVersion", L"", file);
    LeftNavIndex = readInt(L"LeftNavIndex", 0, file);
    const int32_t lang = readInt(L"Lang", 0, file);
    NextLang = readInt(L"NextLang", lang, file);

    const QString histories = QString::fromStdWString(readWholeString(SET_SECTION, L"SearchHistories", file));
    SearchHistories = histories.split(QLatin1Char('|'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    SearchHistories.removeAll(QString());
    if (SearchHistories.size() > MAX_SEARCH_HISTORIES)
        SearchHistories = SearchHistories.mid(0, MAX_SEARCH_HISTORIES);

    LastInteriorVersion = readString(SET_SECTION, L"LastInteriorVersion", L"", file);
    Theme = readInt(L"Theme", 1, file);
    std::wstring lastDeviceId = readString(SET_SECTION, L"LastDeviceId", L"", file);
    std::wstring uid = readString(USER_SECTION, L"Uid", L"", file);
    std::wstring ticket = readString(USER_SECTION, L"Ticket", L"", file);
    {
        std::lock_guard lock(sharedMutex());
        RomPath = std::move(romPath);
        Lang = lang;
        Uid = std::move(uid);
        ControlMode = controlMode;
        LastDeviceId = std::move(lastDeviceId);
    }
    {
        std::lock_guard lock(ticketMutex());
        Ticket = std::move(ticket);
    }

    if (W <= 200)
        W = 1440;
    if (H <= 100)
        H = 900;
}

bool Config::write() const
{
    // One save at a time, so two threads saving never mix their values in the file.
    static std::mutex saveMutex;
    std::lock_guard lock(saveMutex);

    std::vector<platform::ProfileEdit> edits;
    auto text = [&](const std::wstring &section, const wchar_t *key, const std::wstring &value) {
        edits.push_back({section, std::wstring(key), fileValue(value, key)});
    };
    auto number = [&](const wchar_t *key, int32_t value) {
        edits.push_back({SET_SECTION, std::wstring(key), std::to_wstring(value)});
    };
    Snapshot shared;
    {
        std::lock_guard sharedLock(sharedMutex());
        shared = {RomPath, Lang, Uid, ControlMode, LastDeviceId};
    }
    text(SET_SECTION, L"RomPath", shared.RomPath);
    number(L"ControlMode", shared.ControlMode);
    number(L"CheckUpdate", CheckUpdate);
    number(L"ShowKeyMapTips", ShowKeyMapTips);
    number(L"Startup", Startup);
    number(L"IsTray", IsTray);
    number(L"NoTipModuleDownloadOfPc", NoTipModuleDownloadOfPc);
    number(L"LeftNavFolded", LeftNavFolded);
    number(L"Maximized", Maximized);
    number(L"W", W);
    number(L"H", H);
    number(L"FirstRun", FirstRun);
    text(SET_SECTION, L"SkipVersion", SkipVersion);
    number(L"LeftNavIndex", LeftNavIndex);
    number(L"Lang", shared.Lang);
    number(L"NextLang", NextLang);
    // The entries are joined with "|", as earlier versions read them: one holding "|" would come
    // back as two, so it stays out of the file.
    QStringList histories;
    for (const QString &entry : SearchHistories) {
        if (entry.contains(QLatin1Char('|')))
            SPDLOG_WARN("search history entry with '|' not stored");
        else
            histories << entry;
    }
    text(SET_SECTION, L"SearchHistories", histories.join(QLatin1Char('|')).toStdWString());
    text(SET_SECTION, L"LastInteriorVersion", LastInteriorVersion);
    number(L"Theme", Theme);
    text(SET_SECTION, L"LastDeviceId", shared.LastDeviceId);
    text(USER_SECTION, L"Uid", shared.Uid);
    std::wstring ticket;
    {
        std::lock_guard ticketLock(ticketMutex());
        ticket = Ticket;
    }
    text(USER_SECTION, L"Ticket", ticket);

    // Our own file keeps every character (a download folder under a home named "spil-ø"):
    // in Unicode when the code page cannot carry a value.
    if (platform::writePrivateProfileStrings(filePath.c_str(), edits, platform::ProfileText::Unicode))
        return true;
    const int err = errno;
    SPDLOG_ERROR("config save fail. path: {}, error: {}", StrUtil::wideToUtf8(filePath),
                 std::strerror(err));
    return false;
}

std::mutex &Config::sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

Config::Snapshot Config::snapshot()
{
    const Config &config = instance();
    std::lock_guard lock(sharedMutex());
    return {config.RomPath, config.Lang, config.Uid, config.ControlMode, config.LastDeviceId};
}

void Config::setRomPath(std::wstring path)
{
    TK_ASSERT_GUI_THREAD();
    Config &config = instance();
    std::lock_guard lock(sharedMutex());
    config.RomPath = std::move(path);
}

void Config::setControlMode(int32_t mode)
{
    TK_ASSERT_GUI_THREAD();
    Config &config = instance();
    std::lock_guard lock(sharedMutex());
    config.ControlMode = mode;
}

void Config::setLang(int32_t lang)
{
    TK_ASSERT_GUI_THREAD();
    Config &config = instance();
    std::lock_guard lock(sharedMutex());
    config.Lang = lang;
}

void Config::setLastDeviceId(std::wstring id)
{
    TK_ASSERT_GUI_THREAD();
    Config &config = instance();
    std::lock_guard lock(sharedMutex());
    config.LastDeviceId = std::move(id);
}

void Config::setUid(std::wstring uid)
{
    Config &config = instance();
    std::lock_guard lock(sharedMutex());
    config.Uid = std::move(uid);
}

std::mutex &Config::ticketMutex()
{
    static std::mutex mutex;
    return mutex;
}

Config &Config::instance()
{
    if (Config *installed = g_installed.load())
        return *installed;
    static Config *const fallback = new Config(); // never destroyed, like the installed one
    return *fallback;
}

void Config::setInstance(Config *config)
{
    g_installed.store(config);
}

bool Config::save(Change change, QObject *context)
{
    TK_ASSERT_GUI_THREAD();
    Config &config = instance();
    if (config.write())
        return true;
    // Once is enough: the choices of the session stay in effect until the program ends, and
    // a toast at every click would only repeat it.
    if (change == Change::PlayerChoice && config.firstFailureToTell()) {
        Reporter::error(QCoreApplication::translate("Config", "设置无法保存，重启后本次的更改可能丢失：%1")
                            .arg(QString::fromStdWString(config.filePath)),
                        context);
    }
    return false;
}

bool Config::firstFailureToTell()
{
    std::lock_guard lock(sharedMutex());
    return !std::exchange(m_saveFailureTold, true);
}

int32_t Config::getControlMode()
{
    // A launch asks on its pool thread.
    const int32_t mode = snapshot().ControlMode;
    if (mode != 0)
        return mode;
    for (uint32_t index = 0; index < 4; ++index) {
        XINPUT_STATE state{};
        if (XInputGetState(index, &state) == XINPUT_SUCCESS)
            return static_cast<int32_t>(::ControlMode::GAMEPAD);
    }
    return static_cast<int32_t>(::ControlMode::KEYBOARD);
}
