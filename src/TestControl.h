#pragma once
// Test seam of the program, active only when the environment names TENRIK_TEST_CONTROL: modal
// boxes are logged with their texts and closed, and lines on the standard input act as the user
// would: "quit" picks the tray menu's quit, "clear-cache" presses the clear-cache shortcut.
// GUI thread.
class QApplication;

class TestControl
{
public:
    TestControl() = delete;
    static void installIfRequested(QApplication &app);
};
