// The shared driver's real input: clicks land where they are aimed, also a click at the very
// spot where the pointer already is (a double click on one button, the same tile twice), which
// must not wait for a pointer motion that never comes; a spot off the screen fails the click.
#include "XSession.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <optional>

using tenrik::e2e::XSession;

namespace {

// A plain X window over the whole screen that records the button presses it receives.
class Target
{
public:
    explicit Target(const QString &display) : m_display(XOpenDisplay(display.toLatin1().constData()))
    {
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0,
                                       static_cast<unsigned>(DisplayWidth(m_display, screen)),
                                       static_cast<unsigned>(DisplayHeight(m_display, screen)), 0, 0, 0);
        XSelectInput(m_display, m_window, ButtonPressMask | StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XEvent e;
        do
            XWindowEvent(m_display, m_window, StructureNotifyMask, &e);
        while (e.type != MapNotify);
    }
    ~Target()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    bool open() const { return m_display != nullptr; }

    // The next button press within the time: where, and which button.
    std::optional<std::pair<QPoint, unsigned>> nextPress(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            XEvent e;
            if (XCheckWindowEvent(m_display, m_window, ButtonPressMask, &e))
                return std::make_pair(QPoint(e.xbutton.x_root, e.xbutton.y_root), e.xbutton.button);
            usleep(10000);
        }
        return std::nullopt;
    }

private:
    Display *m_display;
    Window m_window = 0;
};

} // namespace

TEST(XSession, ClicksLandWhereAimedWithoutWaitingWhenThePointerIsThereAlready)
{
    XSession x;
    ASSERT_TRUE(x.start(640, 480)) << x.why().toStdString();
    Target target(x.display());
    ASSERT_TRUE(target.open());

    const struct
    {
        QPoint at;
        int button;
    } clicks[] = {
        {{100, 120}, 1},
        {{100, 120}, 1}, // where the pointer is
        {{100, 120}, 3}, // again, the other button
        {{300, 200}, 1},
    };
    for (const auto &c : clicks) {
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(x.click(c.at, c.button));
        // xdotool's synchronous move gives up waiting for a motion after 15 s; a click that
        // waited for one would take that long.
        EXPECT_LT(timer.elapsed(), 10000) << c.at.x() << "," << c.at.y();
        const auto press = target.nextPress(5000);
        ASSERT_TRUE(press.has_value()) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(press->first, c.at);
        EXPECT_EQ(press->second, static_cast<unsigned>(c.button));
        EXPECT_EQ(x.pointer(), c.at);
    }
    // A hover where the pointer is returns at once too.
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(x.move(QPoint(300, 200)));
    EXPECT_LT(timer.elapsed(), 10000);

    // A spot off the screen is never reached: said so, soon, and nothing is clicked.
    timer.restart();
    EXPECT_FALSE(x.click(QPoint(-40, 700)));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(target.nextPress(500).has_value());
}
