// The settings dialog's emulator and module rows: a real download of an emulator package from
// the test service, its uninstall (only ever inside the package's own folder), the reset of the
// user's configuration, the run of the emulator alone, and the module rows' install button.
#include "CopyableBox.h"
#include "DialogEnv.h"
#include "ModalDriver.h"
#include "ThemeFiles.h"
#include "QueueProbe.h"
#include "UiWait.h"
#include "support/ArchiveFixtures.h"
#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"
#include "support/ServiceFixtures.h"
#include "support/TempDir.h"
#include "support/TestService.h"

#include "app/TkUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/ModuleUtil.h"
#include "download/TaskStatus.h"
#include "emulator/EmulatorUtil.h"
#include "ui/base/SignalMgr.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/setting/EmuItemWidget.h"
#include "ui/setting/ModuleItemWidget.h"
#include "ui/setting/SettingDialog.h"
#include "ui/widgets/MessageBox2.h"
#include "ui/widgets/QtToast.h"
#include "ui/widgets/SlicedFill.h"
#include "web/ServiceUrls.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;
using tenrik::test::liveTasksWithItem;
using tenrik::test::missingModule;
using tenrik::test::queuedStatus;
using tenrik::test::readBytes;
using tenrik::test::writeBytes;

namespace {

// Answers every message box with `button` while it lives; counts them.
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
                texts << m->text();
                m->button(button)->click();
                return;
            }
        });
        m_poll.start();
    }
    QStringList texts;

private:
    QTimer m_poll;
};

db::Emulator fceux(const std::string &url)
{
    db::Emulator e;
    e.id = 1250002;
    e.name = "fceux";
    e.version = "2.6.4";
    e.desc = "NES";
    e.emu_type = 125;
    e.executes = {"fceux.exe"};
    e.download_url = url;
    return e;
}

class RowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        ASSERT_TRUE(tenrik::test::useTheme("night"));
        if (!SignalMgr::instance())
            new SignalMgr; // lives until exit, as the main window's would
        DownloadMgr::create();
        EXPECT_TRUE(DbUtil::removeAll<db::Emulator>().ok());
        ModuleUtil::setModules({});
        fs::remove_all(guitest::home().file("app/Emulator"));
    }
    void TearDown() override
    {
        EmuItemWidget::setRunner({});
        removeAllTasks();
    }

    static std::string dirOf(const db::Emulator &e)
    {
        return fs::path(EmulatorUtil::getEmulatorDir(static_cast<int>(e.emu_type), e.name)).string();
    }
    template <class W>
    static W *child(QWidget *w, const char *name)
    {
        auto *c = w->findChild<W *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // A package of the files on the service; a slow one is large and sent in slow pieces.
    void servePackage(const std::string &path, const std::vector<std::pair<std::string, std::string>> &files,
                      bool slow = false)
    {
        tenrik::test::ZipBuilder zip;
        for (const auto &[name, data] : files)
            zip.addFile(name, data);
        if (slow) {
            std::string noise(256 * 1024, '\0');
            uint32_t x = 7;
            for (char &c : noise) {
                x = x * 1103515245u + 12345u;
                c = static_cast<char>(x >> 24);
            }
            zip.addFile("data.bin", noise);
            tenrik::test::Fault fault;
            fault.chunkDelayMs = 60;
            service.setFault(path, fault);
        }
        service.addFile(path, zip.bytes());
    }
    // Nothing queued here runs on into a later test.
    static void removeAllTasks()
    {
        std::vector<int32_t> ids;
        {
            std::lock_guard lock(DownloadMgr::instance()->mutex);
            for (const auto &task : DownloadMgr::instance()->tasks)
                if (task->status != REMOVED && task->status != FINISHED && task->status != FAILED)
                    ids.push_back(task->id);
        }
        for (int32_t id : ids)
            DownloadMgr::remove(id);
    }

    tenrik::test::TestService service;
};

} // namespace

