#pragma once
// Test seam of the program, active only when the environment names TENRIK_TEST_CONTROL: modal
// boxes are logged with their texts and closed, and lines on the standard input act as the user
// would: "quit" picks the tray menu's quit, "clear-cache" presses the clear-cache shortcut.
// "report" prints the page shown, the start-up overlay, the dialog in front and whether a wait
// spinner covers the window; "widget NAME"
// prints a widget's place on the screen (so a test can click it with real input);
// "keep-modals" and "close-modals" switch the closing of modal boxes off and on. "dump FILE"
// writes every shown widget with its names, text and place, "shot FILE" a picture of what is in
// front (see TestProbe). The line
// "painted" is printed once the main window has painted for the first time.
// GUI thread.
class QApplication;

class TestControl
{
public:
    TestControl() = delete;
    static void installIfRequested(QApplication &app);
};
