#pragma once
// Hands functions to the GUI thread: runInMain runs them at once on the GUI thread, or queues
// them there from any other thread without waiting. One instance, created by main on the GUI
// thread before any background work may need it; before that (or after it is gone) functions
// are dropped with a warning. runInMain: any thread.
#include <QObject>

#include <functional>

class Handler : public QObject
{
    Q_OBJECT
public:
    // Becomes the process-wide instance; create it on the GUI thread.
    Handler();
    ~Handler() override;

    static void runInMain(std::function<void()> f);
    static Handler *instance();

public slots:
    void exec(std::function<void()> f);

signals:
    void coming(std::function<void()> f);
};
