/*
 * Tests Config: loading the INI settings file with defaults and corrections, and saving it back
 * without losing unknown lines. It also covers text encodings, concurrent and failing saves,
 * snapshots taken under a lock, and the gamepad probe behind the control mode. The fixture points
 * TkUtil::configPath at a file in a temporary folder and HOME at a folder inside it. Each Config
 * therefore reads and writes only that test's file and takes its default game folder from that
 * home. Helpers read the file back as raw bytes, so tests can check its exact layout and line
 * ends.
 */
#include <gtest/gtest.h>

#include "app/Config.h"
#include "app/Reporter.h"
#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "platform/XInput.h"
#include "support/LockedFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QObject>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;
namespace fs = std::filesystem;

namespace {

// Each test gets its own settings file and home folder; the process-wide values are restored.
class ConfigTest : public ::testing::Test
{
protected:
    // HOME is saved before it is overwritten; an unset HOME is remembered as nullopt so TearDown
    // unsets it instead of setting it to empty.
    void SetUp() override
    {
        m_oldPath = TkUtil::configPath;
        if (const char *home = std::getenv("HOME"))
            m_oldHome = home;
        ::setenv("HOME", m_dir.file("home").c_str(), 1);
        TkUtil::configPath = m_dir.wfile("tenrik.cfg");
    }
    // Clears every global a test may install (report sink, Config instance, XInput backend) so
    // none of them outlives the test's locals, then restores the path and HOME.
    void TearDown() override
    {
        Reporter::setSink({});
        Config::setInstance(nullptr);
        platform::setXInputBackend(nullptr);
        TkUtil::configPath = m_oldPath;
        if (m_oldHome)
            ::setenv("HOME", m_oldHome->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    std::string cfgFile() const { return m_dir.file("tenrik.cfg"); }
    void writeCfg(const std::string &text) { writeBytes(cfgFile(), text); }
    std::string cfgText() const { return readBytes(cfgFile()); }
    // Counts file lines that begin with prefix; rfind at position 0 is a starts-with test. Lines
    // keep any trailing "\r", so callers pass "W=1234\r" to match a whole CRLF line.
    size_t linesStartingWith(const std::string &prefix) const
    {
        std::istringstream in(cfgText());
        size_t count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    TempDir m_dir;

private:
    std::wstring m_oldPath;
    std::optional<std::string> m_oldHome;
};

class FakePads : public platform::XInputBackend
{
public:
    explicit FakePads(std::set<uint32_t> connected) : m_connected(std::move(connected)) {}
    uint32_t getState(uint32_t index, XINPUT_STATE *) override
    {
        ++asked;
        return m_connected.count(index) ? XINPUT_SUCCESS : XINPUT_NOT_CONNECTED;
    }
    uint32_t setState(uint32_t, XINPUT_VIBRATION *) override { return XINPUT_NOT_CONNECTED; }
    int asked = 0;

private:
    std::set<uint32_t> m_connected;
};

} // namespace

TEST_F(ConfigTest, NoFileGivesDefaultsAndTheFirstSaveWritesEveryKey)
{
    Config cfg;
    // The default game folder is Games under HOME, which SetUp points into the temporary folder.
    const std::string games = m_dir.file("home") + "/Games";
    EXPECT_EQ(cfg.RomPath, StrUtil::utf8ToWide(games));
    EXPECT_EQ(cfg.ControlMode, 0);
    EXPECT_TRUE(cfg.CheckUpdate);
    EXPECT_TRUE(cfg.ShowKeyMapTips);
    EXPECT_FALSE(cfg.Startup || cfg.IsTray || cfg.NoTipModuleDownloadOfPc || cfg.LeftNavFolded ||
                 cfg.Maximized);
    EXPECT_EQ(cfg.W, 1440);
    EXPECT_EQ(cfg.H, 900);
    EXPECT_EQ(cfg.FirstRun, 1);
    EXPECT_EQ(cfg.Lang, 0);
    EXPECT_EQ(cfg.NextLang, 0);
    EXPECT_EQ(cfg.Theme, 1);
    EXPECT_TRUE(cfg.SearchHistories.isEmpty());
    EXPECT_TRUE(cfg.Uid.empty() && cfg.Ticket.empty() && cfg.SkipVersion.empty());
    EXPECT_EQ(cfg.filePath, TkUtil::configPath);
    // Construction only reads; the file first appears when write is called.
    EXPECT_FALSE(fs::exists(cfgFile()));

    // Every key is written, empty values included, in a fixed order under [Set] and then [User],
    // with CRLF line ends.
    ASSERT_TRUE(cfg.write());
    // A new file is UTF-8 with a BOM, so any character of a value comes back.
    EXPECT_EQ(cfgText(), "\xEF\xBB\xBF[Set]\r\nRomPath=" + games +
                             "\r\nControlMode=0\r\nCheckUpdate=1\r\nShowKeyMapTips=1\r\nStartup=0\r\n"
                             "IsTray=0\r\nNoTipModuleDownloadOfPc=0\r\nLeftNavFolded=0\r\nMaximized=0\r\n"
                             "W=1440\r\nH=900\r\nFirstRun=1\r\nSkipVersion=\r\nLeftNavIndex=0\r\nLang=0\r\n"
                             "NextLang=0\r\nSearchHistories=\r\nLastInteriorVersion=\r\nTheme=1\r\n"
                             "LastDeviceId=\r\n[User]\r\nUid=\r\nTicket=\r\n");
}

TEST_F(ConfigTest, LoadCorrectsAndDefaultsBadValues)
{
    struct Case
    {
        std::string setLines;
        int32_t Config::*field;
        int32_t expected;
    };
    // Each case loads a one-key file and checks one field through a member pointer. W at or below
    // 200 and H at or below 100 fall back to 1440 and 900. Non-numeric or int32-overflowing text
    // falls back too, while a leading blank and trailing text are tolerated ("W= 1920px" gives
    // 1920). ControlMode outside 0 to 2 becomes 0. An empty Theme gives 1. NextLang follows Lang
    // unless NextLang is set itself.
    const std::vector<Case> cases = {
        {"W=150\n", &Config::W, 1440},
        {"W=200\n", &Config::W, 1440},
        {"W=201\n", &Config::W, 201},
        {"H=90\n", &Config::H, 900},
        {"H=100\n", &Config::H, 900},
        {"H=101\n", &Config::H, 101},
        {"W=abc\n", &Config::W, 1440},
        {"W= 1920px\n", &Config::W, 1920},
        {"W=99999999999\n", &Config::W, 1440},
        {"ControlMode=7\n", &Config::ControlMode, 0},
        {"ControlMode=-1\n", &Config::ControlMode, 0},
        {"ControlMode=2\n", &Config::ControlMode, 2},
        {"Theme=\n", &Config::Theme, 1},
        {"Theme=0\n", &Config::Theme, 0},
        {"FirstRun=3\n", &Config::FirstRun, 3},
        {"Lang=2\n", &Config::NextLang, 2},
        {"Lang=2\nNextLang=1\n", &Config::NextLang, 1},
        {"LeftNavIndex=-3\n", &Config::LeftNavIndex, -3},
    };
    for (const Case &c : cases) {
        writeCfg("[Set]\n" + c.setLines);
        Config cfg;
        EXPECT_EQ(cfg.*(c.field), c.expected) << c.setLines;
    }

    // Section and key names match without regard to case; a flag is true for a non-zero number
    // ("Startup=5") and false for text ("ISTRAY=x").
    writeCfg("[set]\ncheckupdate=0\nStartup=5\nISTRAY=x\n");
    Config flags;
    EXPECT_FALSE(flags.CheckUpdate);
    EXPECT_TRUE(flags.Startup);
    EXPECT_FALSE(flags.IsTray);
}

TEST_F(ConfigTest, LoadSplitsSearchHistoriesAndCutsLongStrings)
{
    const std::string longPath = "/" + std::string(300, 'p');
    // The empty entry between "||" is skipped and only the first five entries are kept; RomPath is
    // cut to 259 characters.
    writeCfg("[Set]\nSearchHistories=a||b|c|d|e|f\nRomPath=" + longPath + "\n[User]\nUid=7\n");
    Config cfg;
    EXPECT_EQ(cfg.SearchHistories, (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(cfg.RomPath, StrUtil::utf8ToWide(longPath.substr(0, 259)));
    EXPECT_EQ(cfg.Uid, L"7");
    ASSERT_TRUE(cfg.write());
    EXPECT_NE(cfgText().find("\nSearchHistories=a|b|c|d|e\n"), std::string::npos); // the file's LF kept
}

// Several keywords share one value: a long one among them must not cut the rest away, and an
// entry that would come back as two stays out of the file.
TEST_F(ConfigTest, EverySearchHistoryEntryComesBackWholeOrIsNotStored)
{
    // A 5001-character keyword with a non-ASCII first character shows that length alone does not
    // truncate the joined value.
    const QString longKeyword = QStringLiteral("长") + QString(5000, QLatin1Char('k'));
    Config cfg;
    // "a|b" contains the separator and would read back as two entries, so write leaves it out; the
    // other entries keep their order.
    cfg.SearchHistories = {QStringLiteral("mario"), longKeyword, QStringLiteral("a|b"), QStringLiteral("zelda")};
    ASSERT_TRUE(cfg.write());
    Config back;
    EXPECT_EQ(back.SearchHistories, (QStringList{QStringLiteral("mario"), longKeyword, QStringLiteral("zelda")}));
    // As earlier versions wrote and read it: joined with "|".
    EXPECT_NE(cfgText().find("\r\nSearchHistories=mario|" + longKeyword.toStdString() + "|zelda\r\n"),
              std::string::npos);
}

TEST_F(ConfigTest, SaveRoundTripsEveryFieldAndKeepsTheRestOfTheFile)
{
    // A hand-written comment, an unknown key and another section must all survive the save.
    writeCfg("; written by hand\r\n[Set]\r\nW=800\r\nOther=kept\r\n\r\n[Emu]\r\nx=1\r\n");
    Config cfg;
    // Every field is set to a non-default value, including non-ASCII text, quotes and edge blanks,
    // so each one is checked on reading back.
    cfg.RomPath = L"/home/玩家/My Games";
    cfg.ControlMode = 2;
    cfg.LeftNavFolded = true;
    cfg.CheckUpdate = false;
    cfg.ShowKeyMapTips = false;
    cfg.Startup = true;
    cfg.IsTray = true;
    cfg.NoTipModuleDownloadOfPc = true;
    cfg.Maximized = true;
    cfg.Uid = L"1001";
    cfg.Ticket = L"  a=b;c \"d\"  ";
    cfg.W = 1920;
    cfg.H = 1080;
    cfg.FirstRun = 3;
    cfg.SkipVersion = L"\"1.0.7\"";
    cfg.LeftNavIndex = 4;
    cfg.Lang = 2;
    cfg.NextLang = 1;
    cfg.LastInteriorVersion = L"a1b2c3d";
    cfg.SearchHistories = {QStringLiteral("魂斗罗"), QStringLiteral("super mario"), QStringLiteral("'x'")};
    cfg.Theme = 2;
    cfg.LastDeviceId = L"0f1e2d";
    ASSERT_TRUE(cfg.write());

    Config back;
    EXPECT_EQ(back.RomPath, cfg.RomPath);
    EXPECT_EQ(back.ControlMode, 2);
    EXPECT_TRUE(back.LeftNavFolded && back.Startup && back.IsTray && back.NoTipModuleDownloadOfPc &&
                back.Maximized);
    EXPECT_FALSE(back.CheckUpdate || back.ShowKeyMapTips);
    EXPECT_EQ(back.Uid, cfg.Uid);
    EXPECT_EQ(back.Ticket, cfg.Ticket);
    EXPECT_EQ(back.W, 1920);
    EXPECT_EQ(back.H, 1080);
    EXPECT_EQ(back.FirstRun, 3);
    EXPECT_EQ(back.SkipVersion, cfg.SkipVersion);
    EXPECT_EQ(back.LeftNavIndex, 4);
    EXPECT_EQ(back.Lang, 2);
    EXPECT_EQ(back.NextLang, 1);
    EXPECT_EQ(back.LastInteriorVersion, cfg.LastInteriorVersion);
    EXPECT_EQ(back.SearchHistories, cfg.SearchHistories);
    EXPECT_EQ(back.Theme, 2);
    EXPECT_EQ(back.LastDeviceId, cfg.LastDeviceId);

    const std::string text = cfgText();
    // W is rewritten in its original line, the unknown key stays, and keys not yet in the file
    // follow it in [Set]. [User] is appended after [Emu] because the file had none.
    EXPECT_EQ(text.rfind("; written by hand\r\n[Set]\r\nW=1920\r\nOther=kept\r\nRomPath=", 0), 0u);
    EXPECT_NE(text.find("\r\n\r\n[Emu]\r\nx=1\r\n[User]\r\n"), std::string::npos);
    // Only one W line remains: the existing key is replaced, not added a second time.
    EXPECT_EQ(linesStartingWith("W="), 1u);
}

// A home folder named with "ø" (no character of code page 936) and Chinese names: each value
// reads back as it was saved, whatever encoding the file had; a file in the code page is kept so
// while it can carry the values.
TEST_F(ConfigTest, EveryCharacterOfTheValuesComesBack)
{
    struct Case
    {
        const char *name;
        std::string before; // the file before the save; empty for none
        std::string home;   // the home folder's name, UTF-8
        std::wstring text;  // the user id and a search entry
        std::string start;  // what the file starts with afterwards
    };
    const std::string ansiFile = "; \xD6\xD0\xCE\xC4 \xFF\r\n[Set]\r\nW=800\r\n"; // "中文" in GBK, a stray byte
    const std::string oslash = "spil-\xC3\xB8";
    const std::string chinese = "\xE7\x8E\xA9\xE5\xAE\xB6"; // 玩家
    const std::wstring odd = L"\u00f8 \U0001F3AE";
    // A UTF-16 little-endian file beginning with its byte order mark, built with an explicit
    // length because it contains NUL bytes.
    const std::string utf16 = std::string("\xFF\xFE[\0S\0e\0t\0]\0\r\0\n\0", 16);
    // start is what the file must begin with after the save. A new file becomes UTF-8 with a BOM,
    // and so does a code-page file once a value does not fit that code page, with its existing
    // text converted. UTF-16 and UTF-8 files keep their encoding.
    const std::vector<Case> cases = {
        {"no file, home with o-slash", "", oslash, odd, "\xEF\xBB\xBF[Set]\r\n"},
        {"no file, Chinese", "", chinese, L"魂斗罗", "\xEF\xBB\xBF[Set]\r\n"},
        // Kept in the code page while it carries every value; rewritten in UTF-8 once it cannot.
        {"code page file, Chinese", ansiFile, chinese, L"魂斗罗", "; \xD6\xD0\xCE\xC4 \xFF\r\n[Set]\r\n"},
        {"code page file, home with o-slash", ansiFile, oslash, L"魂斗罗",
         "\xEF\xBB\xBF; \xE4\xB8\xAD\xE6\x96\x87 \xFF\r\n[Set]\r\n"},
        {"code page file, emoji", ansiFile, chinese, odd, "\xEF\xBB\xBF; \xE4\xB8\xAD\xE6\x96\x87 \xFF\r\n"},
        {"UTF-16 file", utf16, oslash, odd, utf16},
        {"UTF-8 file", "\xEF\xBB\xBF[Set]\r\n", oslash, odd, "\xEF\xBB\xBF[Set]\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file and its own HOME, so the default RomPath carries the
        // case's folder name.
        fs::remove(cfgFile());
        if (!c.before.empty())
            writeCfg(c.before);
        const std::string home = m_dir.file(c.home);
        ::setenv("HOME", home.c_str(), 1);
        Config cfg;
        const std::wstring games = StrUtil::utf8ToWide(home + "/Games");
        ASSERT_EQ(cfg.RomPath, games);
        cfg.Uid = c.text;
        cfg.SearchHistories = {QString::fromStdWString(c.text), QStringLiteral("mario")};
        ASSERT_TRUE(cfg.write());

        EXPECT_EQ(cfgText().rfind(c.start, 0), 0u) << cfgText();
        Config back;
        EXPECT_EQ(back.RomPath, games);
        EXPECT_EQ(back.Uid, cfg.Uid);
        EXPECT_EQ(back.SearchHistories, cfg.SearchHistories);
        // The value from the code-page file is still read after the save.
        if (c.before == ansiFile) {
            EXPECT_EQ(back.W, 800);
        }
    }
}

TEST_F(ConfigTest, LineBreaksInValuesCannotAddKeys)
{
    Config cfg;
    cfg.Uid = L"real";
    // Line breaks in values are saved as spaces, one per character ("\r\n" becomes two). Injected
    // text therefore stays inside its own value and cannot open a section or add a key.
    cfg.SearchHistories = {QStringLiteral("x\r\n[User]\r\nUid=evil"), QStringLiteral("y")};
    cfg.RomPath = L"/games\nTicket=stolen";
    ASSERT_TRUE(cfg.write());

    Config back;
    EXPECT_EQ(back.Uid, L"real");
    EXPECT_EQ(back.Ticket, L"");
    EXPECT_EQ(back.RomPath, L"/games Ticket=stolen");
    EXPECT_EQ(back.SearchHistories, (QStringList{"x  [User]  Uid=evil", "y"}));
    EXPECT_EQ(linesStartingWith("Uid="), 1u);
    EXPECT_EQ(linesStartingWith("Ticket="), 1u);
    EXPECT_EQ(linesStartingWith("[User]"), 1u);
}

TEST_F(ConfigTest, FailedSaveIsReportedAndChangesNothing)
{
    // A file inside a folder that does not exist: write fails and creates no folders along the
    // way.
    TkUtil::configPath = m_dir.wfile("missing/folder/tenrik.cfg");
    Config nowhere;
    EXPECT_FALSE(nowhere.write());
    EXPECT_FALSE(fs::exists(m_dir.file("missing")));

    // A folder where the file should be: write fails and leaves the folder as it was.
    fs::create_directory(m_dir.file("folder.cfg"));
    TkUtil::configPath = m_dir.wfile("folder.cfg");
    Config folder;
    EXPECT_FALSE(folder.write());
    EXPECT_TRUE(fs::is_directory(m_dir.file("folder.cfg")));
}

TEST_F(ConfigTest, ConcurrentSavesLeaveOneWholeSave)
{
    // The file after each save alone, for comparison.
    auto filled = [](int32_t w, const wchar_t *path, const char *search) {
        Config c;
        c.W = w;
        c.RomPath = path;
        c.Uid = path;
        c.SearchHistories = {QString::fromUtf8(search), QStringLiteral("shared")};
        return c;
    };
    Config a = filled(1000, L"/a/游戏", "alpha");
    Config b = filled(2000, L"/b/games", "beta");
    TempDir refs;
    // Each Config is first saved to a file of its own to get the exact bytes a lone save of it
    // produces.
    a.filePath = refs.wfile("a.cfg");
    b.filePath = refs.wfile("b.cfg");
    ASSERT_TRUE(a.write() && b.write());
    const std::string onlyA = readBytes(refs.file("a.cfg"));
    const std::string onlyB = readBytes(refs.file("b.cfg"));

    // Both Configs then save 60 times each to the shared file from two threads. Every save must
    // succeed, and the final file must equal one lone save byte for byte, never a mix of the two.
    a.filePath = b.filePath = TkUtil::configPath;
    std::atomic<int> failures{0};
    auto saveMany = [&](const Config &c) {
        for (int i = 0; i < 60; ++i)
            failures += c.write() ? 0 : 1;
    };
    std::thread ta(saveMany, std::cref(a));
    std::thread tb(saveMany, std::cref(b));
    ta.join();
    tb.join();
    EXPECT_EQ(failures.load(), 0);
    const std::string text = cfgText();
    EXPECT_TRUE(text == onlyA || text == onlyB) << text;
    // Afterwards the folder holds only the settings file, so no save left a temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 1);
}

TEST_F(ConfigTest, StaticSaveWritesTheInstalledSettings)
{
    Config cfg;
    Config::setInstance(&cfg);
    EXPECT_EQ(&Config::instance(), &cfg);
    cfg.W = 1234;
    cfg.Ticket = L"t-1";
    // The static save writes the instance installed by setInstance; the "\r" in each prefix makes
    // it match the whole CRLF line.
    ASSERT_TRUE(Config::save(Config::Change::ProgramRecord));
    EXPECT_EQ(linesStartingWith("W=1234\r"), 1u);
    EXPECT_EQ(linesStartingWith("Ticket=t-1\r"), 1u);
}

// The data folder made read-only while the program runs: the first failed save of a player's
// choice is told, naming the file; the program's own records and later failures are only logged.
// The file stays as it was, and the first save once it can be written holds every value again.
TEST_F(ConfigTest, ASaveThatFailsIsToldOnceAndOnlyForThePlayersChoices)
{
    Config cfg;
    Config::setInstance(&cfg);
    ASSERT_TRUE(Config::save(Config::Change::PlayerChoice));
    const std::string before = cfgText();
    struct Told
    {
        Reporter::Kind kind;
        QString text;
        QObject *context;
    };
    std::vector<Told> told;
    QObject dialog;
    {
        // The locked file cannot be written while locked lives; where the lock is refused, the
        // test is skipped.
        tenrik::test::LockedFile locked(cfgFile());
        if (!locked.refused().empty())
            GTEST_SKIP() << "the settings file cannot be locked here: " << locked.refused();
        Reporter::setSink([&](Reporter::Kind kind, const QString &text, QObject *context) {
            told.push_back({kind, text, context});
        });
        LogCapture log;
        cfg.LastInteriorVersion = L"b2";
        // A failing ProgramRecord save is only logged; nothing reaches the sink.
        EXPECT_FALSE(Config::save(Config::Change::ProgramRecord));
        EXPECT_TRUE(told.empty()) << "the program's own record is only logged";

        cfg.W = 1234;
        // The first failing PlayerChoice save reports an error naming the file path, tied to the
        // context object passed in.
        EXPECT_FALSE(Config::save(Config::Change::PlayerChoice, &dialog));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].kind, Reporter::Kind::Error);
        EXPECT_EQ(told[0].text.toStdString(), "设置无法保存，重启后本次的更改可能丢失：" + cfgFile());
        EXPECT_EQ(told[0].context, &dialog);

        cfg.LeftNavFolded = true;
        cfg.SearchHistories = {QStringLiteral("魂斗罗")};
        EXPECT_FALSE(Config::save(Config::Change::PlayerChoice));
        EXPECT_EQ(told.size(), 1u) << "told once in the session";
        // All three failed saves are logged, and the file keeps the bytes of the last successful
        // save.
        EXPECT_EQ(log.count("E | config save fail. path: " + cfgFile()), 3u) << log.text();
        EXPECT_EQ(cfgText(), before);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 1)
        << "no temporary file left beside it";

    // Once the lock is gone, one save writes every value changed during the failures, including
    // the ProgramRecord change, and reports nothing new.
    EXPECT_TRUE(Config::save(Config::Change::PlayerChoice));
    EXPECT_EQ(told.size(), 1u);
    Config back;
    EXPECT_EQ(back.LastInteriorVersion, L"b2");
    EXPECT_EQ(back.W, 1234);
    EXPECT_TRUE(back.LeftNavFolded);
    EXPECT_EQ(back.SearchHistories, QStringList{QStringLiteral("魂斗罗")});
}

// The file belongs to the GUI thread: a pool thread that saves is a fault the checked builds
// (debug, sanitizer) stop at once.
TEST(ConfigDeathTest, SaveOffTheGuiThreadEndsACheckedBuild)
{
    if (!TK_THREAD_CHECKS_ENABLED)
        GTEST_SKIP() << "thread checks are compiled out of this build (release without TENRIK_THREAD_CHECKS)";
    // The "threadsafe" style runs the test binary again for each death check, which a statement
    // that starts a thread needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::wstring oldPath = TkUtil::configPath;
    TkUtil::configPath = dir.wfile("tenrik.cfg");
    Config cfg;
    Config::setInstance(&cfg);
    // Both save and the setter abort when called off the GUI thread; the thread is joined inside
    // the death statement, so the abort happens in the child process.
    EXPECT_DEATH(std::thread([] { Config::save(Config::Change::PlayerChoice); }).join(), "Config::save\\(.*\\) must run on the GUI thread");
    EXPECT_DEATH(std::thread([] { Config::setLastDeviceId(L"x"); }).join(), "must run on the GUI thread");
    // Only the parent process reaches this point, and it restores the globals itself because this
    // test has no fixture.
    Config::setInstance(nullptr);
    TkUtil::configPath = oldPath;
}

// Pool threads read the download folder, language and user id as one copy taken under the
// settings' lock while the GUI thread changes them through the setters.
TEST_F(ConfigTest, SnapshotsAreWholeWhileTheSettingsChange)
{
    writeCfg("[Set]\r\nRomPath=/games/one\r\nLang=2\r\n[User]\r\nUid=u1\r\n");
    Config cfg;
    Config::setInstance(&cfg);
    Config::Snapshot first = Config::snapshot();
    EXPECT_EQ(first.RomPath, L"/games/one");
    EXPECT_EQ(first.Lang, 2);
    EXPECT_EQ(first.Uid, L"u1");

    const std::wstring a = L"/games/" + std::wstring(300, L'a');
    const std::wstring b = L"/其他/" + std::wstring(500, L'b');
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    // Three readers take snapshots in a loop while the test thread switches RomPath between two
    // long values; a RomPath that is none of the three possible values counts as torn.
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const Config::Snapshot s = Config::snapshot();
                if (s.RomPath != a && s.RomPath != b && s.RomPath != L"/games/one")
                    ++torn;
            }
        });
    }
    // The last pass is i = 1999, which is odd, so the final values are a and Lang 1.
    for (int i = 0; i < 2000; ++i) {
        Config::setRomPath(i % 2 ? a : b);
        Config::setLang(i % 2 ? 1 : 2);
    }
    Config::setUid(L"u2");
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(cfg.RomPath, a);
    EXPECT_EQ(Config::snapshot().Lang, 1);
    EXPECT_EQ(Config::snapshot().Uid, L"u2");
    // The setters changed the installed Config itself, so saving it writes the last Lang and Uid.
    ASSERT_TRUE(Config::save(Config::Change::ProgramRecord));
    EXPECT_EQ(linesStartingWith("Lang=1\r"), 1u);
    EXPECT_EQ(linesStartingWith("Uid=u2\r"), 1u);
}

