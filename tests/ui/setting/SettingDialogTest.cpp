// The settings dialog: every option through tenrik.cfg, the session autostart entry, the
// download folder's checks and the restart prompts.
#include "CopyableBox.h"
#include "DialogEnv.h"
#include "ModalDriver.h"
#include "SessionSettings.h"
#include "ThemeFiles.h"
#include "UiWait.h"
#include "support/GuiTestEnv.h"
#include "support/LibraryState.h"
#include "support/LockedFile.h"
#include "support/LogCapture.h"

#include "app/Config.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "db/LibraryFault.h"
#include "emulator/DownloadFolder.h"
#include "platform/Autostart.h"
#include "support/TempDir.h"
#include "support/TestService.h"
#include "records/UpdateInfo.h"
#include "ui/update/TkUtilUpdate.h"
#include "web/ServiceUrls.h"
#include "ui/base/MainWindowRef.h"
#include "ui/setting/SettingDialog.h"
#include "ui/widgets/MessageBox2.h"
#include "ui/widgets/QtToast.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <functional>

namespace fs = std::filesystem;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::writeBytes;

namespace {

template <class W>
W *child(const QWidget &w, const char *name)
{
    auto *c = w.findChild<W *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Answers the next message box with `button` once it is up; false when none came.
class BoxAnswer
{
public:
    explicit BoxAnswer(QMessageBox::StandardButton button)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this, button] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<MessageBox2 *>(w);
                if (!box || !box->isVisible())
                    continue;
                auto *m = box->findChild<QMessageBox *>();
                text = m->text();
                ++seen;
                m->button(button)->click();
                return;
            }
        });
        m_poll.start();
    }
    int seen = 0;
    QString text;

private:
    QTimer m_poll;
};

class SettingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        tenrik::test::useTheme("night");
        setenv("XDG_CONFIG_HOME", config.file("xdg").c_str(), 1);
        Config &c = Config::instance();
        c.RomPath = guitest::home().wfile("Games");
        c.Lang = 1;
        c.NextLang = 1;
        c.Theme = 1;
        c.IsTray = false;
        c.ControlMode = 0;
        c.CheckUpdate = false;
        c.Startup = false;
        Config::save(Config::Change::ProgramRecord);
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // The settings as the next start reads them from the file.
    static Config reread()
    {
        Config c;
        c.load();
        return c;
    }
    static QStringList toasts(const QWidget &w)
    {
        QStringList texts;
        for (QtToast *t : w.findChildren<QtToast *>())
            texts << t->text();
        return texts;
    }

    TempDir config;
};

} // namespace

TEST_F(SettingTest, EveryOptionIsShownFromAndStoredToTheSettingsFile)
{
    const struct
    {
        bool tray;
        int mode;
        const char *modeButton;
        bool checkUpdate;
    } cases[] = {
        {true, 1, "rbGamepad", true},
        {false, 2, "rbKeyboard", false},
        {true, 0, "rbAuto", false},
    };
    for (const auto &c : cases) {
        {
            SettingDialog d;
            child<QRadioButton>(d, c.tray ? "rbTray" : "rbExitApp")->click();
            child<QRadioButton>(d, c.modeButton)->click();
            child<QRadioButton>(d, c.checkUpdate ? "rbUpdateStartup" : "rbUpdateManual")->click();
            // Set without the restart prompt, which the clicks below test.
            child<QRadioButton>(d, "rbEN")->setChecked(true);
            child<QRadioButton>(d, "rbThemeDark")->setChecked(true);
            d.reject();
        }
        const Config stored = reread();
        EXPECT_EQ(stored.IsTray, c.tray);
        EXPECT_EQ(stored.ControlMode, c.mode);
        EXPECT_EQ(stored.CheckUpdate, c.checkUpdate);
        EXPECT_EQ(stored.NextLang, 2);
        EXPECT_EQ(stored.Theme, 2);
        EXPECT_EQ(stored.RomPath, guitest::home().wfile("Games"));

        // Shown back as stored.
        SettingDialog again;
        EXPECT_TRUE(child<QRadioButton>(again, c.tray ? "rbTray" : "rbExitApp")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(again, c.modeButton)->isChecked());
        EXPECT_TRUE(child<QRadioButton>(again, c.checkUpdate ? "rbUpdateStartup" : "rbUpdateManual")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(again, "rbThemeDark")->isChecked());
        // The language shown is the one running, not the one the next start loads.
        EXPECT_TRUE(child<QRadioButton>(again, "rbCN")->isChecked());
        EXPECT_FALSE(child<QRadioButton>(again, "rbTW")->isVisibleTo(&again));
        EXPECT_EQ(child<QLineEdit>(again, "edtPath")->text().toStdWString(), guitest::home().wfile("Games"));
        Config::instance().Theme = 1;
        again.reject();
        Config::instance().Theme = 1;
        Config::save(Config::Change::ProgramRecord);
    }
}