TEST_F(RowsTest, DownloadInstallsThePackageAndUninstallEmptiesOnlyItsFolder)
{
    // Sent slowly, so that the row can be clicked while its package downloads.
    servePackage("/emu/fceux.zip", {{"fceux.exe", "MZ program"}, {"KeyBoardCfg/keys.ini", "A=1\n"}}, true);
    const db::Emulator emu = fceux(service.url() + "/emu/fceux.zip");
    ASSERT_TRUE(DbUtil::replace(emu).ok());
    // A neighbour package of the same platform must survive the uninstall.
    writeBytes(guitest::home().file("app/Emulator") + "/" + fs::path(dirOf(emu)).parent_path().filename().string()
                   + "/other/keep.txt",
               "x");
    const fs::path neighbour = fs::path(dirOf(emu)).parent_path() / "other" / "keep.txt";
    ASSERT_TRUE(fs::exists(neighbour));

    SettingDialog dialog;
    dialog.initEmuViewIfNeed();
    auto *list = child<QListWidget>(&dialog, "lstEmu");
    ASSERT_EQ(list->count(), 1);
    auto *row = qobject_cast<EmuItemWidget *>(list->itemWidget(list->item(0)));
    ASSERT_NE(row, nullptr);
    auto *status = child<QLabel>(row, "lblStatus");
    EXPECT_EQ(child<QLabel>(row, "lblName")->text(), QStringLiteral("fceux(FC)"));
    EXPECT_EQ(child<QLabel>(row, "lblVersion")->text(), QStringLiteral("v2.6.4"));
    EXPECT_EQ(status->text(), EmuItemWidget::tr("未安装"));
    ProgressButton *download = row->downloadButton();
    EXPECT_FALSE(download->isHidden());
    EXPECT_TRUE(child<QToolButton>(row, "tbRemove")->isHidden());

    download->click();
    const uint64_t task = download->taskId;
    EXPECT_NE(task, 0u);
    // A click while it downloads pauses the task, the next resumes it: neither starts another.
    ASSERT_TRUE(guitest::spinUntil([&] { return download->text() == ProgressButton::tr("暂停"); }, 30000))
        << download->text().toStdString();
    download->click();
    EXPECT_EQ(queuedStatus(static_cast<int32_t>(task)), PAUSE);
    ASSERT_TRUE(guitest::spinUntil([&] { return download->text() == ProgressButton::tr("恢复"); }));
    download->click();
    EXPECT_NE(queuedStatus(static_cast<int32_t>(task)), PAUSE);
    EXPECT_EQ(download->taskId, task);
    EXPECT_EQ(liveTasksWithItem(1125), 1);
    ASSERT_TRUE(guitest::spinUntil([&] { return status->text() == EmuItemWidget::tr("已安装"); }, 30000))
        << download->text().toStdString();
    EXPECT_TRUE(fs::exists(dirOf(emu) + "/fceux.exe"));
    EXPECT_TRUE(download->isHidden());
    for (const char *tool : {"tbReset", "tbRemove", "tbOpen", "tbSetting"})
        EXPECT_FALSE(child<QToolButton>(row, tool)->isHidden()) << tool;

    // Reset takes the user's stores only.
    writeBytes(dirOf(emu) + "/UserKeyBoardCfg/keys.ini", "mine");
    writeBytes(dirOf(emu) + "/UserGamePadCfg/keys.ini", "mine");
    {
        BoxAnswer ok(QMessageBox::Ok);
        child<QToolButton>(row, "tbReset")->click();
        EXPECT_EQ(ok.texts, QStringList{EmuItemWidget::tr("确认重置配置？")});
    }
    EXPECT_FALSE(fs::exists(dirOf(emu) + "/UserKeyBoardCfg"));
    EXPECT_FALSE(fs::exists(dirOf(emu) + "/UserGamePadCfg"));
    EXPECT_TRUE(fs::exists(dirOf(emu) + "/KeyBoardCfg/keys.ini"));

    // Cancel keeps everything; Ok uninstalls.
    {
        BoxAnswer cancel(QMessageBox::Cancel);
        child<QToolButton>(row, "tbRemove")->click();
        EXPECT_EQ(cancel.texts.size(), 1);
    }
    EXPECT_TRUE(fs::exists(dirOf(emu) + "/fceux.exe"));
    QSignalSpy removed(SignalMgr::instance(), &SignalMgr::emulatorRemoved);
    {
        BoxAnswer ok(QMessageBox::Ok);
        child<QToolButton>(row, "tbRemove")->click();
        EXPECT_EQ(ok.texts, QStringList{EmuItemWidget::tr("确认删除模拟器【%1】?").arg("fceux")});
    }
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).value<uint64_t>(), 1250002u);
    EXPECT_TRUE(fs::is_directory(dirOf(emu)));
    EXPECT_TRUE(fs::is_empty(dirOf(emu)));
    EXPECT_TRUE(fs::exists(neighbour));
    db::Emulator stored;
    ASSERT_TRUE(DbUtil::getById<db::Emulator>(emu.id, stored).found());
    EXPECT_FALSE(stored.installed);
    EXPECT_EQ(status->text(), EmuItemWidget::tr("未安装"));
    EXPECT_FALSE(download->isHidden());
    EXPECT_EQ(download->text(), EmuItemWidget::tr("下载"));
}

