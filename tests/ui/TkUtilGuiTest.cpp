/*
 * Tests the GUI helpers of TkUtil inside a running application: cropping pixmaps to an aspect,
 * choosing and registering the theme resource from Config::Theme, loading the program's and Qt's
 * translators from Config::Lang or the system locale, the required-files check, and the image
 * cache's error logging. The fixture makes sure the GUI environment exists before each test. Tests
 * that change Config or the default locale put the old value back at the end. The translation
 * tests apply a theme first, since the .qm files live in the resources it registers.
 */
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"

#include "app/Config.h"
#include "app/TkUtil.h"
#include "platform/DynamicLibrary.h"
#include "ui/base/TkUtilGui.h"
#include "ui/gameitem/CatalogueWords.h"
#include "ui/glide/DownloadItem.h"
#include "ui/glide/GlideConfig.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPalette>

#include <filesystem>

namespace fs = std::filesystem;
using tenrik::test::writeBytes;

namespace {

class TkUtilGui : public ::testing::Test
{
protected:
    // Runs before every test, so each test can build pixmaps and widgets.
    void SetUp() override { guitest::ensureEnvironment(); }
};

} // namespace

TEST_F(TkUtilGui, CropKeepsTheTargetAspectCentredAndFromTheTop)
{
    QPixmap wide(1600, 900);
    wide.fill(Qt::white);
    // 1600 x 900 already is 16:9, so cropPixmap hands back the same pixmap, same cacheKey
    // included.
    const QPixmap same = TkUtil::cropPixmap(QSize(16, 9), wide);
    EXPECT_EQ(same.size(), QSize(1600, 900));
    EXPECT_EQ(same.cacheKey(), wide.cacheKey()) << "the very picture comes back";

    QPixmap square(1000, 1000);
    square.fill(Qt::white);
    // A square picture is too tall for 16:9: the full width stays and the height becomes 1000 * 9
    // / 16 = 562.5, cut to 562, taken from the top.
    EXPECT_EQ(TkUtil::cropPixmap(QSize(16, 9), square).size(), QSize(1000, 562));

    // Too wide for a square target: the middle 900 columns from x 550.
    QImage marked(2000, 900, QImage::Format_RGB32);
    marked.fill(Qt::white);
    // One red column at x 550 marks where a centred 900-wide crop of a 2000-wide picture starts:
    // (2000 - 900) / 2 = 550.
    QPainter(&marked).fillRect(550, 0, 1, 900, Qt::red);
    const QPixmap cropped = TkUtil::cropPixmap(QSize(100, 100), QPixmap::fromImage(marked));
    ASSERT_EQ(cropped.size(), QSize(900, 900));
    // The red column lands at x 0 of the crop and its neighbour is white, so the offset is exactly
    // 550.
    EXPECT_EQ(cropped.toImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(cropped.toImage().pixelColor(1, 0), QColor(Qt::white));
}

TEST_F(TkUtilGui, ThemeFileFollowsTheSettingAndProvidesTheStyleSheet)
{
    Config &config = Config::instance();
    // Saved and put back at the end so later tests see the setting they started with.
    const int oldTheme = config.Theme;
    {
        // Theme 2 selects the dark resource file, and the log names the file that was registered.
        config.Theme = 2;
        LogCapture log;
        ASSERT_TRUE(TkUtil::applyTheme()) << log.text();
        EXPECT_TRUE(log.contains("register resource success. ")) << log.text();
        EXPECT_TRUE(log.contains("tk_dark.rcc"));
        // The style sheet is given as a file URL into the registered resources, and the style,
        // translation and icon files are read from the same resource.
        EXPECT_EQ(qApp->styleSheet(), QStringLiteral("file:///:/style.css"));
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/style.css")));
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/i18n/tk_en.qm")));
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/tenrik.ico")));
    }
    // Both 1 and 7 pick the night file; 7 has no theme of its own here.
    for (int theme : {1, 7}) {
        config.Theme = theme;
        LogCapture log;
        ASSERT_TRUE(TkUtil::applyTheme());
        EXPECT_TRUE(log.contains("tk_night.rcc")) << theme;
    }
    {
        // 0 follows the system: a dark window colour picks the dark theme.
        const QPalette old = QApplication::palette();
        // A copy of the palette with a dark window colour; the old palette is put back right after
        // the check.
        QPalette dark = old;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        QApplication::setPalette(dark);
        config.Theme = 0;
        LogCapture log;
        ASSERT_TRUE(TkUtil::applyTheme());
        EXPECT_TRUE(log.contains("tk_dark.rcc"));
        QApplication::setPalette(old);
    }
    config.Theme = oldTheme;
}

TEST_F(TkUtilGui, TranslatorsFollowTheLanguageCode)
{
    Config &config = Config::instance();
    // Theme 1 is applied first, since the .qm files come from the registered resource.
    config.Theme = 1;
    ASSERT_TRUE(TkUtil::applyTheme());
    {
        LogCapture log;
        // Code 2 loads the English file, and the source string then translates to the English
        // text.
        EXPECT_TRUE(TkUtil::loadTranslator(2));
        EXPECT_EQ(config.Lang, 2);
        EXPECT_TRUE(log.contains("load translator success. :/i18n/tk_en.qm")) << log.text();
        EXPECT_EQ(QCoreApplication::translate("TitleBarCtrlWidget", "关闭"), QStringLiteral("Close"));
    }
    {
        LogCapture log;
        // A code with no file fails and logs an error, yet Lang still takes the requested value 5.
        EXPECT_FALSE(TkUtil::loadTranslator(5));
        EXPECT_EQ(config.Lang, 5);
        EXPECT_TRUE(log.contains("E | load translator fail. language 5")) << log.text();
    }
    {
        // Back to code 1, the same string reads as its source text again, so loading 1 leaves no
        // English translator in effect.
        EXPECT_TRUE(TkUtil::loadTranslator(1));
        EXPECT_EQ(config.Lang, 1);
        EXPECT_EQ(QCoreApplication::translate("TitleBarCtrlWidget", "关闭"), QStringLiteral("关闭"));
    }
    // 0 follows the system's language.
    const QLocale old;
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        LogCapture log;
        // With code 0 the default locale decides: English for the United States maps to Lang 2.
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
        // That is no failure: nothing goes to the log as an error.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        LogCapture log;
        // German has no file: the call returns false, Lang keeps the 1 from the case above, and
        // only an informational line naming de_DE is logged.
        EXPECT_FALSE(TkUtil::loadTranslator(0));
        EXPECT_EQ(config.Lang, 1);
        EXPECT_FALSE(log.contains("E | ")) << log.text();
        EXPECT_TRUE(log.contains("no translation for the system language de_DE")) << log.text();
    }
    QLocale::setDefault(old);
    // Leaves the program at code 1 for the tests that follow.
    TkUtil::loadTranslator(1);
}

