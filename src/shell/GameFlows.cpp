#include "shell/GameFlows.h"

#include "app/BackgroundJob.h"
#include "app/Config.h"
#include "app/EmulatorType.h"
#include "app/ThreadCheck.h"
#include "common/FileUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadMgr.h"
#include "download/ModuleUtil.h"
#include "download/TaskStatus.h"
#include "emulator/DownloadFolder.h"
#include "emulator/EmulatorUtil.h"
#include "emulator/GameUtil.h"
#include "records/DownloadUrl.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/MainWindowRef.h"
#include "ui/gameitem/GameActions.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/input/InputDialog.h"
#include "ui/input/TipDialog.h"
#include "ui/source/SourceDialog.h"
#include "ui/widgets/LoadingWidget2.h"
#include "web/ServiceUrls.h"
#include "web/TKHttp.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

namespace {

constexpr int32_t kPcPlatform = static_cast<int32_t>(EmulatorType::PC);
constexpr int32_t kLocalImport = 2;
// An emulator item's id is its platform code plus this.
constexpr int64_t kEmulatorItemBase = 1000;

GameFlows::Launcher &launcher()
{
    static GameFlows::Launcher l;
    return l;
}

// Binds the button to the task and queues it; without a button (or when the button went away
// while the user chose) the task is queued on its own.
void queue(const QPointer<ProgressButton> &button, const DownloadTaskPtr &task)
{
    if (button) {
        button->start(task);
        return;
    }
    task->status = IDLE;
    DownloadMgr::insertTask(task);
}

} // namespace

void GameFlows::install()
{
    GameActions::setLaunchOrDownload(&GameFlows::launchOrDownload);
    GameActions::setLaunchGame([](const db::Game &game) { onLaunchGame(MainWindowRef::get(), game, nullptr); });
}

void GameFlows::setLauncher(Launcher l)
{
    launcher() = std::move(l);
}

void GameFlows::launchOrDownload(const db::Game &game, ProgressButton *button)
{
    TK_ASSERT_GUI_THREAD();
    if (!button)
        return;
    // What the button offers decides, not its caption: captions are translated.
    const bool get = button->taskId == 0 && button->face() == ProgressButton::Face::Get;
    const bool launch = button->face() == ProgressButton::Face::Launch;
    if (!get && !launch)
        return;
    db::Game current = game;
    db::Game stored;
    const db::Result read = DbUtil::getById(game.id, stored);
    if (read.failed()) {
        // Nothing is fetched or started on a game the library could not answer for.
        AppUtil2::libraryFailed(get ? QCoreApplication::translate("MainWindow", "获取失败")
                                    : QCoreApplication::translate("MainWindow", "启动失败"),
                                read.fault());
        return;
    }
    if (read.found())
        current = stored;
    // A game new to the library, or one whose get never ended, goes where the player keeps games
    // now, whatever the settings were when the page was loaded or the get first tried.
    if (get)
        current.save_menu = StrUtil::wideToUtf8(GameUtil::getFolder(current, Config::snapshot().RomPath));
    QWidget *parent = MainWindowRef::get();
    if (get)
        downloadGame(parent, current, button);
    else
        onLaunchGame(parent, current, button);
}

std::wstring GameFlows::taskIcon(const std::string &icon)
{
    if (icon.size() >= 2 && icon.compare(0, 2, ":/") == 0)
        return StrUtil::utf8ToWide(icon);
    return StrUtil::utf8ToWide(IMG_URL + icon);
}