TEST_F(RowsTest, AnUninstallNeverEmptiesAFolderThatIsNotThePackagesOwn)
{
    // Names from the service that would make the package folder the platform's folder, or one
    // above it.
    for (const char *name : {"", ".", "..", "../..", "a/..", "x\\..\\.."}) {
        db::Emulator emu = fceux("");
        emu.name = name;
        emu.installed = true;
        ASSERT_TRUE(DbUtil::replace(emu).ok());
        const std::string platformDir = guitest::home().file("app/Emulator/FC");
        writeBytes(platformDir + "/fceux/keep.txt", "x");
        writeBytes(guitest::home().file("app/Emulator/keep.txt"), "x");
        EmuItemWidget row(emu);
        BoxAnswer ok(QMessageBox::Ok);
        row.findChild<QToolButton *>("tbRemove")->click();
        row.findChild<QToolButton *>("tbReset")->click();
        EXPECT_EQ(ok.texts.size(), 2) << name;
        EXPECT_TRUE(fs::exists(platformDir + "/fceux/keep.txt")) << name;
        EXPECT_TRUE(fs::exists(guitest::home().file("app/Emulator/keep.txt"))) << name;
        EXPECT_TRUE(fs::exists(guitest::home().file("app/tenrik.db"))) << name;
        db::Emulator stored;
        ASSERT_TRUE(DbUtil::getById<db::Emulator>(emu.id, stored).found());
        EXPECT_FALSE(stored.installed) << "the library still records the uninstall";
    }
    // An unknown platform is named so, and has no folder to touch.
    db::Emulator unknown = fceux("");
    unknown.emu_type = 999;
    EmuItemWidget row(unknown);
    EXPECT_EQ(row.findChild<QLabel *>("lblName")->text(), QStringLiteral("fceux(UNKNOW)"));
}

TEST_F(RowsTest, TheEmulatorRunsAloneOffTheWindowThreadAndOnlyOnceAtATime)
{
    db::Emulator emu = fceux("");
    emu.installed = true;
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    std::atomic<bool> onGuiThread{false};
    QThread *gui = QThread::currentThread();
    EmuItemWidget::setRunner([&](const db::Emulator &row) {
        onGuiThread = onGuiThread || QThread::currentThread() == gui;
        EXPECT_EQ(row.name, "fceux");
        ++runs;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    });
    EmuItemWidget row(emu);
    row.show();
    auto *setting = row.findChild<QToolButton *>("tbSetting");
    QTimer::singleShot(0, [&] {
        // While the first run waits, the window answers and a second click starts nothing.
        setting->click();
        QTimer::singleShot(200, [&] { release = true; });
    });
    setting->click();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(onGuiThread.load());
    release = false;
    QTimer::singleShot(50, [&] { release = true; });
    setting->click();
    EXPECT_EQ(runs.load(), 2);
}

TEST_F(RowsTest, ModuleRowsAskBeforeARestartingInstallAndShowTheFinishedInstall)
{
    apifox::ModuleItem dx;
    dx.id = 3;
    dx.name = "DirectX9";
    dx.desc = "d3dx9";
    dx.url = "http://127.0.0.1:9/dx.exe";
    apifox::ModuleItem vs = dx;
    vs.id = 4;
    vs.name = "VS2015-2022 x86";
    ModuleUtil::setModules({dx, vs});
    SettingDialog dialog;
    dialog.initModuleViewIfNeed();
    auto *list = child<QListWidget>(&dialog, "lstModule");
    ASSERT_EQ(list->count(), 2);
    auto *dxRow = qobject_cast<ModuleItemWidget *>(list->itemWidget(list->item(0)));
    auto *vsRow = qobject_cast<ModuleItemWidget *>(list->itemWidget(list->item(1)));
    ASSERT_TRUE(dxRow && vsRow);
    EXPECT_EQ(child<QLabel>(dxRow, "lblStatus")->text(), ModuleItemWidget::tr("未安装"));
    EXPECT_EQ(dxRow->installButton()->text(), ModuleItemWidget::tr("下载"));
    EXPECT_TRUE(dxRow->installButton()->isEnabled());
    // The list's own state was written.
    EXPECT_EQ(ModuleUtil::modules().front()->status(), ModuleUtil::NOT_INSTALLED);

    const auto queued = [](int32_t itemId) { return DownloadMgr::findItem(itemId) != nullptr; };
    {
        BoxAnswer cancel(QMessageBox::Cancel);
        vsRow->installButton()->click();
        EXPECT_EQ(cancel.texts, QStringList{ModuleItemWidget::tr("安装时，将会重启系统，确认安装？")});
    }
    EXPECT_FALSE(queued(10004));
    EXPECT_EQ(vsRow->installButton()->taskId, 0u);

    // A task of the module's (whoever queued it) binds the row's button; its end marks the row.
    DownloadInfo info;
    info.taskId = 987654;
    info.targetId = 3;
    info.itemType = 4;
    info.status = IDLE;
    tenrik::test::queueStandIn(info.taskId);
    emit DownloadMgr::instance()->taskStatusChanged(info);
    EXPECT_EQ(dxRow->installButton()->taskId, 987654u);
    info.status = FINISHED;
    emit DownloadMgr::instance()->taskStatusChanged(info);
    EXPECT_EQ(child<QLabel>(dxRow, "lblStatus")->text(), ModuleItemWidget::tr("已安装"));
    EXPECT_FALSE(dxRow->installButton()->isEnabled());
    EXPECT_EQ(dxRow->installButton()->text(), ModuleItemWidget::tr("修复"));

    // Ok queues the module's download.
    {
        BoxAnswer ok(QMessageBox::Ok);
        vsRow->installButton()->click();
        EXPECT_EQ(ok.texts.size(), 1);
    }
    EXPECT_NE(vsRow->installButton()->taskId, 0u);
    DownloadMgr::remove(static_cast<int32_t>(vsRow->installButton()->taskId));
}