TEST_F(TkUtilGui, QtsOwnTextsFollowTheLanguageInEffect)
{
    // Skips where the file named by qtTranslationFile(1) is absent.
    if (!QFile::exists(TkUtil::qtTranslationFile(1)))
        GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
    Config &config = Config::instance();
    config.Theme = 1;
    ASSERT_TRUE(TkUtil::applyTheme());
    struct Case
    {
        int lang;
        const char *fileDialog; // QFileDialog's "Look in:"
        const char *cancel;     // our own second file wins over Qt's for the standard buttons
    };
    // Chinese, then English, then Chinese again, so switching away and back is covered, not only
    // the first load.
    const Case cases[] = {{1, "查找范围：", "取消"}, {2, "Look in:", "Cancel"}, {1, "查找范围：", "取消"}};
    for (const Case &c : cases) {
        TkUtil::loadTranslator(c.lang);
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(c.fileDialog)) << c.lang;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel)) << c.lang;
    }
    // After the last case, with Lang 1, a third Qt context also reads Chinese.
    EXPECT_EQ(QCoreApplication::translate("QMessageBox", "About Qt"), QStringLiteral("关于 Qt"));
    TkUtil::loadTranslator(1);
}

TEST_F(TkUtilGui, WithoutATranslationForTheSystemLanguageEveryTextReadsChinese)
{
    Config &config = Config::instance();
    config.Theme = 1;
    ASSERT_TRUE(TkUtil::applyTheme());
    const QLocale old;
    // QLocale::c() names no real language; like German it has no translation file, so every text
    // stays in the program's Chinese.
    for (const QLocale &system : {QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        QLocale::setDefault(system);
        EXPECT_FALSE(TkUtil::loadTranslator(0)) << system.name().toStdString();
        EXPECT_EQ(config.Lang, 1);
        // A category's short name as the service sends it reads as the category.
        EXPECT_EQ(CatalogueWords::display("act"), QStringLiteral("动作")) << system.name().toStdString();
        EXPECT_EQ(QCoreApplication::translate("TitleBarCtrlWidget", "关闭"), QStringLiteral("关闭"));
        // Qt's own buttons follow the Chinese of the program, not the system's language.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }
    QLocale::setDefault(old);
    TkUtil::loadTranslator(1);
}

TEST_F(TkUtilGui, RequiredFilesArePresentWithTheSystemLibrary)
{
    // checkRequiredFiles is checked only where the library exists at
    // platform::sevenZipLibraryPath().
    if (!fs::exists(platform::sevenZipLibraryPath()))
        GTEST_SKIP() << "no 7-Zip library on this machine";
    EXPECT_TRUE(TkUtil::checkRequiredFiles());
}

TEST_F(TkUtilGui, ImageCacheFailuresReachTheLog)
{
    // initGlide fills GlideConfig::global() with a cache directory and an error callback.
    TkUtil::initGlide();
    const GlideConfig config = GlideConfig::global();
    EXPECT_FALSE(config.cacheDir.empty());
    ASSERT_TRUE(static_cast<bool>(config.onError));
    LogCapture log;
    // The URL only labels the item; the callback is called directly below, so no request is made.
    DownloadItem item("http://127.0.0.1:9/a.png", config);
    config.onError(item, QStringLiteral("连接失败"));
    // The callback logs at W level with the URL and the reason it was given.
    EXPECT_TRUE(log.contains("W | glide http request error. url: http://127.0.0.1:9/a.png, reason: 连接失败"))
        << log.text();
}
