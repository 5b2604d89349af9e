#include "TestControl.h"

#include "TestProbe.h"

#include "common/QtFormat.h"
#include "shell/Systray.h"
#include "ui/base/MainWindowRef.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

void closeModal()
{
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

void runCommand(const std::string &line)
{
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const QString argument = blank == std::string::npos ? QString() : QString::fromStdString(line.substr(blank + 1));
    if (command == "dump") {
        if (!TestProbe::dump(argument))
            SPDLOG_WARN("test control cannot write {}", argument);
        return;
    }
    if (command == "shot") {
        if (!TestProbe::shot(argument))
            SPDLOG_WARN("test control cannot write {}", argument);
        return;
    }
    QWidget *window = MainWindowRef::get();
    if (!window)
        return;
    if (command == "quit") {
        if (auto *tray = window->findChild<Systray *>(); tray && tray->menu() && tray->menu()->actions().size() > 1)
            tray->menu()->actions().at(1)->trigger();
    } else if (command == "clear-cache") {
        const QKeySequence keys(QStringLiteral("Ctrl+Alt+Shift+Delete"));
        for (QShortcut *shortcut : window->findChildren<QShortcut *>())
            if (shortcut->key() == keys)
                emit shortcut->activated();
    }
}

} // namespace

void TestControl::installIfRequested(QApplication &app)
{
    if (!qEnvironmentVariableIsSet("TENRIK_TEST_CONTROL"))
        return;
    if (qgetenv("TENRIK_TEST_CONTROL") != "drive") {
        auto *timer = new QTimer(&app);
        QObject::connect(timer, &QTimer::timeout, &closeModal);
        timer->start(300);
    }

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
