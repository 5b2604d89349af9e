// Program entry: one instance per user, the start-up steps in their fixed order (each failure
// ends the program with 1 before any window; a library file that cannot be read or written is
// told once the window has painted, and the program goes on), the event loop, the shutdown, and
// the restart that the exit code 773 asks for.
#include "TestControl.h"
#include "app/BackgroundJob.h"
#include "app/ComputerUtil.h"
#include "app/Config.h"
#include "app/Handler.h"
#include "app/Log.h"
#include "app/Reporter.h"
#include "app/TkUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "download/DownloadInfo.h"
#include "platform/CrashHandler.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "records/Game.h"
#include "shell/Compatibility.h"
#include "shell/LibraryFileNotice.h"
#include "shell/MainWindow.h"
#include "shell/TkUtilEnv.h"
#include "shell/WinePrefixJob.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/TkUtilGui.h"
#include "ui/update/TkUtilUpdate.h"
#include "ui/update/UpdateDialog.h"
#include "ui/widgets/MessageBox2.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QThreadPool>
#include <spdlog/spdlog.h>

namespace {

// The system's font configuration is read (a few milliseconds of parsing) on the program's
// pool while the start-up goes on: the window's first layout needs it, and would otherwise
// read it there, on the GUI thread. The font database is safe to fill from another thread;
// the GUI thread waits for it only when it needs it before it is done.
void prepareFonts()
{
    TkUtil::threadPool()->start([] { QFontDatabase::families(); });
}

bool restart(platform::SingleInstance &instance)
{
    instance.release();
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    const std::string workDir = QDir::currentPath().toStdString();
    return platform::Process::startDetached(program, {}, workDir);
}

} // namespace

int main(int argc, char *argv[])
{
    platform::SingleInstance instance;
    if (!instance.tryAcquire())
        return 0;

    QApplication app(argc, argv);
    QFont font = QApplication::font();
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
    prepareFonts();
    TestControl::installIfRequested(app);
    // What the layers below the screens report is shown as toasts.
    Reporter::setSink(&AppUtil2::showReport);
    // A newer version found by the update check is offered in the update dialog.
    TkUtil::setUpdateDialogRunner(&UpdateDialog::run);

    TkUtil::initPathAndLog();
    // On the window's thread another program's hold is not waited out: a sync it kept from the
    // file is tried again once the window has painted.
    db::Fault syncMet = db::Fault::None;
    const bool librarySynced = DbUtil::init(&syncMet);
    compatibility();

    platform::CrashHandler::setDumpPath(StrUtil::wideToUtf8(TkUtil::dumpPath));
    platform::CrashHandler::setLogPath(StrUtil::wideToUtf8(getLogFilePath()));
    if (!platform::CrashHandler::install())
        SPDLOG_WARN("crash handler not installed");

    TkUtil::initEnv();
    if (!TkUtil::applyTheme())
        return 1;
    TkUtil::loadTranslator(Config::instance().NextLang);

    if (ComputerUtil::getDeviceId3().empty()) {
        MessageBox2::showMessageBox(nullptr, QCoreApplication::translate("TK", "错误"),
                                    QCoreApplication::translate("TK", "系统环境异常"), QMessageBox::Critical,
                                    QMessageBox::Ok, QMessageBox::NoButton);
        return 1;
    }

    qRegisterMetaType<DownloadInfo>("DownloadInfo");
    qRegisterMetaType<apifox::Game>("apifox::Game");

    // Lives until the process ends: background work hands functions to the GUI thread through it.
    new Handler;

    if (!TkUtil::checkRequiredFiles())
        return 1;
    TkUtil::initGlide();

    int code = 0;
    {
        MainWindow window;
        WinePrefixJob::install(&window);
        QObject::connect(&window, &MainWindow::firstPaintHandled, &window, [] { WinePrefixJob::prepareAhead(); });
        // The file check reads every page of the library, which takes longer the larger it is:
        // it runs on the pool once the window has painted, and a fault is told then.
        QObject::connect(&window, &MainWindow::firstPaintHandled, &window, [&window, librarySynced, syncMet] {
            BackgroundJob::run(&window, [librarySynced, syncMet] { return LibraryFileNotice::stateAfterStart(librarySynced, syncMet); },
                               [](DbUtil::FileState state) { LibraryFileNotice::show(state); });
        });
        QObject::connect(&instance, &platform::SingleInstance::wakeRequested, &window, &MainWindow::wakeUp);
        instance.listen();
        window.show();
        code = app.exec();
        // However the loop ended (the window closed, the tray's quit, a restart), what the session
        // changed in memory reaches the settings file. The loop is over, so a failure is only
        // logged: the player's choices were told at their own saves.
        Config::save(Config::Change::ProgramRecord);

        TkUtil::unInitEnv();
        SPDLOG_INFO("over");
        if (code == MainWindow::kRestartCode) {
            if (restart(instance)) {
                code = 0;
            } else {
                SPDLOG_ERROR("restart fail");
                code = 1;
            }
        }
    }
    return code;
}
