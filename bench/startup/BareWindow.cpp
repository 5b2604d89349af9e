// The peer of the start-up and quit benchmarks: a Qt program that shows a main window of the
// program's size and prints "painted" once it has painted. Then it ends at once, or with
// --wait-quit when a "quit" line arrives on its standard input (the quit benchmark's peer).
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

class Window : public QMainWindow
{
public:
    explicit Window(bool waitForQuit) : m_waitForQuit(waitForQuit) {}

protected:
    bool event(QEvent *e) override
    {
        const bool handled = QMainWindow::event(e);
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, [wait = m_waitForQuit] {
                std::puts("painted");
                std::fflush(stdout);
                if (!wait)
                    QCoreApplication::quit();
            });
        }
        return handled;
    }

private:
    bool m_waitForQuit;
    bool m_done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool waitForQuit = argc > 1 && std::strcmp(argv[1], "--wait-quit") == 0;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buf, static_cast<size_t>(n));
        if (pending.find("quit\n") != std::string::npos)
            QCoreApplication::quit();
    });
    input.setEnabled(waitForQuit);
    Window window(waitForQuit);
    window.resize(1202, 900);
    window.show();
    return QApplication::exec();
}
