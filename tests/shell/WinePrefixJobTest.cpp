// The prefix made ahead of need, against a stand-in Wine (shell scripts that log how they are
// called and take as long as the test says): nothing until asked (the main window asks after its
// first paint), then a background making without a display; a caller that has to wait gets the spinner with its
// caption over the dialog in front; a failed making is logged and the next caller tries again;
// a quit stops a making under way at once.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"

#include "platform/Wine.h"
#include "shell/WinePrefixJob.h"
#include "ui/widgets/LoadingWidget2.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QWidget>

#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using platform::Wine;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

class WinePrefixJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        // The launcher and, beside it, the loader and the server the layer runs.
        const std::string log = tmp.file("calls.log");
        const std::string loader = "#!/bin/sh\n"
                                   "echo \"wine64 $* display=[${DISPLAY:-}]\" >> '" + log + "'\n"
                                   "if [ \"$1\" = wineboot.exe ]; then\n"
                                   "  sleep \"$(cat '" + tmp.file("boot-seconds") + "' 2>/dev/null || echo 0)\"\n"
                                   "  fails=$(cat '" + tmp.file("boot-fails") + "' 2>/dev/null || echo 0)\n"
                                   "  if [ \"$fails\" -gt 0 ]; then echo $((fails - 1)) > '" + tmp.file("boot-fails") + "'; exit 3; fi\n"
                                   "  mkdir -p \"$WINEPREFIX\" && : > \"$WINEPREFIX/system.reg\"\n"
                                   "fi\n";
        script("bin/wine", "#!/bin/sh\nexit 0\n");
        script("bin/wine64", loader);
        script("bin/wineserver", "#!/bin/sh\necho \"wineserver $*\" >> '" + log + "'\n");
        Wine::setLauncher(tmp.file("bin/wine"));
        Wine::setPrefix(prefix);
        // The locale Wine runs with counts as built: no localedef in these tests.
        writeBytes(prefix + "-locale/zh_CN.UTF-8/LC_CTYPE", "");
        qunsetenv("TENRIK_PREPARE_WINE");
    }
    void TearDown() override
    {
        WinePrefixJob::stop();
        Wine::allowPrefixWork();
        Wine::setLauncher({});
        Wine::setPrefix({});
        qunsetenv("TENRIK_PREPARE_WINE");
    }
    void script(const std::string &relative, const std::string &text)
    {
        writeBytes(tmp.path() / relative, text);
        chmod(tmp.file(relative).c_str(), 0755);
    }
    void bootTakes(int seconds) { writeBytes(tmp.path() / "boot-seconds", std::to_string(seconds) + "\n"); }
    void bootFails(int times) { writeBytes(tmp.path() / "boot-fails", std::to_string(times) + "\n"); }
    size_t boots() const
    {
        const std::string log = calls();
        size_t n = 0;
        for (size_t at = log.find("wineboot.exe"); at != std::string::npos; at = log.find("wineboot.exe", at + 1))
            ++n;
        return n;
    }
    std::string calls() const { return readBytes(tmp.path() / "calls.log"); }
    static LoadingWidget2 *spinnerOver(QWidget &w)
    {
        return w.findChild<LoadingWidget2 *>(QString(), Qt::FindDirectChildrenOnly);
    }

    TempDir tmp;
    const std::string prefix = tmp.file("data/Tenrik/wine");
};

const QString kCaption = QStringLiteral("正在准备 Wine 运行环境，仅首次需要…");

} // namespace

TEST_F(WinePrefixJobTest, MadeInTheBackgroundOnceAskedWithoutADisplay)
{
    qputenv("DISPLAY", ":99");
    QWidget window;
    window.resize(400, 300);
    WinePrefixJob::install(&window);
    window.show();
    // A making started now would have called Wine well within this second.
    EXPECT_FALSE(guitest::spinUntil([&] { return !calls().empty(); }, 1000)) << "nothing until asked";

    WinePrefixJob::prepareAhead();
    WinePrefixJob::prepareAhead(); // asked twice (a second first paint): one making
    ASSERT_TRUE(guitest::spinUntil([] { return Wine::prefixReady(); })) << calls();
    EXPECT_NE(calls().find("wine64 wineboot.exe --init display=[]"), std::string::npos) << calls();
    EXPECT_EQ(boots(), 1u) << calls();
    EXPECT_EQ(spinnerOver(window), nullptr) << "nobody waited, nothing covered the window";
    // Ready: a launch neither waits nor makes anything.
    const std::string before = calls();
    EXPECT_TRUE(Wine::ensurePrefix());
    EXPECT_EQ(calls(), before);
    // A quit after the making ends nothing of Wine's.
    WinePrefixJob::stop();
    EXPECT_EQ(calls().find("wineserver -k"), std::string::npos) << calls();
    qunsetenv("DISPLAY");
}