TEST_F(SettingTest, StartWithTheSessionIsTheAutostartEntryReadBack)
{
    const std::string entry = config.file("xdg/autostart/tenrik.desktop");
    {
        SettingDialog d;
        EXPECT_FALSE(child<QCheckBox>(d, "chkStartup")->isChecked());
        child<QCheckBox>(d, "chkStartup")->click();
        d.accept();
    }
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_NE(readBytes(entry).find(QCoreApplication::applicationFilePath().toStdString()), std::string::npos);
    EXPECT_TRUE(reread().Startup);
    {
        SettingDialog d;
        EXPECT_TRUE(child<QCheckBox>(d, "chkStartup")->isChecked());
        child<QCheckBox>(d, "chkStartup")->click();
        d.reject();
    }
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(reread().Startup);

    // An entry that starts nothing (its program is gone) shows as off, whatever the file says.
    writeBytes(entry, "[Desktop Entry]\nType=Application\nExec=" + config.file("gone/tenrik") + "\n");
    Config::instance().Startup = true;
    SettingDialog d;
    EXPECT_FALSE(child<QCheckBox>(d, "chkStartup")->isChecked());
    d.reject();
    Config::instance().Startup = false;
}

// The folder picker itself (Qt's), not the test's stand-in: it opens at the download folder the
// field shows, or in the home folder when that folder is not there, never in the working folder.
TEST_F(SettingTest, TheFolderPickerOpensAtTheDownloadFolderElseAtHome)
{
    ASSERT_NE(QDir::homePath(), QDir::currentPath());
    fs::create_directories(config.file("游戏 库"));
    const struct
    {
        std::string field;
        QString opensIn;
    } cases[] = {
        {config.file("游戏 库"), QString::fromStdString(config.file("游戏 库"))},
        {config.file("gone"), QDir::homePath()},
        {"", QDir::homePath()},
    };
    for (const auto &c : cases) {
        SettingDialog d;
        d.show();
        child<QLineEdit>(d, "edtPath")->setText(QString::fromStdString(c.field));
        QString opened;
        auto ran = tenrik::test::onModal([&](QDialog *picker) {
            if (auto *files = qobject_cast<QFileDialog *>(picker))
                opened = files->directory().absolutePath();
            picker->reject();
        });
        child<QPushButton>(d, "btnPathChange")->click();
        EXPECT_TRUE(*ran) << c.field;
        EXPECT_EQ(opened.toStdString(), c.opensIn.toStdString()) << c.field;
        EXPECT_EQ(child<QLineEdit>(d, "edtPath")->text().toStdString(), c.field) << "cancelled: kept";
        d.reject();
    }
}

