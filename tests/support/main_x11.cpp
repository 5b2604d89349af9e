// Test main for widget suites that need a real X server: the xcb platform on an Xvfb of the
// program's own with a notification area (the end-to-end test's tray host), so that windows are
// mapped, moved and maximised through X and the tray icon docks; a panel at the top takes part of
// the screen, as on a desktop. Listing the tests
// (as ctest's discovery does) starts nothing.
#include <QApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "support/BackgroundEnd.h"
#include "support/LogCapture.h"
#include "support/ProcessStateCheck.h"
#include "support/XvfbDisplay.h"

#include <cstdio>
#include <cstring>
#include <memory>

// Last: Xlib's macros (Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool listing(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

// The tray host, started on the display; null when it does not come up.
std::unique_ptr<QProcess> startTray()
{
    auto tray = std::make_unique<QProcess>();
    tray->setProcessChannelMode(QProcess::SeparateChannels);
    tray->start(QStringLiteral(TENRIK_TRAYHOST), {});
    if (!tray->waitForStarted(20000))
        return nullptr;
    QByteArray out;
    while (!out.contains("ready") && tray->state() == QProcess::Running && tray->waitForReadyRead(20000))
        out += tray->readAllStandardOutput();
    return out.contains("ready") ? std::move(tray) : nullptr;
}

// The desktop's panel: the top 32 pixels are not available to windows (_NET_WORKAREA, as a
// desktop with a panel there announces it), which is where the tray host's icons sit.
constexpr int kPanelHeight = 32;

bool announcePanel(const QString &display)
{
    Display *dpy = XOpenDisplay(display.toLocal8Bit().constData());
    if (!dpy)
        return false;
    const Window root = DefaultRootWindow(dpy);
    const Atom workArea = XInternAtom(dpy, "_NET_WORKAREA", False);
    const long supported[] = {static_cast<long>(workArea)};
    XChangeProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(supported), 1);
    const long area[] = {0, kPanelHeight, DisplayWidth(dpy, DefaultScreen(dpy)),
                         DisplayHeight(dpy, DefaultScreen(dpy)) - kPanelHeight};
    XChangeProperty(dpy, root, workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(area), 4);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (listing(argc, argv))
        return RUN_ALL_TESTS();
    tenrik::test::installTestLogger();

    tenrik::test::XvfbDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", display.name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    // The tray is the X one (no session bus to find another on). QT_SCALE_FACTOR is left as
    // given: a test runs itself again under another factor.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    std::unique_ptr<QProcess> tray = startTray();
    if (!tray) {
        std::fprintf(stderr, "the tray host did not start\n");
        return 1;
    }
    // Only now: the server resets (and forgets the root's properties) when its last client goes.
    if (!announcePanel(display.name())) {
        std::fprintf(stderr, "%s cannot be opened\n", qPrintable(display.name()));
        return 1;
    }

    int result = 1;
    const tenrik::test::ProcessStateCheck *state = tenrik::test::ProcessStateCheck::install();
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
        if (!tenrik::test::endBackgroundWork() || !state->clean())
            result = 1;
    }
    tray->terminate();
    tray->waitForFinished(5000);
    return result;
}
