#pragma once
// The program's Wine prefix made ahead of need. Making one takes Wine about 10 to 20 s; so that
// the first launch does not pay for it, a thread of its own prepares the prefix once the main
// window has painted for the first time (main starts it on MainWindow::firstPaintHandled), when
// Wine is installed and the prefix is not ready (also when an earlier run left it half-made). Whatever has to wait for the prefix meanwhile (a
// launch, a module installer) is covered by the spinner with a caption that says why. A
// failure is logged; the next caller that needs the prefix tries once more and reports its own
// failure. At quit the preparation stops at once. A thread of its own, not the program's pool:
// it would hold a pool thread for all that time. install and stop: GUI thread.
class QWidget;

class WinePrefixJob
{
public:
    WinePrefixJob() = delete;

    // Shows the spinner over `window` (or over the modal dialog in front of it) while anything
    // waits for the prefix. Starts nothing.
    static void install(QWidget *window);
    // Starts the preparation on its own thread unless the prefix is ready, one is under way or
    // Wine is missing. With the environment variable TENRIK_PREPARE_WINE set to 0 (a test seam)
    // the prefix is left to be made on first need. After install.
    static void prepareAhead();
    // Stops a preparation under way and any later making of the prefix (the program quits) and
    // waits for the thread, which then ends at once. Nothing when install was not called.
    static void stop();
};
