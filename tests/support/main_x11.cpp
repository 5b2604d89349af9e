// Test main for widget suites that need a real X server: the xcb platform on an Xvfb of the
// program's own with a notification area (the end-to-end test's tray host), so that windows are
// mapped, moved and maximised through X and the tray icon docks. Listing the tests
// (as ctest's discovery does) starts nothing.
#include <QApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "support/BackgroundEnd.h"
#include "support/LogCapture.h"
#include "support/XvfbDisplay.h"

#include <cstdio>
#include <cstring>
#include <memory>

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

    int result = 1;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
        if (!tenrik::test::endBackgroundWork())
            result = 1;
    }
    tray->terminate();
    tray->waitForFinished(5000);
    return result;
}
