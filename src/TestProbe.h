#pragma once
// What the test control seam tells a test driving the program from outside: the shown widgets
// with their names, texts and places on the screen (so that the test can click and type there
// with real input events), and pictures of the windows. GUI thread.
#include <QString>

class TestProbe
{
public:
    TestProbe() = delete;
    // Writes one JSON object per line for every visible widget of every shown window, every
    // entry of a shown menu, every row of a shown item view and the tray icon: "class",
    // "name" (object name), "access" (accessible name), "text", "tip", "window" (object name of
    // the top-level widget), "modal", "enabled", "checked", "value" where the widget has one,
    // and the global rectangle "x", "y", "w", "h". The file appears whole (written beside it,
    // then renamed).
    static bool dump(const QString &path);
    // A PNG of the widget a user looks at: the shown menu, else the active modal dialog, else a
    // dialog, panel or popup shown over the main window, else the active window, else the main
    // window.
    static bool shot(const QString &path);
};
