// The peer of the start-up benchmark: a Qt program that shows a main window of the program's
// size, prints "painted" once it has painted, and ends.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

class Window : public QMainWindow
{
protected:
    bool event(QEvent *e) override
    {
        const bool handled = QMainWindow::event(e);
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, [] {
                std::puts("painted");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return handled;
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.resize(1202, 900);
    window.show();
    return QApplication::exec();
}