void GameFlows::downloadGame(QWidget *parent, const db::Game &gameIn, ProgressButton *buttonIn)
{
    TK_ASSERT_GUI_THREAD();
    // Copies: the waits below run the event loop, in which the caller's tile may go away.
    const db::Game game = gameIn;
    const QPointer<ProgressButton> button(buttonIn);
    const QPointer<QWidget> window(parent);
    if (game.type == kLocalImport) {
        AppUtil2::error(QCoreApplication::translate("MainWindow", "操作失败（%1）").arg(game.id));
        return;
    }
    SPDLOG_INFO("downloadGame, id {}, name {}", game.id, game.name);
    // The folder the game goes to, made when new; one the library holds games in and that is
    // not there (renamed away, its drive unplugged), or one the library could not answer for, is
    // said so, never made again.
    const std::wstring downloadFolder = game.save_menu.empty()
                                            ? Config::snapshot().RomPath
                                            : DownloadFolder::ofGameDir(StrUtil::utf8ToWide(game.save_menu));
    if (!DownloadFolder::ensure(downloadFolder, QCoreApplication::translate("MainWindow", "获取失败")))
        return;
    // Nothing is fetched for a library that cannot keep the game.
    if (const db::Result written = DbUtil::replace(game); !written.ok()) {
        AppUtil2::libraryFailed(QCoreApplication::translate("MainWindow", "获取失败"), written.fault());
        return;
    }

    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = StrUtil::utf8ToWide(game.name);
    task->icon = taskIcon(game.icon);
    DownloadTaskItemPtr item = DownloadMgr::createGameItem(game);

    apifox::DownloadUrl reply;
    auto msg = std::make_shared<std::string>();
    int code = 0;
    {
        const std::unique_ptr<LoadingWidget2> spinner = window ? LoadingWidget2::popup(window, QString()) : nullptr;
        code = TKHttp::getDownloadUrl(static_cast<uint64_t>(game.id), reply, msg);
    }
    if (code != TKHttp::RESULT_OK) {
        AppUtil2::error(QString::fromStdString(*msg));
        return;
    }
    SourceDialog dialog(reply, game, window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!DownloadMgr::setItemUrls(item, reply)) {
        AppUtil2::error(QCoreApplication::translate("MainWindow", "获取下载地址失败"));
        return;
    }
    task->items.push_back(item);
    queue(button, task);
}

QStringList GameFlows::discNames(const std::vector<std::wstring> &paths)
{
    QStringList names;
    for (const std::wstring &path : paths) {
        const std::wstring base = FileUtil::getBaseName(path);
        const std::vector<std::wstring> pieces = StrUtil::splitW(base, L"_");
        const std::wstring disc = pieces.empty() ? base : pieces.back();
        names << QCoreApplication::translate("MainWindow", "盘 %1").arg(QString::fromStdWString(disc));
    }
    return names;
}