TEST_F(SettingTest, DownloadFolderIsTakenOnlyWhenItCanBeUsed)
{
    const std::wstring before = guitest::home().wfile("Games");
    SettingDialog d;
    d.show();
    // A new folder is made, with the local-import folders inside.
    const std::string fresh = config.file("新的 游戏");
    d.pickFolder = [&] { return QString::fromStdString(fresh); };
    child<QPushButton>(d, "btnPathChange")->click();
    EXPECT_EQ(child<QLineEdit>(d, "edtPath")->text().toStdString(), fresh);
    EXPECT_TRUE(d.saveIni());
    EXPECT_EQ(reread().RomPath, config.wfile("新的 游戏"));
    EXPECT_TRUE(fs::is_directory(fresh + "/LocalGame/GBA"));

    // A folder that cannot be made: refused with the message, the last usable one stays.
    LogCapture log;
    d.pickFolder = [] { return QStringLiteral("/proc/no/such/folder"); };
    child<QPushButton>(d, "btnPathChange")->click();
    EXPECT_FALSE(d.saveIni());
    EXPECT_TRUE(toasts(d).contains("无效下载路径，请重新设置"));
    EXPECT_TRUE(log.contains("mkdir /proc/no/such/folder fail")) << log.text();
    EXPECT_EQ(child<QLineEdit>(d, "edtPath")->text().toStdString(), fresh) << "never emptied";
    EXPECT_EQ(reread().RomPath, config.wfile("新的 游戏"));
    // Nor is it stored when the dialog closes.
    d.pickFolder = [] { return QStringLiteral("/proc/no/such/folder"); };
    child<QPushButton>(d, "btnPathChange")->click();
    d.reject();
    EXPECT_EQ(reread().RomPath, config.wfile("新的 游戏"));

    // A folder whose local-import folders cannot be written: refused as well.
    SettingDialog d2;
    d2.show();
    writeBytes(config.file("blocked/LocalGame"), "a file where the folder must go");
    d2.pickFolder = [&] { return QString::fromStdString(config.file("blocked")); };
    child<QPushButton>(d2, "btnPathChange")->click();
    EXPECT_FALSE(d2.saveIni());
    EXPECT_TRUE(toasts(d2).contains("下载路径无权限写入，请选择其它路径"));
    EXPECT_EQ(reread().RomPath, config.wfile("新的 游戏"));
    EXPECT_EQ(Config::instance().RomPath, config.wfile("新的 游戏"));
    d2.reject();
    Config::instance().RomPath = before;
    Config::save(Config::Change::ProgramRecord);
}

// A folder the library holds games in whose drive is away (its empty mount point) is not taken
// either: new games would go to the disk beneath. The dialog says so, naming it.
TEST_F(SettingTest, AFolderWhoseGamesAreAwayIsNotTaken)
{
    const std::wstring before = guitest::home().wfile("Games");
    const std::string point = config.file("mount-point");
    fs::create_directories(point);
    db::Game g;
    g.id = 1999101;
    g.name = "game";
    g.type = 1;
    g.emu_type = 125;
    g.save_menu = point + "/FC/1999101";
    g.filenames = {"a.nes"};
    g.installed = true;
    ASSERT_TRUE(DbUtil::replace(g).ok());
    SettingDialog d;
    d.show();
    d.pickFolder = [&] { return QString::fromStdString(point); };
    child<QPushButton>(d, "btnPathChange")->click();
    EXPECT_FALSE(d.saveIni());
    EXPECT_TRUE(toasts(d).contains(DownloadFolder::missingText(StrUtil::utf8ToWide(point))))
        << toasts(d).join('|').toStdString();
    EXPECT_EQ(reread().RomPath, before);
    EXPECT_TRUE(fs::is_empty(point)) << "written onto the mount point";
    d.reject();
    EXPECT_TRUE(DbUtil::remove<db::Game>(g.id).ok());
}

// A folder chosen while another program holds the library: it cannot say whether its games are
// there (a drive away), so the folder is neither made nor taken, and the dialog says what the file met.
TEST_F(SettingTest, AFolderChosenWhileTheLibraryCannotBeReadIsNotTaken)
{
    const std::wstring before = guitest::home().wfile("Games");
    const std::string away = config.file("away/游戏");
    SettingDialog d;
    d.show();
    d.pickFolder = [&] { return QString::fromStdString(away); };
    child<QPushButton>(d, "btnPathChange")->click();
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(200));
    {
        tenrik::test::HeldLibrary held(DbUtil::filePath());
        ASSERT_EQ(held.refused(), "");
        EXPECT_FALSE(d.saveIni());
    }
    DbUtil::storage().setBusyTimeout(std::chrono::milliseconds(10000));
    EXPECT_EQ(toasts(d), QStringList{LibraryFault::text(QStringLiteral("更改下载路径失败"), db::Fault::Busy)});
    EXPECT_FALSE(fs::exists(away));
    EXPECT_EQ(reread().RomPath, before);
    EXPECT_EQ(child<QLineEdit>(d, "edtPath")->text().toStdWString(), before);
    d.reject();
}

