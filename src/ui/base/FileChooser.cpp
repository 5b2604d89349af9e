/*
 * Turns a possibly empty path with native separators into a picker's start folder, falling back to
 * home.
 */
#include "ui/base/FileChooser.h"

#include <QDir>
#include <QFileInfo>

QString FileChooser::startFolder(const QString &current)
{
    if (!current.isEmpty()) {
        const QFileInfo info(QDir::fromNativeSeparators(current));
        if (info.isDir())
            return info.absoluteFilePath();
    }
    return QDir::homePath();
}