void GameFlows::onLaunchGame(QWidget *parent, const db::Game &gameIn, ProgressButton *buttonIn)
{
    TK_ASSERT_GUI_THREAD();
    const db::Game game = gameIn;
    const QPointer<ProgressButton> button(buttonIn);
    const QPointer<QWidget> window(parent);

    if (game.emu_type != kPcPlatform) {
        db::Emulator emulator;
        const db::Result read = DbUtil::getEmulatorByType(game.emu_type, emulator);
        if (read.failed()) {
            AppUtil2::libraryFailed(QCoreApplication::translate("MainWindow", "启动失败"), read.fault());
            return;
        }
        if (!read.found()) {
            // No package is known for the platform: a download could never start.
            AppUtil2::error(QCoreApplication::translate("MainWindow", "暂不支持该平台的游戏"));
            return;
        }
        if (!emulator.installed || ModuleUtil::hasMissingDependency(emulator)) {
            SPDLOG_INFO("need download emu {} or emu dependencies", emulatorTypeName(game.emu_type));
            downloadEmulator(game, button);
            return;
        }
    }

    const std::vector<std::wstring> paths = GameUtil::getGameFiles(game);
    std::wstring romPath;
    if (paths.empty()) {
        SPDLOG_ERROR("rom paths is empty.. {}", game.id);
        AppUtil2::error(QCoreApplication::translate("MainWindow", "获取游戏路径失败"));
        return;
    }
    // A file deleted, renamed or out of reach is named here rather than handed to the emulator;
    // the row stays for the player (or the scan) to decide.
    if (const std::wstring missing = GameUtil::missingFile(game); !missing.empty()) {
        SPDLOG_WARN("launch refused, game {} file missing: {}", game.id, StrUtil::wideToUtf8(missing));
        AppUtil2::error(QCoreApplication::translate("MainWindow", "游戏文件不存在或无法读取：%1")
                            .arg(QString::fromStdWString(FileUtil::normalizeSeparators(missing))));
        return;
    }
    if (paths.size() == 1) {
        romPath = paths.front();
    } else {
        InputDialog chooser(QCoreApplication::translate("MainWindow", "提示"), window);
        chooser.setLabelText(QCoreApplication::translate("MainWindow", "请选择游戏盘"));
        chooser.setItems(discNames(paths));
        if (chooser.exec() != QDialog::Accepted)
            return;
        const int row = chooser.currentRow();
        if (row < 0 || static_cast<std::size_t>(row) >= paths.size())
            return;
        romPath = paths[static_cast<std::size_t>(row)];
    }

    Config &config = Config::instance();
    if (game.emu_type == kPcPlatform && !config.NoTipModuleDownloadOfPc) {
        TipDialog tip(QCoreApplication::translate("MainWindow", "启动游戏后，若游戏提示缺少XXX.dll，请在【设置】->【必备组件】中下载。"), window);
        tip.exec();
        if (tip.isNoTipChecked() != config.NoTipModuleDownloadOfPc) {
            config.NoTipModuleDownloadOfPc = tip.isNoTipChecked();
            Config::save(Config::Change::PlayerChoice);
        }
    }

    // The job hands its end back through the GUI thread; it never touches this wait itself, so
    // a wait that is over (or a window that is gone) receives nothing.
    const Launcher run = launcher() ? launcher() : Launcher(&EmulatorUtil::launchGame);
    const auto ended = BackgroundJob::wait(window.data(), [run, game, romPath] { run(game, romPath); });
    if (!ended)
        return;
    if (window)
        window->activateWindow();
    SPDLOG_INFO("game {} over", game.name);
}

void GameFlows::downloadEmulator(const db::Game &game, ProgressButton *buttonIn)
{
    TK_ASSERT_GUI_THREAD();
    const QPointer<ProgressButton> button(buttonIn);
    db::Emulator emulator;
    const db::Result read = EmulatorUtil::readPlatformToFetch(game.emu_type, emulator);
    if (read.failed()) {
        AppUtil2::libraryFailed(QCoreApplication::translate("MainWindow", "启动失败"), read.fault());
        return;
    }
    if (!read.found()) {
        AppUtil2::error(QCoreApplication::translate("MainWindow", "暂不支持该平台的游戏"));
        return;
    }
    const bool installed = emulator.installed;

    DownloadMgr *mgr = DownloadMgr::instance();
    if (!mgr)
        return;
    int32_t runningStatus = -1;
    {
        std::lock_guard lock(mgr->mutex);
        for (const DownloadTaskPtr &task : mgr->tasks) {
            if (task->items.empty())
                continue;
            const DownloadTaskItemPtr &subject = task->items.front();
            if (subject->id == emulator.emu_type + kEmulatorItemBase && subject->targetId == emulator.id) {
                runningStatus = task->status;
                break;
            }
        }
    }
    if (runningStatus >= 0 && runningStatus != FINISHED && runningStatus != REMOVED && runningStatus != FAILED) {
        AppUtil2::info(QCoreApplication::translate("MainWindow", "已存在模拟器下载任务"));
        return;
    }

    AppUtil2::info(QCoreApplication::translate("MainWindow", "下载模拟器中"));
    const DownloadTaskPtr task = DownloadMgr::createEmulatorTask(emulator);
    {
        // The item may be one a queued task holds as well.
        std::lock_guard lock(mgr->mutex);
        task->items.front()->finished = installed;
    }
    queue(button, task);
}