TEST_F(ConfigTest, ControlModeAsksPadsOnlyForAuto)
{
    struct Case
    {
        int32_t stored;
        std::set<uint32_t> connected;
        int32_t expected;
        bool asks;
    };
    // A stored 0 (auto) probes the pads: any connected pad among indexes 0 to 3 gives 1, and none
    // gives 2. A stored 1 or 2 is returned without probing.
    const std::vector<Case> cases = {
        {0, {2}, 1, true},
        {0, {0, 3}, 1, true},
        {0, {}, 2, true},
        {0, {4}, 2, true}, // only user indexes 0 to 3 count
        {2, {0}, 2, false},
        {1, {}, 1, false},
    };
    Config cfg;
    Config::setInstance(&cfg);
    for (const Case &c : cases) {
        // Each case installs a fresh backend and removes it again before the backend goes out of
        // scope.
        FakePads pads(c.connected);
        platform::setXInputBackend(&pads);
        cfg.ControlMode = c.stored;
        EXPECT_EQ(Config::getControlMode(), c.expected) << c.stored;
        EXPECT_EQ(pads.asked > 0, c.asks) << c.stored;
        platform::setXInputBackend(nullptr);
    }
    // Names and enum values share one numbering: 0 AUTO, 1 GAMEPAD, 2 KEYBOARD.
    EXPECT_STREQ(controlModeName(0), "AUTO");
    EXPECT_STREQ(controlModeName(1), "GAMEPAD");
    EXPECT_STREQ(controlModeName(2), "KEYBOARD");
    EXPECT_EQ(static_cast<int32_t>(ControlMode::KEYBOARD), 2);
}
