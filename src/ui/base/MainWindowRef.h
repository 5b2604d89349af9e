#pragma once
// The process-wide main-window pointer: the window that messages without a window of their own
// are shown over. Set by the main window's constructor; null again once that window is gone.
// GUI thread.
class QWidget;

class MainWindowRef
{
public:
    MainWindowRef() = delete;
    static QWidget *get();
    static void set(QWidget *window);
};