// An ordinary module (no restart) is queued at once; "就绪" takes its waiting task back and the
// row queues it again, as the emulator rows do.
TEST_F(RowsTest, AnOrdinaryModuleStartsWithoutAQuestionAndAQueuedOneIsQueuedAgain)
{
    // A package downloading slowly keeps the worker busy, so the module's task waits.
    servePackage("/emu/gens.zip", {{"gens.exe", "MZ"}}, true);
    db::Emulator slow = fceux(service.url() + "/emu/gens.zip");
    slow.id = 1230002;
    slow.name = "gens";
    slow.emu_type = 123;
    ASSERT_TRUE(DbUtil::replace(slow).ok());
    EmuItemWidget slowRow(slow);
    slowRow.downloadButton()->click();
    ASSERT_TRUE(guitest::spinUntil([&] { return slowRow.downloadButton()->text() == ProgressButton::tr("暂停"); }, 30000))
        << slowRow.downloadButton()->text().toStdString();

    apifox::ModuleItem dx;
    dx.id = 5;
    dx.name = "DirectX9";
    dx.url = service.url() + "/modules/dx.exe";
    ModuleUtil::setModules({dx});
    ModuleItemWidget row(ModuleUtil::findModule(5)->record());
    ProgressButton *button = row.installButton();
    BoxAnswer cancel(QMessageBox::Cancel);
    button->click();
    EXPECT_TRUE(cancel.texts.isEmpty()) << "no question for a module that needs no restart";
    const auto first = static_cast<int32_t>(button->taskId);
    ASSERT_NE(first, 0);
    ASSERT_EQ(button->text(), ProgressButton::tr("就绪"));
    EXPECT_EQ(liveTasksWithItem(10005), 1);

    button->click();
    const int32_t firstStatus = queuedStatus(first);
    EXPECT_TRUE(firstStatus == REMOVED || firstStatus == -1) << "taken back, status " << firstStatus;
    EXPECT_NE(button->taskId, 0u);
    EXPECT_NE(static_cast<int32_t>(button->taskId), first) << "a new task for the same module";
    EXPECT_EQ(button->text(), ProgressButton::tr("就绪"));
    EXPECT_EQ(liveTasksWithItem(10005), 1);
    EXPECT_TRUE(cancel.texts.isEmpty());
}

TEST_F(RowsTest, OpenAsksForThePackagesFolder)
{
    db::Emulator emu = fceux("http://127.0.0.1:9/fceux.zip");
    emu.installed = true;
    ASSERT_TRUE(DbUtil::replace(emu).ok());
    fs::create_directories(dirOf(emu));
    tenrik::test::UrlCatcher urls;
    EmuItemWidget row(emu);
    row.show();
    auto *open = child<QToolButton>(&row, "tbOpen");
    ASSERT_TRUE(open->isVisible());
    open->click();
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.front(), QUrl::fromLocalFile(QString::fromStdString(dirOf(emu))));
}

// A library and a module list filled by a service gone wrong: each list shows its first hundred
// rows, as many as are made at once without holding up the window.
TEST_F(RowsTest, EachListShowsAtMostAHundredRows)
{
    std::vector<db::Emulator> emulators;
    std::vector<apifox::ModuleItem> modules;
    for (int i = 0; i < 150; ++i) {
        db::Emulator e = fceux("http://127.0.0.1:9/fceux.zip");
        e.id = 1250000 + i;
        e.name = "fceux" + std::to_string(i);
        emulators.push_back(e);
        apifox::ModuleItem m;
        m.id = 100 + i;
        m.name = "module" + std::to_string(i);
        m.url = "http://127.0.0.1:9/m.exe";
        modules.push_back(m);
    }
    ASSERT_TRUE(DbUtil::replaceAll(emulators).ok());
    ModuleUtil::setModules(modules);
    SettingDialog dialog;
    dialog.initEmuViewIfNeed();
    dialog.initModuleViewIfNeed();
    auto *emuRows = child<QListWidget>(&dialog, "lstEmu");
    auto *moduleRows = child<QListWidget>(&dialog, "lstModule");
    // A few rows each turn of the event loop.
    EXPECT_LT(emuRows->count(), 100);
    ASSERT_TRUE(tenrik::test::waitUntil([&] { return !SlicedFill::running(emuRows) && !SlicedFill::running(moduleRows); }));
    ASSERT_EQ(emuRows->count(), 100);
    ASSERT_EQ(moduleRows->count(), 100);
    EXPECT_EQ(qobject_cast<EmuItemWidget *>(emuRows->itemWidget(emuRows->item(99)))->emulator().id, 1250099);
    EXPECT_EQ(qobject_cast<ModuleItemWidget *>(moduleRows->itemWidget(moduleRows->item(99)))->installButton()->text(),
              ModuleItemWidget::tr("下载"));
}

