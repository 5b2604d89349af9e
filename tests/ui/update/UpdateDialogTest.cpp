// The update dialog with the real download queue against the test service: what it queues,
// what it stores, and what happens once the installer has arrived.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/TestAuthority.h"
#include "support/TestService.h"
#include "support/TlsFileServer.h"
#include "ui/ThemeFiles.h"

#include "app/Config.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "download/TaskStatus.h"
#include "records/UpdateInfo.h"
#include "ui/base/MainWindowRef.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/update/UpdateDialog.h"
#include "ui/widgets/QtToast.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>

#include <filesystem>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;
using tenrik::test::TestAuthority;
using tenrik::test::TestService;
using tenrik::test::TlsFileServer;
using tenrik::test::writeBytes;

namespace {

// The smallest file the process layer takes for a Windows program: "MZ", the PE header offset
// at 0x3C, and "PE\0\0" there.
std::string peBytes()
{
    std::string bytes(0x80, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x40;
    bytes.replace(0x40, 4, std::string("PE\0\0", 4));
    return bytes;
}

class UpdateDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        ASSERT_TRUE(tenrik::test::useTheme("night"));
        DownloadMgr::create();
        FileUtil::clearDir(TkUtil::tmpDir);
        window.resize(900, 640);
        window.show();
        MainWindowRef::set(&window);
        Config::instance().SkipVersion.clear();
    }
    void TearDown() override
    {
        MainWindowRef::set(nullptr);
        Config::instance().SkipVersion.clear();
    }

    apifox::UpdateInfo info(const std::string &url) const
    {
        apifox::UpdateInfo i;
        i.version = "1.0.7";
        i.description = "<p><b>1.0.7</b></p><ul><li>修复若干问题</li></ul>";
        i.downloadurl = url;
        return i;
    }
    static DownloadTaskPtr queued(int64_t id)
    {
        DownloadMgr *mgr = DownloadMgr::instance();
        std::lock_guard lock(mgr->mutex);
        for (const DownloadTaskPtr &t : mgr->tasks)
            if (t->id == id)
                return t;
        return nullptr;
    }
    static int64_t taskOf(UpdateDialog &dialog)
    {
        return dialog.findChild<ProgressButton *>("btnOk")->property("TASK_ID").toLongLong();
    }
    QStringList toastTexts(QWidget &over)
    {
        QStringList texts;
        for (QtToast *t : over.findChildren<QtToast *>())
            texts << t->text();
        return texts;
    }

    TestService service;
    QWidget window;
};

} // namespace

TEST_F(UpdateDialogTest, ShowsTheNotesAndQueuesOneInstallerTaskAtTheAddressAsGiven)
{
    // The https address is kept (nothing listens there: the task is only inspected).
    const std::string url = TestService::closedPortUrl();
    UpdateDialog dialog(info("https" + url.substr(4) + "/pkg/Tenrik-1.0.7.exe?from=check"), &window);
    EXPECT_EQ(dialog.windowTitle(), QCoreApplication::translate("UpdateDialog", "发现新版本"));
    EXPECT_TRUE(dialog.findChild<QTextEdit *>("edtContent")->toHtml().contains("修复若干问题"));
    EXPECT_FALSE(dialog.findChild<QCheckBox *>("cbSkipVersion")->isChecked());
    auto *ok = dialog.findChild<ProgressButton *>("btnOk");
    EXPECT_EQ(ok->text(), QCoreApplication::translate("UpdateDialog", "更新"));

    // The item as it was queued: the worker soon replaces its addresses by the one it reached
    // (none here).
    std::optional<tagDownloadTaskItem> queuedItem;
    const auto connection = QObject::connect(DownloadMgr::instance(), &DownloadMgr::itemAdded, [&](DownloadInfo info) {
        const DownloadTaskPtr t = queued(info.taskId);
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        if (t && t->items.size() == 1 && !queuedItem)
            queuedItem = *t->items.front();
    });
    ok->click();
    QObject::disconnect(connection);
    const int64_t id = taskOf(dialog);
    ASSERT_GT(id, 0);
    const DownloadTaskPtr task = queued(id);
    ASSERT_TRUE(task);
    {
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        ASSERT_EQ(task->items.size(), 1u);
    }
    ASSERT_TRUE(queuedItem);
    {
        const auto &item = *queuedItem;
        ASSERT_EQ(item.urls.size(), 1u);
        EXPECT_EQ(StrUtil::wideToUtf8(item.urls.front().url).substr(0, 8), "https://");
        EXPECT_EQ(item.fileName, L"Tenrik-1.0.7.exe");
        EXPECT_FALSE(item.unzip);
        EXPECT_EQ(item.saveDir, TkUtil::tmpDir);
        EXPECT_EQ(item.itemType, ITEM_INSTALLER);
        EXPECT_EQ(item.targetId, 0);
        EXPECT_TRUE(item.md5.empty());
    }
    EXPECT_EQ(StrUtil::wideToUtf8(task->name), "Tenrik模拟器v1.0.7");

    // A second click, on "就绪", takes the waiting download back and starts no other.
    int added = 0;
    const auto counting = QObject::connect(DownloadMgr::instance(), &DownloadMgr::itemAdded, [&] { ++added; });
    ok->click();
    QObject::disconnect(counting);
    EXPECT_EQ(added, 0);
    EXPECT_NE(taskOf(dialog), id);
}

