/*
 * Tests of the utility layer: size and duration text, build identification, the shared thread
 * pool, version comparison, local game folders, and the start-up step that sets paths, settings
 * and the log. initPathAndLog changes process-wide state: path globals, the installed Config, the
 * default logger and the Qt message handler. So the InitPathAndLog fixture points XDG_DATA_HOME at
 * a temporary home before each test and puts every piece back afterwards. Its tests write
 * tenrik.cfg before the call, so the settings it loads name a download folder inside that home.
 */
#include <gtest/gtest.h>

#include "app/Config.h"
#include "app/TkUtil.h"
#include "platform/PrivateProfile.h"
#include "support/TempDir.h"

#include <QThreadPool>
#include <QtGlobal>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

// Each factor of 1024 moves up one unit and the value keeps two decimals: 1536 / 1024 = 1.5 gives
// "1.50 KB", and 1023 stays in bytes. UINT64_MAX is one below 2^64 = 16 × 2^60, so it rounds to
// "16.00 EB" rather than overflowing into another unit.
TEST(TkUtilFormat, SizesInBinaryUnitsWithTwoDecimals)
{
    const struct
    {
        uint64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0.00 B"},
        {1023, "1023.00 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1.00 MB"},
        {1073741824ull * 3 / 2, "1.50 GB"},
        {1ull << 40, "1.00 TB"},
        {1ull << 50, "1.00 PB"},
        {UINT64_MAX, "16.00 EB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TkUtil::formatSize(c.bytes), c.text) << c.bytes;
}

// Only end - start counts, so a large start such as 1700000000 changes nothing. 3725 s = 1×3600 +
// 2×60 + 5 gives "01:02:05". Hours are not limited to two digits or to a day: 360000 s prints as
// "100:00:00".
TEST(TkUtilFormat, DurationsAsHoursMinutesSeconds)
{
    const struct
    {
        uint64_t start;
        uint64_t end;
        const char *text;
    } cases[] = {
        {100, 100, "00:00:00"},
        {0, 59, "00:00:59"},
        {1000, 1000 + 3725, "01:02:05"},
        {0, 360000, "100:00:00"},
        {1700000000, 1700000000 + 86399, "23:59:59"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TkUtil::formatDuration(c.start, c.end), c.text) << c.end - c.start;
}

// VERSION is compared against a fixed text, so this line must change whenever the version does.
// The build id must be exactly seven lowercase hex digits. The build time must match "YYYY-MM-DD
// hh:mm:ss".
TEST(TkUtilFormat, BuildIdentification)
{
    EXPECT_STREQ(TkUtil::VERSION, "1.0.6");
    const std::string id = TkUtil::buildId();
    ASSERT_EQ(id.size(), 7u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_TRUE(std::regex_match(TkUtil::buildTime(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

// threadPool must hand out one pool object on every call. Its thread cap must be at least four and
// never below the cap of Qt's global pool.
TEST(TkUtilPool, ProgramPoolHasAtLeastFourThreads)
{
    ASSERT_NE(TkUtil::threadPool(), nullptr);
    EXPECT_EQ(TkUtil::threadPool(), TkUtil::threadPool());
    EXPECT_GE(TkUtil::threadPool()->maxThreadCount(), 4);
    EXPECT_GE(TkUtil::threadPool()->maxThreadCount(), QThreadPool::globalInstance()->maxThreadCount());
}

// Points the program at a fresh home and puts the process-wide state back afterwards.
class InitPathAndLog : public ::testing::Test
{
protected:
    // The old XDG_DATA_HOME and default logger are saved first so TearDown can restore them. With
    // the variable pointing at the home's "data", the app folder becomes data/Tenrik, the layout
    // app() assumes.
    void SetUp() override
    {
        m_oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_home.file("data")));
        m_oldLogger = spdlog::default_logger();
    }
    // The settings instance is cleared before m_installed is deleted, so Config::instance() never
    // refers to freed memory. delete on the null pointer is harmless when a test never called
    // initPathAndLog. The path globals are emptied so the next test starts with none set.
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        spdlog::set_default_logger(m_oldLogger);
        Config::setInstance(nullptr);
        delete m_installed;
        TkUtil::appDir.clear();
        TkUtil::tmpDir.clear();
        TkUtil::cacheDir.clear();
        TkUtil::configPath.clear();
        TkUtil::dumpPath.clear();
        qputenv("XDG_DATA_HOME", m_oldXdg);
    }
    // With no argument this gives the app folder itself. For example, app("logs/tenrik.log") is
    // data/Tenrik/logs/tenrik.log under the temporary home.
    std::string app(const std::string &relative = {}) const
    {
        return m_home.file("data/Tenrik" + (relative.empty() ? "" : "/" + relative));
    }

    // The program keeps the settings object it installs until it ends; a test frees it.
    void initPathAndLog()
    {
        TkUtil::initPathAndLog();
        // Taken right after the call, while the object initPathAndLog installed is still the
        // current instance.
        m_installed = &Config::instance();
    }

    TempDir m_home;
    QByteArray m_oldXdg;
    std::shared_ptr<spdlog::logger> m_oldLogger;
    Config *m_installed = nullptr;
};

// Each path global must point inside data/Tenrik, and the tmp and cache folders must be made. The
// settings must come from the tenrik.cfg written above. The log separates its lines with CRLF.
TEST_F(InitPathAndLog, FreshHomeGetsFoldersSettingsAndLog)
{
    // The default download folder lives in HOME, which is not ours here: name one.
    writeBytes(app("tenrik.cfg"), "[Set]\r\nRomPath=" + m_home.file("Games") + "\r\n");

    initPathAndLog();

    EXPECT_EQ(TkUtil::appDir, m_home.wfile("data/Tenrik"));
    EXPECT_EQ(TkUtil::tmpDir, m_home.wfile("data/Tenrik/tmp"));
    EXPECT_EQ(TkUtil::cacheDir, m_home.wfile("data/Tenrik/cache"));
    EXPECT_EQ(TkUtil::configPath, m_home.wfile("data/Tenrik/tenrik.cfg"));
    EXPECT_EQ(TkUtil::dumpPath, m_home.wfile("data/Tenrik/Tenrik.dmp"));
    EXPECT_TRUE(fs::is_directory(app("tmp")));
    EXPECT_TRUE(fs::is_directory(app("cache")));
    // The download folder is made later, once the library is open (DownloadFolder).
    EXPECT_FALSE(fs::exists(m_home.file("Games")));
    EXPECT_EQ(Config::instance().RomPath, m_home.wfile("Games"));
    EXPECT_EQ(Config::instance().filePath, TkUtil::configPath);

    const std::string log = readBytes(app("logs/tenrik.log"));
    const auto firstLineEnd = log.find("\r\n");
    ASSERT_NE(firstLineEnd, std::string::npos);
    // The first log line, up to its first CRLF, must contain a rule of 34 dashes. The build id and
    // build time appear later in the same log.
    EXPECT_NE(log.substr(0, firstLineEnd).find(std::string(34, '-')), std::string::npos);
    EXPECT_NE(log.find("interior version: " + TkUtil::buildId() + ", build time: " + TkUtil::buildTime()),
              std::string::npos);
}

TEST_F(InitPathAndLog, TheDownloadFolderIsNeitherMadeNorReplacedHereAndOnlyAnEmptyOneIsFilled)
{
    // A folder that cannot be made (below a plain file) stays the setting: the start decides
    // once the library is open, and a drive that is away must not lose the player's folder.
    writeBytes(m_home.file("blocker"), "x");
    const std::string cfg = "[Set]\r\nRomPath=" + m_home.file("blocker/Games") + "\r\n";
    writeBytes(app("tenrik.cfg"), cfg);
    initPathAndLog();
    // RomPath keeps the unusable path as written, and no games folder is made inside the app
    // folder in its place. tenrik.cfg stays byte-for-byte as written, so the settings are not
    // saved back. No "mkdir fail" line appears, since no folder is attempted here.
    EXPECT_EQ(Config::instance().RomPath, m_home.wfile("blocker/Games"));
    EXPECT_FALSE(fs::exists(app("games")));
    EXPECT_EQ(readBytes(app("tenrik.cfg")), cfg);
    EXPECT_EQ(readBytes(app("logs/tenrik.log")).find("mkdir fail"), std::string::npos);
}

// An empty RomPath falls back to data/Tenrik/games. This test does not check whether that folder
// exists afterwards.
TEST_F(InitPathAndLog, AnEmptyDownloadFolderSettingTakesTheOneInsideTheAppFolder)
{
    writeBytes(app("tenrik.cfg"), "[Set]\r\nRomPath=\r\n");
    initPathAndLog();
    EXPECT_EQ(Config::instance().RomPath, m_home.wfile("data/Tenrik/games"));
}

// A dated file already in logs is deleted by initPathAndLog. After the call, a qWarning passes
// through the installed handler and lands in tenrik.log tagged "[QD]".
TEST_F(InitPathAndLog, OldLogsAreRemovedAndQtMessagesReachTheLog)
{
    writeBytes(app("logs/2024-01-01.log"), "old");
    writeBytes(app("tenrik.cfg"), "[Set]\r\nRomPath=" + m_home.file("Games") + "\r\n");

    initPathAndLog();
    qWarning("a qt warning");

    EXPECT_FALSE(fs::exists(app("logs/2024-01-01.log")));
    EXPECT_NE(readBytes(app("logs/tenrik.log")).find("[QD] a qt warning"), std::string::npos);
}

// Both sides must have exactly three dot-separated pieces, or the result is BadRemote or BadLocal
// for the side at fault. Pieces compare left to right by numeric value, so leading zeros and piece
// length do not matter. A piece holding a sign, a space or a letter counts as 0, so "1.0.x" is
// older than "1.0.6".
TEST(TkUtilVersion, PiecesCompareByValueMajorFirst)
{
    using O = TkUtil::VersionOrder;
    const struct
    {
        const char *remote;
        const char *local;
        O order;
    } cases[] = {
        {"1.0.6", "1.0.6", O::Same},
        {"1.0.06", "1.0.6", O::Same},   // the same numbers written differently
        {"01.00.006", "1.0.6", O::Same},
        {"1.1.0", "1.0.6", O::Newer},   // the first differing piece decides
        {"1.0.10", "1.0.6", O::Newer},  // by value, not by text
        {"1..7", "1.0.6", O::Newer},    // an empty piece is 0
        {"1.0.5", "1.0.6", O::Older},
        {"0.9.9", "1.0.6", O::Older},
        {"1.0.x", "1.0.6", O::Older},   // not a number: 0
        {"1.0.-7", "1.0.6", O::Older},
        {"1.0.+7", "1.0.6", O::Older},
        {"1.0. 7", "1.0.6", O::Older},
        // Pieces beyond any integer type neither throw nor wrap around.
        {"1.0.99999999999999999999999999", "1.0.6", O::Newer},
        {"1.0.18446744073709551616", "1.0.18446744073709551615", O::Newer},
        {"1.0.000000000000000000000000006", "1.0.6", O::Same},
        {"2.0", "1.0.6", O::BadRemote},
        {"1.0.6.1", "1.0.6", O::BadRemote},
        {"", "1.0.6", O::BadRemote},
        {"1.0.7", "1.0", O::BadLocal},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TkUtil::compareVersion(c.remote, c.local), c.order) << c.remote << " vs " << c.local;
    // With one argument the local side is the program's own VERSION, pinned to 1.0.6 above, so
    // 1.0.7 is Newer.
    EXPECT_EQ(TkUtil::compareVersion("1.0.7"), TkUtil::VersionOrder::Newer) << "against the program's own";
}

// This test builds and installs its own Config and undoes both at the end, with configPath set
// before the object is made. createLocalGameDirs must create one folder per platform under
// RomPath/LocalGame.
TEST(TkUtilFolders, LocalGameFoldersForEveryPlatform)
{
    TempDir home;
    TkUtil::configPath = home.wfile("tenrik.cfg");
    auto *config = new Config;
    Config::setInstance(config);
    config->RomPath = home.wfile("roms");
    EXPECT_TRUE(TkUtil::createLocalGameDirs());
    int count = 0;
    for (const auto &entry : fs::directory_iterator(home.file("roms/LocalGame")))
        count += entry.is_directory() ? 1 : 0;
    // Only folders are counted, so stray files would not change the expected 18.
    EXPECT_EQ(count, 18);
    EXPECT_TRUE(fs::is_directory(home.file("roms/LocalGame/GBA")));
    EXPECT_TRUE(fs::is_directory(home.file("roms/LocalGame/MAMEPlus")) ||
                fs::is_directory(home.file("roms/LocalGame/MAMEPLUS")));
    EXPECT_FALSE(fs::exists(home.file("roms/LocalGame/ALLEMULATOR")));

    writeBytes(home.file("plainfile"), "x");
    // A RomPath that names a plain file leaves nowhere to create LocalGame, and the call must
    // report false.
    config->RomPath = home.wfile("plainfile");
    EXPECT_FALSE(TkUtil::createLocalGameDirs());
    Config::setInstance(nullptr);
    delete config;
    TkUtil::configPath.clear();
}
