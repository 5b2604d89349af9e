#pragma once
// Child programs that crash on purpose: in the sanitizer build AddressSanitizer would take the
// fatal signals before the program's own crash handler; these options leave them to it. Without
// the sanitizers the variable is not read.
#include <QProcessEnvironment>
#include <QString>

namespace tenrik::test {

inline void leaveFatalSignalsToTheProgram(QProcessEnvironment &env)
{
    const QString own = QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0");
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty() ? own : asan + QLatin1Char(':') + own);
}

} // namespace tenrik::test