TEST_F(RowsTest, AClickOnAQueuedRowTakesItsTaskBackAndQueuesItAgainAtOnce)
{
    // One package downloads slowly, so the other row's task waits behind it. Platforms of
    // their own: the queue keeps the earlier tests' finished items, which a new task would share.
    servePackage("/emu/gens.zip", {{"gens.exe", "MZ"}}, true);
    servePackage("/emu/snes9x.zip", {{"snes9x.exe", "MZ"}});
    db::Emulator slow = fceux(service.url() + "/emu/gens.zip");
    slow.id = 1220002;
    slow.name = "gens";
    slow.emu_type = 122;
    db::Emulator queued = fceux(service.url() + "/emu/snes9x.zip");
    queued.id = 1210002;
    queued.name = "snes9x";
    queued.emu_type = 121;
    ASSERT_TRUE(DbUtil::replace(slow).ok());
    ASSERT_TRUE(DbUtil::replace(queued).ok());
    EmuItemWidget slowRow(slow);
    EmuItemWidget queuedRow(queued);
    slowRow.downloadButton()->click();
    ASSERT_TRUE(guitest::spinUntil([&] { return slowRow.downloadButton()->text() == ProgressButton::tr("暂停"); }, 30000))
        << slowRow.downloadButton()->text().toStdString();

    ProgressButton *button = queuedRow.downloadButton();
    button->click();
    const auto first = static_cast<int32_t>(button->taskId);
    ASSERT_NE(first, 0);
    ASSERT_EQ(button->text(), ProgressButton::tr("就绪"));
    button->click();
    const int32_t firstStatus = queuedStatus(first);
    EXPECT_TRUE(firstStatus == REMOVED || firstStatus == -1) << "taken back, status " << firstStatus;
    EXPECT_NE(button->taskId, 0u);
    EXPECT_NE(static_cast<int32_t>(button->taskId), first) << "a new task for the same emulator";
    EXPECT_EQ(button->text(), ProgressButton::tr("就绪"));
    EXPECT_EQ(liveTasksWithItem(1121), 1);

    // The new task is the one that runs: the package arrives.
    const auto second = static_cast<int32_t>(button->taskId);
    ASSERT_TRUE(guitest::spinUntil([&] { return queuedStatus(second) == FINISHED; }, 60000)) << queuedStatus(second);
    EXPECT_TRUE(fs::exists(dirOf(queued) + "/snes9x.exe"));
}

TEST_F(RowsTest, AnEmulatorLackingAModuleIsOfferedForDownloadThatBringsTheModule)
{
    ModuleUtil::setModules({missingModule()});
    db::Emulator emu = fceux(tenrik::test::TestService::closedPortUrl() + "/fceux.zip");
    emu.installed = true;
    emu.dependencies = {"3"};
    ASSERT_TRUE(DbUtil::replace(emu).ok());
    db::Emulator complete = emu;
    complete.id = 1200002;
    complete.name = "mgba";
    complete.emu_type = 120;
    complete.dependencies.clear();
    ASSERT_TRUE(DbUtil::replace(complete).ok());

    LogCapture log;
    SettingDialog dialog;
    dialog.initEmuViewIfNeed();
    auto *list = child<QListWidget>(&dialog, "lstEmu");
    ASSERT_EQ(list->count(), 2);
    EmuItemWidget *lacking = nullptr;
    EmuItemWidget *whole = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        auto *row = qobject_cast<EmuItemWidget *>(list->itemWidget(list->item(i)));
        (row->emulator().id == emu.id ? lacking : whole) = row;
    }
    ASSERT_TRUE(lacking && whole);
    EXPECT_EQ(child<QLabel>(lacking, "lblStatus")->text(), EmuItemWidget::tr("未安装"));
    EXPECT_FALSE(lacking->downloadButton()->isHidden());
    EXPECT_TRUE(child<QToolButton>(lacking, "tbRemove")->isHidden());
    EXPECT_EQ(child<QLabel>(whole, "lblStatus")->text(), EmuItemWidget::tr("已安装"));
    EXPECT_TRUE(log.contains("I | [fceux] missing component。[DirectX9]")) << log.text();
    db::Emulator stored;
    ASSERT_TRUE(DbUtil::getById<db::Emulator>(emu.id, stored).found());
    EXPECT_TRUE(stored.installed) << "only the list shows it so; the library keeps its row";

    lacking->downloadButton()->click();
    const auto task = static_cast<int32_t>(lacking->downloadButton()->taskId);
    ASSERT_NE(task, 0);
    std::lock_guard lock(DownloadMgr::instance()->mutex);
    for (const auto &t : DownloadMgr::instance()->tasks) {
        if (t->id != task)
            continue;
        ASSERT_EQ(t->items.size(), 2u);
        EXPECT_EQ(t->items[0]->id, 1125);
        EXPECT_EQ(t->items[1]->id, 10003) << "the missing module comes along";
    }
}