TEST_F(WinePrefixJobTest, AWaitingLaunchShowsTheCaptionOverTheDialogInFrontUntilThePrefixIsReady)
{
    qputenv("TENRIK_PREPARE_WINE", "0");
    bootTakes(2);
    QWidget window;
    window.resize(600, 400);
    WinePrefixJob::install(&window);
    window.show();
    WinePrefixJob::prepareAhead();
    QDialog details(&window);
    details.resize(400, 300);
    details.setWindowModality(Qt::ApplicationModal);
    details.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls(), "") << "the seam leaves the prefix to the first need";

    // Two waiting at once (a launch and a module installer): one spinner, until both are done.
    bool first = false, second = false;
    std::thread launch([&] { first = Wine::ensurePrefix(); });
    std::thread installer([&] { second = Wine::ensurePrefix(); });
    ASSERT_TRUE(guitest::spinUntil([&] { return spinnerOver(details) != nullptr; }));
    EXPECT_EQ(spinnerOver(details)->text(), kCaption);
    EXPECT_EQ(details.findChildren<LoadingWidget2 *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(spinnerOver(window), nullptr) << "the dialog in front is covered, not the window behind it";
    ASSERT_TRUE(guitest::spinUntil([&] { return spinnerOver(details) == nullptr; }));
    launch.join();
    installer.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(Wine::prefixReady());
    // The second caller waited for the first one's making instead of making it again.
    EXPECT_EQ(boots(), 1u) << calls();
}

TEST_F(WinePrefixJobTest, AFailedPreparationIsLoggedAndTheLaunchTriesOnceMore)
{
    bootFails(2);
    QWidget window;
    WinePrefixJob::install(&window);
    {
        LogCapture log;
        window.show();
        WinePrefixJob::prepareAhead();
        ASSERT_TRUE(guitest::spinUntil([&] { return log.contains("W | wine prefix not prepared: "); })) << calls();
        EXPECT_TRUE(log.contains("wineboot failed with code 3")) << log.text();
    }
    EXPECT_FALSE(Wine::prefixReady());
    // A launch then makes its own attempt; failing too, it reports why.
    EXPECT_FALSE(Wine::ensurePrefix());
    EXPECT_EQ(boots(), 2u) << calls();
    // The next one succeeds, and only then is the prefix ready.
    EXPECT_TRUE(Wine::ensurePrefix());
    EXPECT_EQ(boots(), 3u) << calls();
    EXPECT_TRUE(Wine::prefixReady());
}

TEST_F(WinePrefixJobTest, AQuitStopsAMakingUnderWayAtOnceAndEndsWhatItStarted)
{
    bootTakes(20);
    QWidget window;
    WinePrefixJob::install(&window);
    window.show();
    WinePrefixJob::prepareAhead();
    ASSERT_TRUE(guitest::spinUntil([&] { return calls().find("wineboot.exe") != std::string::npos; }));

    QElapsedTimer quit;
    quit.start();
    WinePrefixJob::stop();
    EXPECT_LT(quit.elapsed(), 3000) << "the quit waited for the making";
    EXPECT_FALSE(Wine::prefixReady());
    // The programs wineboot started are told to end, without the quit waiting for them.
    EXPECT_TRUE(guitest::spinUntil([&] { return calls().find("wineserver -k") != std::string::npos; })) << calls();
    // Nothing makes the prefix any more while the program quits.
    const std::string before = calls();
    EXPECT_FALSE(Wine::ensurePrefix());
    EXPECT_EQ(calls(), before);
    EXPECT_EQ(spinnerOver(window), nullptr);
}