// An https address is fetched over TLS. While the server's certificate does not verify (its
// authority not yet handed over) the update fails with the reason, nothing reaches the server,
// and the next click starts a new task; once trusted, that one brings the installer.
TEST_F(UpdateDialogTest, AnHttpsUpdateIsVerifiedAndAFailedOneCanBeStartedAgain)
{
    tenrik::test::TempDir tmp;
    TestAuthority authority(tmp.file("authority"));
    ASSERT_TRUE(authority.valid());
    TlsFileServer server(authority.issue("update", {"IP:127.0.0.1"}));
    ASSERT_TRUE(server.valid());
    server.addFile("/pkg/Tenrik-1.0.7.exe", "this is not a program");
    std::optional<int> exitCode;
    UpdateDialog dialog(info(server.url("/pkg/Tenrik-1.0.7.exe")), &window);
    dialog.exitProgram = [&](int code) { exitCode = code; };
    dialog.show();
    auto *ok = dialog.findChild<ProgressButton *>("btnOk");

    ok->click();
    const int64_t first = taskOf(dialog);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(guitest::spinUntil([&] { return !toastTexts(dialog).isEmpty(); }, 30000));
    const QString reason = QCoreApplication::translate("DownloadMgr", "网络错误") + " (SSL server verification failed)";
    EXPECT_EQ(toastTexts(dialog).first(), reason);
    EXPECT_EQ(taskOf(dialog), 0);
    EXPECT_EQ(ok->text(), QCoreApplication::translate("UpdateDialog", "更新"));
    EXPECT_TRUE(guitest::spinUntil([&] { return !queued(first); }, 10000));
    EXPECT_EQ(server.requestCount(), 0);

    const TestAuthority::Trust trust(authority);
    ok->click();
    const int64_t second = taskOf(dialog);
    EXPECT_GT(second, first);
    const QString notStarted = QCoreApplication::translate("UpdateDialog", "安装程序未能启动：%1").arg(QString());
    ASSERT_TRUE(guitest::spinUntil(
        [&] { return toastTexts(dialog).filter(notStarted).size() == 1; }, 30000))
        << toastTexts(dialog).join("\n").toStdString();
    EXPECT_EQ(tenrik::test::readBytes(StrUtil::wideToUtf8(TkUtil::tmpDir) + "/Tenrik-1.0.7.exe"), "this is not a program");
    EXPECT_FALSE(exitCode);
}

// A click on "就绪" takes the waiting update back; the dialog lets go of it as of a failed one
// (without a message: the user asked for it) and the next "更新" starts a new download.
TEST_F(UpdateDialogTest, AnUpdateTakenBackWhileQueuedCanBeStartedAgain)
{
    // The worker waits on the first answer, so the task is still "就绪" when clicked.
    tenrik::test::Fault slow;
    slow.delayMs = 3000;
    service.setFault("/Tenrik-1.0.7.exe", slow);
    service.addFile("/Tenrik-1.0.7.exe", "this is not a program");
    UpdateDialog dialog(info(service.url() + "/Tenrik-1.0.7.exe"), &window);
    dialog.exitProgram = [](int) {};
    dialog.show();
    auto *ok = dialog.findChild<ProgressButton *>("btnOk");
    QTest::mouseClick(ok, Qt::LeftButton);
    const int64_t first = taskOf(dialog);
    ASSERT_GT(first, 0);
    ASSERT_EQ(ok->text(), ProgressButton::tr("就绪"));

    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(taskOf(dialog), 0) << "the click that took it back starts nothing";
    EXPECT_EQ(ok->text(), QCoreApplication::translate("UpdateDialog", "更新"));
    EXPECT_TRUE(toastTexts(dialog).isEmpty());
    // The worker may hold the task (asking for its size); it then lets it go itself, and what
    // it announced on the way is delivered before the next click.
    ASSERT_TRUE(guitest::spinUntil(
        [&] { return !queued(first) && DownloadMgr::instance()->currentTaskId() != first; }, 20000));
    guitest::spinUntil([] { return false; }, 200);

    QTest::mouseClick(ok, Qt::LeftButton);
    const int64_t second = taskOf(dialog);
    EXPECT_GT(second, first);
    EXPECT_TRUE(queued(second));
    EXPECT_EQ(ok->taskId, static_cast<uint64_t>(second));
}

