#include "TestControl.h"

#include "TestProbe.h"

#include "common/QtFormat.h"
#include "shell/MainWindow.h"
#include "shell/Systray.h"
#include "ui/widgets/LoadingWidget.h"
#include "ui/widgets/LoadingWidget2.h"
#include "ui/base/MainWindowRef.h"

#include <QAction>
#include <QEvent>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStackedWidget>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Off while a test drives a dialog itself with real input.
bool g_closeModals = true;

void reply(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

QString nameOf(const QWidget *w)
{
    return w ? (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
             : QStringLiteral("-");
}

void closeModal()
{
    if (!g_closeModals)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    QStringList texts;
    for (const QLabel *label : modal->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    SPDLOG_INFO("test control closes {} | {}", modal->windowTitle(), texts.join(QStringLiteral(" | ")));
    modal->close();
}

void runCommand(const std::string &command)
{
    // "dump FILE" and "shot FILE": what is shown, for a test driving the program from outside.
    for (const auto &[verb, act] : {std::pair{"dump ", &TestProbe::dump}, std::pair{"shot ", &TestProbe::shot}}) {
        if (command.rfind(verb, 0) != 0)
            continue;
        const QString file = QString::fromStdString(command.substr(std::char_traits<char>::length(verb)));
        if (!act(file))
            SPDLOG_WARN("test control cannot write {}", file);
        return;
    }
    QWidget *window = MainWindowRef::get();
    if (!window) {
        reply("no window");
        return;
    }
    if (command == "quit") {
        auto *main = qobject_cast<MainWindow *>(window);
        if (Systray *tray = main ? main->systray() : nullptr; tray && tray->menu() && tray->menu()->actions().size() > 1)
            tray->menu()->actions().at(1)->trigger();
    } else if (command == "report") {
        // What a player sees: the page shown, whether the start-up overlay covers it, the
        // dialog in front, and whether a wait spinner covers the window (it takes every click
        // meant for what lies below, the navigation too).
        auto *main = qobject_cast<MainWindow *>(window);
        const QWidget *page = main ? main->pageStack()->currentWidget() : nullptr;
        const bool overlay = main && main->pageOverlay() && main->pageOverlay()->isVisible();
        const bool pageShown = page && page->isVisible();
        const QList<LoadingWidget2 *> spinners = window->findChildren<LoadingWidget2 *>();
        const bool waiting =
            std::any_of(spinners.begin(), spinners.end(), [](const LoadingWidget2 *s) { return s->isVisible(); });
        reply(fmt::format("state page={} shown={} overlay={} modal={} active={} wait={}", nameOf(page),
                          pageShown ? 1 : 0, overlay ? 1 : 0, nameOf(QApplication::activeModalWidget()),
                          nameOf(QApplication::activeWindow()), waiting ? 1 : 0));
    } else if (command.rfind("widget ", 0) == 0) {
        // Where a named widget is on the screen, so that a test can click it for real.
        const QString name = QString::fromStdString(command.substr(7));
        QWidget *found = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            found = top->objectName() == name ? top : top->findChild<QWidget *>(name);
            if (found && found->isVisible())
                break;
        }
        if (!found) {
            reply(fmt::format("widget {} none", name));
            return;
        }
        const QPoint at = found->mapToGlobal(QPoint(0, 0));
        // Last the native id of its window (an X window under xcb).
        reply(fmt::format("widget {} {} {} {} {} {} {}", name, at.x(), at.y(), found->width(), found->height(),
                          found->isVisible() ? 1 : 0, static_cast<qulonglong>(found->window()->winId())));
    } else if (command == "keep-modals") {
        g_closeModals = false;
    } else if (command == "close-modals") {
        g_closeModals = true;
    } else if (command == "clear-cache") {
        const QKeySequence keys(QStringLiteral("Ctrl+Alt+Shift+Delete"));
        for (QShortcut *shortcut : window->findChildren<QShortcut *>())
            if (shortcut->key() == keys)
                emit shortcut->activated();
    }
}

// Prints "painted" once the main window has painted for the first time (the end of a cold
// start, as the start-up benchmark measures it).
class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched == MainWindowRef::get()) {
            m_done = true;
            // After this paint has been handled and flushed.
            QTimer::singleShot(0, [] { reply("painted"); });
        }
        return false;
    }

private:
    bool m_done = false;
};

} // namespace

void TestControl::installIfRequested(QApplication &app)
{
    if (!qEnvironmentVariableIsSet("TENRIK_TEST_CONTROL"))
        return;
    app.installEventFilter(new FirstPaint(&app));
    auto *timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, &closeModal);
    timer->start(300);

    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // The slot owns the partial line; it goes with the notifier, a child of the application.
    auto pending = std::make_shared<std::string>();
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, pending] {
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(buf, static_cast<size_t>(n));
        for (size_t end; (end = pending->find('\n')) != std::string::npos;) {
            const std::string line = pending->substr(0, end);
            pending->erase(0, end + 1);
            runCommand(line);
        }
    });
}
