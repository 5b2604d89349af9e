#pragma once
// Hands the user-facing notices and failures of the code below the screens (emulator, download,
// core) to whatever shows them: the program installs a sink at start-up that turns them into
// toasts; the code that reports never sees a widget. Warnings and errors are logged here, as the
// whole text, whether a sink is installed or not, so the log is the same in every program.
// report and its short forms: any thread. setSink: GUI thread, at start-up, before any
// background work may report (a report racing with setSink reaches the old or the new sink).
#include <QString>

#include <functional>

class QObject;

class Reporter
{
public:
    enum class Kind
    {
        Info,
        Success,
        Warning,
        Error,
    };
    // context: the object the notice belongs to (a dialog, a page), or null for the main window.
    // The sink is called on the reporting thread; it must not touch the context there, and must
    // guard it before using it later (the context may be destroyed in the meantime).
    using Sink = std::function<void(Kind kind, const QString &text, QObject *context)>;

    Reporter() = delete;

    // Installs the sink; an empty function removes it (reports then only reach the log).
    static void setSink(Sink sink);
    static bool hasSink();

    // The context, when given, must be alive at the time of the call.
    static void report(Kind kind, const QString &text, QObject *context = nullptr);
    static void info(const QString &text, QObject *context = nullptr) { report(Kind::Info, text, context); }
    static void success(const QString &text, QObject *context = nullptr) { report(Kind::Success, text, context); }
    static void warning(const QString &text, QObject *context = nullptr) { report(Kind::Warning, text, context); }
    static void error(const QString &text, QObject *context = nullptr) { report(Kind::Error, text, context); }
};
