/*
 * Finds out by a real trial which form of unshare lets a test mount a tmpfs in a private mount
 * namespace, and measures and fills the room left on a file system.
 */
#include "support/MountNamespace.h"

#include <QProcess>

#include <algorithm>
#include <fstream>
#include <vector>

#include <sys/statvfs.h>
#include <unistd.h>

namespace tenrik::test {

QStringList privateMountNamespace(const QString &folder, QString &refused)
{
    // The unprivileged user-namespace form is tried first; plain "--mount" is added only when
    // running as root.
    std::vector<QStringList> forms{{"--user", "--map-root-user", "--mount"}};
    if (::geteuid() == 0)
        forms.push_back({"--mount"});
    for (const QStringList &form : forms) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // The folder is passed to sh as $0 rather than pasted into the script, so its characters
        // are never read as shell syntax.
        probe.start("unshare", form + QStringList{"sh", "-c", R"(mount -t tmpfs -o size=1m tenrik "$0")", folder});
        // A probe that does not end within 30 s counts as refused.
        const bool ended = probe.waitForFinished(30000);
        if (ended && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return form;
        refused += "unshare " + form.join(' ') + ": " +
                   (probe.error() == QProcess::FailedToStart ? QString("not found")
                                                             : QString::fromLocal8Bit(probe.readAll()).trimmed()) +
                   "; ";
    }
    return {};
}

uint64_t freeBytes(const std::string &folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return 0;
    // f_bavail counts only blocks open to unprivileged writers; a failing statvfs reads as 0
    // bytes.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

bool writeFiller(const std::string &path, uint64_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    const std::string block(1 << 20, 'f');
    // Writes 1 MiB blocks, the last one shortened: 2.5 MiB is written as 1, 1 and 0.5 MiB; the
    // loop ends at the first failed write.
    for (uint64_t done = 0; done < bytes && out; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), bytes - done)));
    out.close();
    // Checked after close, so a failure while flushing the last data also reports no room.
    return static_cast<bool>(out);
}

} // namespace tenrik::test