TEST_F(RowsTest, AnUninstallMakesTheQueuedPackageItemUnfinished)
{
    // An installed emulator whose task (queued by a launch for a missing module) holds its item
    // as done: after the uninstall that task must fetch the package again.
    ModuleUtil::setModules({missingModule()});
    db::Emulator emu = fceux(tenrik::test::TestService::closedPortUrl() + "/fceux.zip");
    emu.installed = true;
    emu.dependencies = {"3"};
    ASSERT_TRUE(DbUtil::replace(emu).ok());
    const DownloadTaskPtr task = DownloadMgr::createEmulatorTask(emu);
    task->items.front()->finished = true;
    task->status = IDLE;
    DownloadMgr::insertTask(task);
    const DownloadTaskItemPtr item = DownloadMgr::findItem(1125);
    ASSERT_NE(item, nullptr);

    EmuItemWidget row(emu);
    BoxAnswer ok(QMessageBox::Ok);
    row.findChild<QToolButton *>("tbRemove")->click();
    ASSERT_EQ(ok.texts.size(), 1);
    std::lock_guard lock(DownloadMgr::instance()->mutex);
    EXPECT_FALSE(item->finished);
}

// What fails in a row is said over the settings dialog, where the player is: a download the
// service refuses (the main window's toast lies under the dialog), and a package folder no file
// manager opens (its path shown in text the player can copy).
TEST_F(RowsTest, AFailedDownloadAndAnUnopenedFolderAreToldOverTheDialog)
{
    const db::Emulator emu = fceux(service.url() + "/emu/missing.zip");
    ASSERT_TRUE(DbUtil::replace(emu).ok());
    apifox::ModuleItem dx;
    dx.id = 3;
    dx.name = "DirectX9";
    dx.desc = "d3dx9";
    dx.url = service.url() + "/modules/missing.exe";
    ModuleUtil::setModules({dx});
    SettingDialog dialog;
    dialog.show();
    dialog.initEmuViewIfNeed();
    dialog.initModuleViewIfNeed();
    auto *emuRow = qobject_cast<EmuItemWidget *>(
        child<QListWidget>(&dialog, "lstEmu")->itemWidget(child<QListWidget>(&dialog, "lstEmu")->item(0)));
    auto *moduleRow = qobject_cast<ModuleItemWidget *>(
        child<QListWidget>(&dialog, "lstModule")->itemWidget(child<QListWidget>(&dialog, "lstModule")->item(0)));
    ASSERT_TRUE(emuRow && moduleRow);
    const auto toastsOver = [&dialog] {
        QStringList texts;
        for (QtToast *t : dialog.findChildren<QtToast *>())
            texts << t->text();
        return texts;
    };

    emuRow->downloadButton()->click();
    ASSERT_TRUE(guitest::spinUntil([&] { return !toastsOver().isEmpty(); }, 30000));
    ASSERT_EQ(toastsOver().size(), 1);
    // With the queue's reason after the name ("无效地址(-2)": the service has no such package).
    const QString lead = EmuItemWidget::tr("模拟器 %1 下载失败：%2").arg("fceux", "");
    EXPECT_TRUE(toastsOver().front().startsWith(lead)) << toastsOver().front().toStdString();
    EXPECT_GT(toastsOver().front().size(), lead.size());
    EXPECT_EQ(emuRow->downloadButton()->taskId, 0u);
    for (QtToast *t : dialog.findChildren<QtToast *>())
        delete t;

    moduleRow->installButton()->click();
    ASSERT_TRUE(guitest::spinUntil([&] { return !toastsOver().isEmpty(); }, 30000));
    ASSERT_EQ(toastsOver().size(), 1);
    EXPECT_TRUE(toastsOver().front().startsWith(ModuleItemWidget::tr("模块 %1 下载失败：%2").arg("DirectX9", "")))
        << toastsOver().front().toStdString();

    db::Emulator installed = emu;
    installed.installed = true;
    EmuItemWidget row(installed);
    writeBytes(dirOf(emu) + "/fceux.exe", "MZ program");
    tenrik::test::NoDesktopOpener none;
    tenrik::test::BoxCopy box;
    auto ran = tenrik::test::onModal([&](QDialog *d) { box = tenrik::test::copyFromBox(d); });
    child<QToolButton>(&row, "tbOpen")->click();
    ASSERT_TRUE(*ran);
    EXPECT_TRUE(box.plain);
    EXPECT_TRUE(box.text.contains(QString::fromStdString(dirOf(emu)))) << box.text.toStdString();
    EXPECT_TRUE(box.copied.contains(QString::fromStdString(dirOf(emu)))) << box.copied.toStdString();
}

