#pragma once
// Test seam of the program, active only when the environment names TENRIK_TEST_CONTROL. Lines on
// the standard input act as the user would: "quit" picks the tray menu's quit, "clear-cache"
// presses the clear-cache shortcut; and they report what is shown: "dump <file>" writes the shown
// widgets with their places on the screen, "shot <file>" a picture (see TestProbe). Modal boxes
// are logged with their texts and closed, except when TENRIK_TEST_CONTROL is "drive": then a test
// answers them itself with real input. GUI thread.
class QApplication;

class TestControl
{
public:
    TestControl() = delete;
    static void installIfRequested(QApplication &app);
};