namespace {

// A folder nothing can be written into: immutable for root, whom a read-only mode does not stop;
// read-only otherwise. Writable again when it goes.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(std::string path) : m_path(std::move(path))
    {
        fs::create_directories(m_path);
        if (geteuid() == 0)
            m_immutable = tenrik::test::chattr("+i", m_path).empty();
        else
            fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ~UnwritableFolder()
    {
        if (m_immutable)
            tenrik::test::chattr("-i", m_path);
        else
            fs::permissions(m_path, fs::perms::owner_all);
    }
    // True when a new entry is refused indeed (chattr may be missing, or the file system may
    // not know the flag).
    bool refusesWrites() const
    {
        std::error_code error;
        const bool made = fs::create_directory(m_path + "/probe", error);
        if (made)
            fs::remove(m_path + "/probe", error);
        return !made;
    }

private:
    std::string m_path;
    bool m_immutable = false;
};

} // namespace

// The folder chosen with "更改" and refused: closing the dialog (Escape, the title bar's close)
// keeps it open with the message over it and the folder field focused, showing the folder in
// use again; closing once more keeps that folder, which the program goes on using.
TEST_F(SettingTest, ARefusedDownloadFolderKeepsTheDialogOpenWithItsMessage)
{
    const std::wstring before = guitest::home().wfile("Games");
    UnwritableFolder blocked(config.file("blocked"));
    if (!blocked.refusesWrites())
        GTEST_SKIP() << "this machine cannot make a folder unwritable";
    const struct
    {
        std::string picked;
        const char *message;
    } cases[] = {
        {config.file("blocked"), "下载路径无权限写入，请选择其它路径"},
        {config.file("blocked/new"), "无效下载路径，请重新设置"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picked);
        SettingDialog d;
        d.show();
        d.activateWindow();
        d.pickFolder = [&] { return QString::fromStdString(c.picked); };
        child<QPushButton>(d, "btnPathChange")->click();
        auto *path = child<QLineEdit>(d, "edtPath");
        EXPECT_EQ(path->text().toStdString(), c.picked);

        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible()) << "the dialog stays where the message shows";
        EXPECT_TRUE(toasts(d).contains(QString::fromUtf8(c.message))) << toasts(d).join('|').toStdString();
        EXPECT_EQ(d.focusWidget(), path);
        EXPECT_EQ(path->text().toStdWString(), before);
        EXPECT_EQ(reread().RomPath, before);

        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(reread().RomPath, before);
        EXPECT_EQ(Config::instance().RomPath, before) << "what is stored is what the program uses";
    }
}

// At start with a download folder that cannot be used the dialog opens on its own: it says why
// and names the folder.
TEST_F(SettingTest, OpenedForAnUnusableFolderItSaysWhyAndNamesIt)
{
    const std::string file = config.file("games-is-a-file");
    writeBytes(file, "a file where the download folder should be");
    Config::setRomPath(QString::fromStdString(file).toStdWString());
    SettingDialog d;
    d.explainUnusableFolder();
    d.show();
    const QString expected = QStringLiteral("下载路径无法使用，请重新设置 (%1)").arg(QString::fromStdString(file));
    EXPECT_TRUE(tenrik::test::waitUntil([&] { return toasts(d).contains(expected); }, 5000)) << toasts(d).join('|').toStdString();
    EXPECT_EQ(d.focusWidget(), child<QLineEdit>(d, "edtPath"));
    d.reject();
    Config::setRomPath(guitest::home().wfile("Games"));
    Config::save(Config::Change::ProgramRecord);
}