// A running update download removed elsewhere (not by a click of the dialog): the dialog lets go
// of it, and the next click on "更新" starts a new download.
TEST_F(UpdateDialogTest, AnUpdateRemovedElsewhereLeavesTheNextClickToStartANewOne)
{
    tenrik::test::Fault slow;
    slow.chunkDelayMs = 100;
    service.setFault("/Tenrik-1.0.7.exe", slow);
    service.addFile("/Tenrik-1.0.7.exe", std::string(1024 * 1024, 'u'));
    UpdateDialog dialog(info(service.url() + "/Tenrik-1.0.7.exe"), &window);
    dialog.exitProgram = [](int) {};
    dialog.show();
    auto *ok = dialog.findChild<ProgressButton *>("btnOk");
    QTest::mouseClick(ok, Qt::LeftButton);
    const int64_t first = taskOf(dialog);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(guitest::spinUntil([&] { return ok->text() == ProgressButton::tr("暂停"); }, 30000));

    DownloadMgr::remove(static_cast<int32_t>(first));
    ASSERT_TRUE(guitest::spinUntil([&] { return taskOf(dialog) == 0; }, 10000));
    EXPECT_EQ(ok->text(), QCoreApplication::translate("UpdateDialog", "更新"));
    ASSERT_TRUE(guitest::spinUntil(
        [&] { return !queued(first) && DownloadMgr::instance()->currentTaskId() != first; }, 20000));
    guitest::spinUntil([] { return false; }, 200);

    QTest::mouseClick(ok, Qt::LeftButton);
    const int64_t second = taskOf(dialog);
    EXPECT_GT(second, first) << "the click was swallowed";
    EXPECT_TRUE(queued(second));
    EXPECT_EQ(ok->taskId, static_cast<uint64_t>(second));
}