// An announcement delivered after its task left the queue (the worker's reports are queued to
// the window) binds no row again: the row stays free and its next click gets the emulator.
TEST_F(RowsTest, ALateAnnouncementOfARemovedTaskLeavesTheRowFree)
{
    servePackage("/emu/dolphin.zip", {{"dolphin.exe", "MZ"}}, true);
    db::Emulator emulator = fceux(service.url() + "/emu/dolphin.zip");
    emulator.id = 1310002;
    emulator.name = "dolphin";
    emulator.emu_type = 131;
    ASSERT_TRUE(DbUtil::replace(emulator).ok());
    EmuItemWidget row(emulator);
    ProgressButton *button = row.downloadButton();
    button->click();
    const auto first = static_cast<int32_t>(button->taskId);
    ASSERT_NE(first, 0);
    ASSERT_TRUE(guitest::spinUntil([&] { return queuedStatus(first) == DOWNLOADING; }, 30000));
    DownloadInfo stale;
    {
        std::lock_guard lock(DownloadMgr::instance()->mutex);
        for (const auto &task : DownloadMgr::instance()->tasks)
            if (task->id == first)
                stale = DownloadMgr::makeDownloadInfo(task);
    }
    ASSERT_EQ(stale.status, DOWNLOADING);

    // Deleted on the download page: the row lets go, and the worker lets go of the task.
    DownloadMgr::remove(first);
    EXPECT_EQ(button->taskId, 0u);
    ASSERT_TRUE(guitest::spinUntil([&] { return queuedStatus(first) == -1; }, 30000));
    emit DownloadMgr::instance()->taskStatusChanged(stale);
    EXPECT_EQ(button->taskId, 0u) << "bound to a task no longer queued";
    EXPECT_NE(button->text(), ProgressButton::tr("暂停"));

    button->click();
    const auto second = static_cast<int32_t>(button->taskId);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(liveTasksWithItem(1131), 1) << "the click got the emulator again";
}

namespace {

// The service's emulator list (one platform code to its packages) as the rows of the library,
// through the update the program runs at its start; the service's packages are its own files.
class ServedListTest : public RowsTest
{
protected:
    void SetUp() override
    {
        RowsTest::SetUp();
        m_oldCacheDir = TkUtil::cacheDir;
        m_oldPcUrl = PC_URL;
        fs::create_directories(m_tmp.path() / "cache");
        TkUtil::cacheDir = m_tmp.wfile("cache");
        PC_URL = service.url();
    }
    void TearDown() override
    {
        PC_URL = m_oldPcUrl;
        TkUtil::cacheDir = m_oldCacheDir;
        RowsTest::TearDown();
    }

    // A package of the platform, needing no module, served with its one program.
    nlohmann::json package(int id, int type, const std::string &name)
    {
        servePackage("/emu/" + name + ".zip", {{name + ".exe", "MZ " + name}});
        nlohmann::json p = tenrik::test::fixtures::emulator(id, name);
        p["emulatortype"] = type;
        p["dependencies"] = nlohmann::json::array();
        p["downloadurl"] = service.url() + "/emu/" + name + ".zip";
        return p;
    }
    void serveList(const std::string &type, const nlohmann::json &packages)
    {
        tenrik::test::Fault list;
        list.reply = nlohmann::json{{"code", 1}, {"msg", "success"}, {"data", {{type, packages}}}};
        service.setFault(tenrik::test::endpoint::emulators, list);
        ASSERT_EQ(EmulatorUtil::updateEmulators(std::make_shared<std::string>()), 1);
    }
    static EmuItemWidget *rowOf(QListWidget *list, int64_t id)
    {
        for (int i = 0; i < list->count(); ++i) {
            auto *row = qobject_cast<EmuItemWidget *>(list->itemWidget(list->item(i)));
            if (row && row->emulator().id == id)
                return row;
        }
        return nullptr;
    }
    // Clicks the row's 下载 and waits for its task to end; false when it did not finish.
    static bool fetch(EmuItemWidget *row)
    {
        row->downloadButton()->click();
        const auto task = static_cast<int32_t>(row->downloadButton()->taskId);
        EXPECT_NE(task, 0);
        guitest::spinUntil([&] { return queuedStatus(task) == FINISHED || queuedStatus(task) == FAILED; }, 60000);
        // The row reads its record again when it hears of the end.
        guitest::spinUntil([&] { return row->downloadButton()->isHidden(); }, 5000);
        return queuedStatus(task) == FINISHED;
    }
    static bool installed(int64_t id)
    {
        db::Emulator stored;
        EXPECT_TRUE(DbUtil::getById(id, stored).found()) << "no row " << id;
        return stored.installed;
    }

