#pragma once
// The program's one log: a default spdlog logger "multi_sink" writing every line to the colour
// console and to a rotating file. Set up once at start-up on the main thread; afterwards any
// thread may log and ask for the file's path.
#include <string>

#include <QtGlobal>

class QMessageLogContext;
class QString;

// Creates the console and rotating file sinks (1 MiB, two rotated copies, appending), makes
// "multi_sink" the default logger at level info, flushing every line, and writes the dash line
// that starts every run.
void logInit(const std::wstring &logFilePath);

// The file the rotating sink writes to; empty before logInit.
std::wstring getLogFilePath();

// Qt message handler: routes Qt's own diagnostics into the log as "[QD] <text>".
void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Removes the logs of an old naming scheme, files in the folder whose name begins with
// "2024-"; the current log and its rotated copies never match. Called right after logInit.
void removeOldLogFiles(const std::wstring &logDir);
