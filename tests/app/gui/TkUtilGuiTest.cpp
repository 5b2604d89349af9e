/*
 * GUI-side tests of the utility layer, run in the shared Qt environment that
 * guitest::ensureEnvironment prepares. They cover picture cropping, theme resources, translators,
 * required files, image-cache error logging, local game folders, and starting and stopping the
 * program environment. Several tests change process-wide state (the Config instance, the palette,
 * the default locale) and restore it before ending. LogCapture gathers log lines for its lifetime,
 * so checks can look for level prefixes such as "I | ", "W | " and "E | ".
 */
#include <gtest/gtest.h>

#include "GuiTestEnv.h"
#include "LogCapture.h"

#include "app/Config.h"
#include "app/RunningGame.h"
#include "app/TkTasks.h"
#include "app/TkUtil.h"
#include "download/DownloadMgr.h"
#include "platform/DynamicLibrary.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/GlideConfig.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QThreadPool>

#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;
using tenrik::test::writeBytes;

namespace {

class TkUtilGui : public ::testing::Test
{
protected:
    void SetUp() override { guitest::ensureEnvironment(); }
};

} // namespace

// When the picture already has the target aspect, cropPixmap returns the same pixmap, with an
// equal cacheKey. A square picture cut to 16:9 keeps its width: 1000 × 9 / 16 = 562.5, truncated
// to 562 rows.
TEST_F(TkUtilGui, CropKeepsTheTargetAspectCentredAndFromTheTop)
{
    QPixmap wide(1600, 900);
    wide.fill(Qt::white);
    const QPixmap same = TkUtil::cropPixmap(QSize(16, 9), wide);
    EXPECT_EQ(same.size(), QSize(1600, 900));
    EXPECT_EQ(same.cacheKey(), wide.cacheKey()) << "the very picture comes back";

    QPixmap square(1000, 1000);
    square.fill(Qt::white);
    EXPECT_EQ(TkUtil::cropPixmap(QSize(16, 9), square).size(), QSize(1000, 562));

    // Too wide for a square target: the middle 900 columns from x 550.
    QImage marked(2000, 900, QImage::Format_RGB32);
    marked.fill(Qt::white);
    // A 2000×900 picture cut to a square keeps 900 columns, centred at (2000 - 900) / 2 = 550. The
    // single red column marks where the cut must start.
    QPainter(&marked).fillRect(550, 0, 1, 900, Qt::red);
    const QPixmap cropped = TkUtil::cropPixmap(QSize(100, 100), QPixmap::fromImage(marked));
    ASSERT_EQ(cropped.size(), QSize(900, 900));
    // Red at column 0 and white at column 1 show the cut starts exactly at x 550, not one column
    // either side.
    EXPECT_EQ(cropped.toImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(cropped.toImage().pixelColor(1, 0), QColor(Qt::white));
}

// Theme 2 must register tk_dark.rcc, and 1 and 7 both register tk_night.rcc. After loading, the
// application style sheet points at ":/style.css", and the files listed below are readable from
// ":/". The saved Theme is put back at the end.
TEST_F(TkUtilGui, ThemeFileFollowsTheSettingAndProvidesTheStyleSheet)
{
    Config &config = Config::instance();
    const int oldTheme = config.Theme;
    {
        config.Theme = 2;
        LogCapture log;
        ASSERT_TRUE(TkUtil::applyTheme()) << log.text();
        EXPECT_TRUE(log.contains("register resource success. ")) << log.text();
        EXPECT_TRUE(log.contains("tk_dark.rcc"));
        EXPECT_EQ(qApp->styleSheet(), QStringLiteral("file:///:/style.css"));
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/style.css")));
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/i18n/tk_en.qm")));
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/tenrik.ico")));
    }
    for (int theme : {1, 7}) {
        config.Theme = theme;
        LogCapture log;
        ASSERT_TRUE(TkUtil::applyTheme());
        EXPECT_TRUE(log.contains("tk_night.rcc")) << theme;
    }
    {
        // 0 follows the system: a dark window colour picks the dark theme.
        const QPalette old = QApplication::palette();
        QPalette dark = old;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        // Theme 0 reads the current palette, so a dark Window colour is set just before the call
        // and the old palette restored after.
        QApplication::setPalette(dark);
        config.Theme = 0;
        LogCapture log;
        ASSERT_TRUE(TkUtil::applyTheme());
        EXPECT_TRUE(log.contains("tk_dark.rcc"));
        QApplication::setPalette(old);
    }
    config.Theme = oldTheme;
}

// A theme is applied first because the translation files are read from ":/i18n". Lang always takes
// the code passed, even when loading fails. The one exception is 0, which resolves to the system
// language and leaves Lang alone when no translation exists.
TEST_F(TkUtilGui, TranslatorsFollowTheLanguageCode)
{
    Config &config = Config::instance();
    config.Theme = 1;
    ASSERT_TRUE(TkUtil::applyTheme());
    {
        LogCapture log;
        EXPECT_TRUE(TkUtil::loadTranslator(2));
        EXPECT_EQ(config.Lang, 2);
        EXPECT_TRUE(log.contains("load translator success. :/i18n/tk_en.qm")) << log.text();
        // Code 2 loads tk_en.qm, which turns the source text of this title-bar context into
        // "Close".
        EXPECT_EQ(QCoreApplication::translate("TitleBarCtrlWidget", "关闭"), QStringLiteral("Close"));
    }
    {
        LogCapture log;
        // A code with no translation still lands in Lang; the call logs an error and returns
        // false.
        EXPECT_FALSE(TkUtil::loadTranslator(5));
        EXPECT_EQ(config.Lang, 5);
        EXPECT_TRUE(log.contains("E | load translator fail. ")) << log.text();
    }
    {
        EXPECT_TRUE(TkUtil::loadTranslator(1));
        EXPECT_EQ(config.Lang, 1);
        // Code 1 loads no English file, so the source text comes back unchanged.
        EXPECT_EQ(QCoreApplication::translate("TitleBarCtrlWidget", "关闭"), QStringLiteral("关闭"));
    }
    // 0 follows the system's language.
    const QLocale old;
    {
        // Code 0 reads QLocale's default, so each case sets it first: English resolves to Lang 2
        // and Chinese to Lang 1.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        LogCapture log;
        EXPECT_TRUE(TkUtil::loadTranslator(0));
        EXPECT_EQ(config.Lang, 2);
        EXPECT_TRUE(log.contains("tk_en.qm")) << log.text();
    }
    {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        EXPECT_TRUE(TkUtil::loadTranslator(0));
        EXPECT_EQ(config.Lang, 1);
    }
    {
        // No translation for the language: the source texts, and Lang stays at Chinese.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_FALSE(TkUtil::loadTranslator(0));
        EXPECT_EQ(config.Lang, 1);
    }
    QLocale::setDefault(old);
    // Restores Chinese for later tests; the result is not needed here.
    TkUtil::loadTranslator(1);
}

TEST_F(TkUtilGui, RequiredFilesArePresentWithTheSystemLibrary)
{
    // The check depends on the 7-Zip library being present at platform::sevenZipLibraryPath, so
    // the test is skipped where it is absent.
    if (!fs::exists(platform::sevenZipLibraryPath()))
        GTEST_SKIP() << "no 7-Zip library on this machine";
    EXPECT_TRUE(TkUtil::checkRequiredFiles());
}

TEST_F(TkUtilGui, ImageCacheFailuresReachTheLog)
{
    // initGlide fills the global GlideConfig with a cache folder and an error callback. Calling
    // that callback must log a warning that carries the item's url and the reason. The item is
    // only constructed, so nothing is fetched from the address.
    TkUtil::initGlide();
    const GlideConfig config = GlideConfig::global();
    EXPECT_FALSE(config.cacheDir.empty());
    ASSERT_TRUE(static_cast<bool>(config.onError));
    LogCapture log;
    DownloadItem item("http://127.0.0.1:9/a.png", config);
    config.onError(item, QStringLiteral("连接失败"));
    EXPECT_TRUE(log.contains("W | glide http request error. url: http://127.0.0.1:9/a.png, reason: 连接失败"))
        << log.text();
}

TEST_F(TkUtilGui, LocalGameFoldersForEveryPlatform)
{
    // Same checks as the non-GUI test, but against the shared Config and home, with the old
    // RomPath put back at the end.
    Config &config = Config::instance();
    const std::wstring old = config.RomPath;
    config.RomPath = guitest::home().wfile("roms");
    EXPECT_TRUE(TkUtil::createLocalGameDirs());
    int count = 0;
    for (const auto &entry : fs::directory_iterator(guitest::home().file("roms/LocalGame")))
        count += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(count, 18);
    EXPECT_TRUE(fs::is_directory(guitest::home().file("roms/LocalGame/GBA")));
    EXPECT_TRUE(fs::is_directory(guitest::home().file("roms/LocalGame/MAMEPlus")) ||
                fs::is_directory(guitest::home().file("roms/LocalGame/MAMEPLUS")));
    EXPECT_FALSE(fs::exists(guitest::home().file("roms/LocalGame/ALLEMULATOR")));

    writeBytes(guitest::home().file("plainfile"), "x");
    config.RomPath = guitest::home().wfile("plainfile");
    EXPECT_FALSE(TkUtil::createLocalGameDirs());
    config.RomPath = old;
}

// initEnv and unInitEnv act on process-wide singletons: one test, in order.
TEST_F(TkUtilGui, EnvironmentStartsAndShutsDown)
{
    Config &config = Config::instance();
    // A LastInteriorVersion different from this build makes initEnv empty the cache folder; tmp is
    // emptied as well.
    config.LastInteriorVersion = L"old";
    writeBytes(guitest::home().file("app/tmp/scratch"), "x");
    writeBytes(guitest::home().file("app/cache/ABC"), "x");
    {
        LogCapture log;
        TkUtil::initEnv();
        EXPECT_TRUE(log.contains("I | init env"));
        EXPECT_TRUE(log.contains("I | system info. {\"bit\":"));
        EXPECT_TRUE(log.contains("\"maxThreadCount\":"));
        // The version field of the system-info JSON is VERSION and the build id joined by "-".
        EXPECT_TRUE(log.contains("\"version\":\"1.0.6-" + TkUtil::buildId() + "\""));
    }
    EXPECT_TRUE(fs::is_empty(guitest::home().file("app/tmp")));
    EXPECT_TRUE(fs::is_empty(guitest::home().file("app/cache"))) << "a new build drops the cache";
    const std::string build = TkUtil::buildId();
    // After initEnv, the setting holds the build id in memory and is also saved to tenrik.cfg.
    EXPECT_EQ(config.LastInteriorVersion, std::wstring(build.begin(), build.end()));
    EXPECT_NE(tenrik::test::readBytes(guitest::home().file("app/tenrik.cfg")).find("LastInteriorVersion=" + TkUtil::buildId()),
              std::string::npos);
    ASSERT_NE(DownloadMgr::instance(), nullptr);
    ASSERT_NE(TkTasks::instance(), nullptr);
    EXPECT_GE(QThreadPool::globalInstance()->maxThreadCount(), 4);
    // initEnv raises the global pool to at least four threads and gives the program's pool the
    // same cap.
    EXPECT_EQ(TkUtil::threadPool()->maxThreadCount(), QThreadPool::globalInstance()->maxThreadCount());

    // The same build again leaves the cache alone.
    writeBytes(guitest::home().file("app/cache/ABC"), "x");
    // The build now matches LastInteriorVersion, so the cache file written again must survive.
    // DownloadMgr::create hands back the existing manager instead of making a second one.
    TkUtil::initEnv();
    EXPECT_TRUE(fs::exists(guitest::home().file("app/cache/ABC")));
    EXPECT_EQ(DownloadMgr::create(), DownloadMgr::instance());

    // A launch job waits for its game and copies the configuration back afterwards; the
    // shutdown ends the game first, so the job finishes inside the pool wait.
    const platform::Process game = platform::Process::start("sleep", {"60"}, "");
    ASSERT_TRUE(game.valid());
    RunningGame::set(game);
    std::atomic<bool> copiedBack{false};
    // The job blocks in game.wait(), so it can only finish after the game process ends.
    TkUtil::threadPool()->start([&] {
        game.wait();
        copiedBack = true;
    });
    TkTasks::instance()->start();
    LogCapture log;
    // unInitEnv must end the running game, then wait for the pool. Only then can copiedBack be
    // true when it returns. It also clears RunningGame, stops TkTasks and asks DownloadMgr to
    // stop.
    TkUtil::unInitEnv();
    EXPECT_TRUE(copiedBack.load());
    EXPECT_EQ(game.exitCode(), std::optional<uint32_t>(0));
    EXPECT_FALSE(RunningGame::get().valid());
    EXPECT_TRUE(TkTasks::instance()->stopped());
    EXPECT_TRUE(DownloadMgr::instance()->stopRequested());
    const std::string text = log.text();
    const auto first = text.find("I | pool wait for done. ");
    const auto done = text.find("I | pool wait for done. done, 0-");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(done, std::string::npos) << text;
    // The game is ended before the first pool-wait line is logged. If the order were reversed, the
    // wait would sit on the job until the 60-second sleep ran out.
    EXPECT_LT(text.find("running game terminated"), first);
}
