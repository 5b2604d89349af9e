#pragma once
// The built theme files for widget tests: one registered at a time.
#include <QResource>
#include <QString>

namespace tenrik::test {

inline QString themeFile(const QString &name)
{
    return QStringLiteral(TENRIK_BINARY_DIR "/bin/theme/tk_%1.rcc").arg(name);
}

// Registers the named theme ("night" or "dark") in place of the one registered before.
inline bool useTheme(const QString &name)
{
    static QString current;
    if (current == name)
        return true;
    if (!current.isEmpty())
        QResource::unregisterResource(themeFile(current));
    current.clear();
    if (!QResource::registerResource(themeFile(name)))
        return false;
    current = name;
    return true;
}

} // namespace tenrik::test