    tenrik::test::TempDir m_tmp;

private:
    std::wstring m_oldCacheDir;
    std::string m_oldPcUrl;
};

} // namespace

// Two emulators of one platform: 下载 on each row fetches that row's own package into its own
// folder and marks that row installed, the other as it was. The second row first, as a player
// met it; then the first, whose item is not the one the second row's task holds; then the
// first again after its uninstall.
TEST_F(ServedListTest, EachRowOfAPlatformFetchesItsOwnPackage)
{
    serveList("125", nlohmann::json::array({package(1250101, 125, "fceux"), package(1250102, 125, "nestopia")}));
    SettingDialog dialog;
    dialog.initEmuViewIfNeed();
    auto *list = child<QListWidget>(&dialog, "lstEmu");
    ASSERT_EQ(list->count(), 2);
    EmuItemWidget *first = rowOf(list, 1250101);
    EmuItemWidget *second = rowOf(list, 1250102);
    ASSERT_TRUE(first && second);
    const std::string fceuxDir = dirOf(first->emulator());
    const std::string nestopiaDir = dirOf(second->emulator());

    ASSERT_TRUE(fetch(second));
    EXPECT_EQ(readBytes(nestopiaDir + "/nestopia.exe"), "MZ nestopia");
    EXPECT_FALSE(fs::exists(fceuxDir)) << "the other package is not fetched";
    EXPECT_TRUE(installed(1250102));
    EXPECT_FALSE(installed(1250101));
    EXPECT_EQ(child<QLabel>(second, "lblStatus")->text(), EmuItemWidget::tr("已安装"));
    EXPECT_EQ(child<QLabel>(first, "lblStatus")->text(), EmuItemWidget::tr("未安装"));

    ASSERT_TRUE(fetch(first));
    EXPECT_EQ(readBytes(fceuxDir + "/fceux.exe"), "MZ fceux");
    EXPECT_TRUE(installed(1250101));
    EXPECT_TRUE(installed(1250102));
    EXPECT_EQ(child<QLabel>(first, "lblStatus")->text(), EmuItemWidget::tr("已安装"));

    // The first row's uninstall makes its own queued item unfinished (not the second row's,
    // queued before it), so that its next 下载 fetches the package again.
    {
        BoxAnswer ok(QMessageBox::Ok);
        child<QToolButton>(first, "tbRemove")->click();
    }
    EXPECT_FALSE(fs::exists(fceuxDir + "/fceux.exe"));
    ASSERT_TRUE(fetch(first));
    EXPECT_EQ(readBytes(fceuxDir + "/fceux.exe"), "MZ fceux");
    EXPECT_TRUE(installed(1250101));
    EXPECT_EQ(readBytes(nestopiaDir + "/nestopia.exe"), "MZ nestopia");
}

// A row the library lost after the page showed it (the file changed under the program) is
// fetched as the page shows it, and its end writes the row again with its package recorded.
TEST_F(ServedListTest, ARowTheLibraryLostIsWrittenAgainAtTheEndOfItsFetch)
{
    serveList("124", nlohmann::json::array({package(1240101, 124, "gambatte")}));
    SettingDialog dialog;
    dialog.initEmuViewIfNeed();
    EmuItemWidget *row = rowOf(child<QListWidget>(&dialog, "lstEmu"), 1240101);
    ASSERT_NE(row, nullptr);
    db::Emulator shown = row->emulator();
    ASSERT_TRUE(DbUtil::remove<db::Emulator>(1240101).ok());

    ASSERT_TRUE(fetch(row));
    EXPECT_EQ(readBytes(dirOf(shown) + "/gambatte.exe"), "MZ gambatte");
    db::Emulator stored;
    ASSERT_TRUE(DbUtil::getById<db::Emulator>(1240101, stored).found());
    shown.installed = true;
    EXPECT_EQ(stored, shown);
    EXPECT_EQ(child<QLabel>(row, "lblStatus")->text(), EmuItemWidget::tr("已安装"));
}
