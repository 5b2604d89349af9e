#include "shell/WinePrefixJob.h"

#include "app/Handler.h"
#include "app/ThreadCheck.h"
#include "platform/CrashHandler.h"
#include "platform/Process.h"
#include "platform/Wine.h"
#include "ui/base/WaitOverlay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

struct State
{
    bool installed = false;
    QPointer<QWidget> window;
    std::thread preparation;
    // Callers waiting for the prefix now, and the spinner shown for them.
    int waiting = 0;
    std::unique_ptr<WaitOverlay> overlay;
};

State &state()
{
    static State *s = new State; // never destroyed: stop() has joined the thread by the exit
    return *s;
}

QString caption()
{
    return QCoreApplication::translate("WinePrefixJob", "正在准备 Wine 运行环境，仅首次需要…");
}

// GUI thread: one caller more (or less) waits for the prefix.
void countWait(bool waiting)
{
    State &s = state();
    s.waiting = std::max(0, s.waiting + (waiting ? 1 : -1));
    if (s.waiting == 0) {
        s.overlay.reset();
        return;
    }
    if (s.overlay && s.overlay->widget())
        return;
    // A launch from the game details waits with the details in front.
    QWidget *front = QApplication::activeModalWidget();
    if (!front || !front->isVisible())
        front = s.window;
    // The spinner paints at once, handling events: the wait may be over before it is up.
    auto overlay = std::make_unique<WaitOverlay>(front, caption());
    if (s.waiting > 0 && !(s.overlay && s.overlay->widget()))
        s.overlay = std::move(overlay);
}

void startPreparation()
{
    State &s = state();
    if (!s.installed)
        return;
    if (qEnvironmentVariable("TENRIK_PREPARE_WINE") == QLatin1String("0")) {
        SPDLOG_INFO("wine prefix left to the first need");
        return;
    }
    if (!platform::Wine::installed() || platform::Wine::prefixReady() || s.preparation.joinable())
        return;
    SPDLOG_INFO("wine prefix preparation started");
    s.preparation = std::thread([] {
        platform::CrashHandler::protectThread();
        const auto started = std::chrono::steady_clock::now();
        if (platform::Wine::preparePrefix()) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            SPDLOG_INFO("wine prefix prepared in {} ms", ms.count());
        } else {
            SPDLOG_WARN("wine prefix not prepared: {}", platform::Process::lastError());
        }
    });
}

} // namespace

void WinePrefixJob::install(QWidget *window)
{
    TK_ASSERT_GUI_THREAD();
    State &s = state();
    s.installed = true;
    s.window = window;
    // Any thread may wait; the spinner is the GUI thread's (runInMain runs at once there).
    platform::Wine::setPrefixWaitObserver([](bool waiting) { Handler::runInMain([waiting] { countWait(waiting); }); });
}

void WinePrefixJob::prepareAhead()
{
    TK_ASSERT_GUI_THREAD();
    startPreparation();
}

void WinePrefixJob::stop()
{
    TK_ASSERT_GUI_THREAD();
    State &s = state();
    if (!s.installed)
        return;
    platform::Wine::setPrefixWaitObserver({});
    platform::Wine::stopPrefixWork();
    if (s.preparation.joinable())
        s.preparation.join();
    s.overlay.reset();
    s.waiting = 0;
}