// In both languages "更新" stands as tall as "取消" beside it, its caption whole, however long the
// box's caption before them.
TEST_F(UpdateDialogTest, TheUpdateButtonIsAsTallAsCancelInBothLanguages)
{
    // The theme's style sheet, as the program applies it.
    QFile sheet(QStringLiteral(":/style.css"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    for (const char *translation : {"", ":/i18n/tk_en.qm"}) {
        QTranslator translator;
        if (*translation) {
            ASSERT_TRUE(translator.load(translation));
            QCoreApplication::installTranslator(&translator);
        }
        {
            UpdateDialog dialog(info(service.url() + "/Tenrik-1.0.7.exe"), &window);
            dialog.show();
            QCoreApplication::processEvents();
            auto *ok = dialog.findChild<ProgressButton *>("btnOk");
            auto *cancel = dialog.findChild<QPushButton *>("btnCancel");
            auto *skip = dialog.findChild<QCheckBox *>("cbSkipVersion");
            EXPECT_EQ(ok->height(), cancel->height()) << translation << " " << ok->text().toStdString();
            EXPECT_GE(ok->width(), ok->fontMetrics().horizontalAdvance(ok->text())) << translation;
            EXPECT_GE(skip->width(), skip->sizeHint().width()) << translation;
            EXPECT_EQ(ok->text(), QCoreApplication::translate("UpdateDialog", "更新"));
        }
        if (*translation)
            QCoreApplication::removeTranslator(&translator);
    }
    qApp->setStyleSheet(QString());
}

TEST_F(UpdateDialogTest, AZipInstallerUnpacksIntoAFolderOfItsOwnAndClosingRemovesTheDownload)
{
    // Slow enough that the download is still running when the dialog closes.
    tenrik::test::Fault slow;
    slow.chunkDelayMs = 200;
    service.setFault("/Tenrik-1.0.7.zip", slow);
    service.addFile("/Tenrik-1.0.7.zip", std::string(512 * 1024, 'z'));
    int64_t id = 0;
    {
        UpdateDialog dialog(info(service.url() + "/Tenrik-1.0.7.zip"), &window);
        dialog.findChild<ProgressButton *>("btnOk")->click();
        id = taskOf(dialog);
        const DownloadTaskPtr task = queued(id);
        ASSERT_TRUE(task);
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        EXPECT_TRUE(task->items.front()->unzip);
        EXPECT_EQ(task->items.front()->saveDir, UpdateDialog::saveDir(true));
        EXPECT_NE(UpdateDialog::saveDir(true), TkUtil::tmpDir);
    }
    // The dialog is gone: its download leaves the queue (at once, or when the worker lets go).
    EXPECT_TRUE(guitest::spinUntil([&] { return !queued(id); }, 10000));
}

TEST_F(UpdateDialogTest, SkipVersionStoresTheOfferedVersionOrNothing)
{
    UpdateDialog dialog(info("http://127.0.0.1/x.exe"), &window);
    dialog.show();
    auto *box = dialog.findChild<QCheckBox *>("cbSkipVersion");
    const auto stored = [] { return tenrik::test::readBytes(guitest::home().file("app/tenrik.cfg")); };
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    EXPECT_EQ(Config::instance().SkipVersion, L"1.0.7");
    EXPECT_NE(stored().find("SkipVersion=1.0.7"), std::string::npos);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_EQ(Config::instance().SkipVersion, L"");
    EXPECT_EQ(stored().find("SkipVersion=1.0.7"), std::string::npos);
}

TEST_F(UpdateDialogTest, AnInstallerThatCannotStartIsShownAndTheProgramKeepsRunning)
{
    // Arrives complete, but is no program at all.
    service.addFile("/Tenrik-1.0.7.exe", "this is not a program");
    std::optional<int> exitCode;
    UpdateDialog dialog(info(service.url() + "/Tenrik-1.0.7.exe"), &window);
    dialog.exitProgram = [&](int code) { exitCode = code; };
    dialog.show();
    dialog.findChild<ProgressButton *>("btnOk")->click();
    ASSERT_TRUE(guitest::spinUntil([&] { return !toastTexts(dialog).isEmpty(); }, 30000));
    EXPECT_TRUE(toastTexts(dialog).first().startsWith(
        QCoreApplication::translate("UpdateDialog", "安装程序未能启动：%1").arg(QString())))
        << toastTexts(dialog).first().toStdString();
    EXPECT_FALSE(exitCode) << "the program does not end without a running installer";
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(UpdateDialogTest, TheInstallerStartedIsTheCompleteDownloadOrTheOneProgramOfThePackage)
{
    std::string why;
    DownloadInfo done;
    done.status = FINISHED;
    done.currentFile = TkUtil::tmpDir + L"/Tenrik-1.0.7.exe";
    done.totalSize = 0x80;
    EXPECT_TRUE(UpdateDialog::installerOf(done, false, why).empty());
    EXPECT_EQ(why, "the downloaded installer is missing");

    writeBytes(StrUtil::wideToUtf8(done.currentFile), peBytes().substr(0, 0x50));
    EXPECT_TRUE(UpdateDialog::installerOf(done, false, why).empty());
    EXPECT_EQ(why, "the downloaded installer is incomplete (80 of 128 bytes)");
    writeBytes(StrUtil::wideToUtf8(done.currentFile), peBytes());
    EXPECT_EQ(UpdateDialog::installerOf(done, false, why), done.currentFile);

    // A package: its one Windows program, whatever else it holds.
    const std::string dir = StrUtil::wideToUtf8(UpdateDialog::saveDir(true));
    writeBytes(dir + "/readme.txt", "notes");
    EXPECT_TRUE(UpdateDialog::installerOf(done, true, why).empty());
    EXPECT_EQ(why, "the update package holds no installer");
    writeBytes(dir + "/TenrikSetup.exe", peBytes());
    EXPECT_EQ(StrUtil::wideToUtf8(UpdateDialog::installerOf(done, true, why)), dir + "/TenrikSetup.exe");
    writeBytes(dir + "/uninstall.exe", peBytes());
    EXPECT_TRUE(UpdateDialog::installerOf(done, true, why).empty());
    EXPECT_EQ(why, "the update package holds more than one program");
}