TEST_F(SettingTest, LanguageOrThemeChangeAsksAndConfirmedEndsWithTheRestartCode)
{
    int exitCode = -1;
    {
        SettingDialog d;
        d.exitProgram = [&](int code) { exitCode = code; };
        d.show();
        {
            BoxAnswer none(QMessageBox::Cancel);
            child<QRadioButton>(d, "rbCN")->click(); // the running language: nothing is asked
            tenrik::test::spin(100);
            EXPECT_EQ(none.seen, 0);
        }
        {
            BoxAnswer cancel(QMessageBox::Cancel);
            child<QRadioButton>(d, "rbEN")->click();
            EXPECT_EQ(cancel.seen, 1);
            EXPECT_EQ(cancel.text, "更改语言需重新打开软件后才生效，是否立即重新打开？");
        }
        EXPECT_EQ(exitCode, -1);
        EXPECT_TRUE(child<QRadioButton>(d, "rbEN")->isChecked()) << "the choice stays";
        EXPECT_TRUE(d.isVisible());
        d.reject();
    }
    EXPECT_EQ(reread().NextLang, 2) << "stored at close, for the next start";

    SettingDialog d;
    d.exitProgram = [&](int code) { exitCode = code; };
    d.show();
    {
        BoxAnswer ok(QMessageBox::Ok);
        child<QRadioButton>(d, "rbThemeDark")->click();
        EXPECT_EQ(ok.seen, 1);
        EXPECT_EQ(ok.text, "更改主题需重新打开软件后才生效，是否立即重新打开？");
    }
    EXPECT_EQ(exitCode, SettingDialog::kRestartCode);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(reread().Theme, 2);
    Config::instance().Theme = 1;
    Config::save(Config::Change::ProgramRecord);
}

// With the settings file out of reach, the message naming it is shown where the player looks: a
// confirmed theme change restarts nothing (the next start would bring the old theme back) and
// the dialog stays with the message; a dialog that closes leaves it over the main window.
TEST_F(SettingTest, ASettingsFileThatCannotBeWrittenIsToldWhereThePlayerLooks)
{
    const std::filesystem::path file = Config::instance().filePath;
    const std::string before = readBytes(file);
    const QStringList message{QString::fromStdString("设置无法保存，重启后本次的更改可能丢失：" + file.string())};
    QWidget window;
    window.resize(900, 640);
    window.show();
    MainWindowRef::set(&window);
    struct Unset
    {
        ~Unset() { MainWindowRef::set(nullptr); }
    } unset;
    {
        tenrik::test::SessionSettings session;
        tenrik::test::LockedFile locked(file);
        if (!locked.refused().empty())
            GTEST_SKIP() << "the settings file cannot be locked here: " << locked.refused();
        int exitCode = -1;
        SettingDialog d;
        d.exitProgram = [&](int code) { exitCode = code; };
        d.show();
        {
            BoxAnswer ok(QMessageBox::Ok);
            child<QRadioButton>(d, "rbThemeDark")->click();
            EXPECT_EQ(ok.seen, 1);
        }
        EXPECT_EQ(exitCode, -1) << "no restart into the theme that runs now";
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(toasts(d), message);
        d.reject();
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(toasts(window).isEmpty()) << "told once in the session";
    }
    {
        tenrik::test::SessionSettings session;
        tenrik::test::LockedFile locked(file);
        SettingDialog d;
        d.show();
        child<QRadioButton>(d, "rbTray")->click();
        d.accept();
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(toasts(d).isEmpty()) << "never seen over a dialog that went away";
        EXPECT_EQ(toasts(window), message);
    }
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(reread().Theme, 1);
    EXPECT_FALSE(reread().IsTray);
}

