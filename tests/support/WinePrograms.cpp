/*
 * Returns the ids of processes whose environment holds WINEPREFIX=<prefix>. It reads
 * /proc/<pid>/environ for every numeric /proc entry.
 */
#include "support/WinePrograms.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace tenrik::test {

std::vector<int> programsInPrefix(const std::string &prefix)
{
    std::vector<int> pids;
    const QByteArray marker = "WINEPREFIX=" + QByteArray::fromStdString(prefix);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // Entries are NUL-separated and must match whole, so a longer prefix that merely starts
        // alike does not count. Unreadable processes are skipped.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            pids.push_back(pid);
    }
    return pids;
}

} // namespace tenrik::test