TEST_F(SettingTest, PagesSwitchStoreAndShowTheLicences)
{
    SettingDialog d;
    auto *stack = child<QStackedWidget>(d, "stack");
    EXPECT_EQ(stack->currentIndex(), 0);
    child<QRadioButton>(d, "rbTray")->click();
    child<QPushButton>(d, "btnLicense")->click();
    EXPECT_EQ(stack->currentWidget()->objectName(), "pageLicense");
    EXPECT_TRUE(reread().IsTray) << "leaving the general page stores it";
    EXPECT_NE(child<QTextEdit>(d, "edtLicense")->toPlainText().indexOf("SDL"), -1);
    child<QPushButton>(d, "btnEmu")->click();
    EXPECT_EQ(stack->currentWidget()->objectName(), "pageEmu");
    child<QPushButton>(d, "btnModule")->click();
    EXPECT_EQ(stack->currentWidget()->objectName(), "pageModule");
    child<QRadioButton>(d, "rbExitApp")->setChecked(true);
    child<QPushButton>(d, "btnRoutine")->click();
    EXPECT_EQ(stack->currentWidget()->objectName(), "pageRoutine");
    EXPECT_TRUE(reread().IsTray) << "going back to the general page stores nothing";
    d.reject();
    EXPECT_FALSE(reread().IsTray);
}

TEST_F(SettingTest, OpenShowsTheDownloadFolderAndCheckNowAsksTheServiceWhateverWasSkipped)
{
    const std::string folder = config.file("游戏 目录");
    fs::create_directories(folder);
    Config::setRomPath(config.wfile("游戏 目录"));
    SettingDialog d;
    d.show();
    {
        tenrik::test::UrlCatcher browser;
        child<QPushButton>(d, "btnPathOpen")->click();
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened.front().scheme(), "file");
        EXPECT_EQ(browser.opened.front().toLocalFile().toStdString(), folder);
    }

    tenrik::test::TestService service;
    const std::string oldUpdate = UPDATE_URL;
    UPDATE_URL = service.url();
    Config::instance().SkipVersion = L"1.0.7";
    struct Shown
    {
        std::string version;
        QWidget *parent = nullptr;
    };
    std::vector<Shown> shown;
    TkUtil::setUpdateDialogRunner([&](const apifox::UpdateInfo &info, QWidget *parent) {
        shown.push_back({info.version, parent});
        return int(QDialog::Rejected);
    });
    // A newer version that the user once chose to skip: a check asked for shows it all the same,
    // over the settings.
    child<QPushButton>(d, "btnUpdate")->click();
    EXPECT_EQ(service.count(tenrik::test::endpoint::version), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().version, "1.0.7");
    EXPECT_EQ(shown.front().parent, &d);
    // The running version: said so over the settings.
    tenrik::test::Fault same;
    same.patch = {{"version", "1.0.6"}};
    service.setFault(tenrik::test::endpoint::version, same);
    child<QPushButton>(d, "btnUpdate")->click();
    EXPECT_EQ(service.count(tenrik::test::endpoint::version), 2u);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(toasts(d).contains(QCoreApplication::translate("TkUtil", "已是最新版本"))) << toasts(d).join('|').toStdString();

    TkUtil::setUpdateDialogRunner({});
    Config::instance().SkipVersion.clear();
    UPDATE_URL = oldUpdate;
    d.reject();
    Config::setRomPath(guitest::home().wfile("Games"));
    Config::save(Config::Change::ProgramRecord);
}

// With no file manager to open it, "打开" names the download folder in text the player can copy,
// also a folder whose name would read as markup.
TEST_F(SettingTest, OpenWithoutAFileManagerTellsTheFolderInCopyableText)
{
    const std::string folder = config.file("游戏 <b>目录</b> & 1");
    fs::create_directories(folder);
    Config::setRomPath(QString::fromStdString(folder).toStdWString());
    SettingDialog d;
    d.show();
    tenrik::test::NoDesktopOpener none;
    tenrik::test::BoxCopy box;
    auto ran = tenrik::test::onModal([&](QDialog *dialog) { box = tenrik::test::copyFromBox(dialog); });
    child<QPushButton>(d, "btnPathOpen")->click();
    ASSERT_TRUE(*ran);
    const QString path = QString::fromStdString(folder);
    EXPECT_TRUE(box.plain);
    EXPECT_EQ(box.text, QCoreApplication::translate("DesktopOpen", "系统未能打开文件夹，请手动打开：\n%1").arg(path));
    EXPECT_TRUE(box.copied.contains(path)) << box.copied.toStdString();
    EXPECT_TRUE(d.isVisible());
}
