/*
 * Locks a file against change for a scope, by chattr +i as root or by removing write bits
 * otherwise, then checks the lock by trying to open the file for appending.
 */
#include "support/LockedFile.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <fstream>
#include <unistd.h>

namespace tenrik::test {

std::string chattr(const std::string &flag, const std::filesystem::path &path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("chattr"), {QString::fromStdString(flag), QString::fromStdString(path.string())});
    // Stderr is merged so that a refusal's words are returned; a run longer than 30 s counts as
    // not run.
    if (!process.waitForFinished(30000))
        return "chattr did not run";
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "chattr " + flag + ": " + QString::fromLocal8Bit(process.readAll()).trimmed().toStdString();
    return {};
}

namespace {

namespace fs = std::filesystem;

bool writable(const fs::path &path)
{
    // Append mode, so the probe never truncates the file.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    return out.good();
}

constexpr auto kWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

} // namespace

LockedFile::LockedFile(fs::path path) : m_path(std::move(path))
{
    if (::geteuid() == 0) {
        m_refused = chattr("+i", m_path);
        m_immutable = m_refused.empty();
    } else {
        std::error_code ec;
        // The folder loses its write bits too, so the file cannot be removed or renamed. m_modes
        // is set even on failure, so unlock restores whatever was removed.
        fs::permissions(m_path, kWriteBits, fs::perm_options::remove, ec);
        if (!ec)
            fs::permissions(m_path.parent_path(), kWriteBits, fs::perm_options::remove, ec);
        m_modes = true;
        if (ec)
            m_refused = "permissions: " + ec.message();
    }
    // A lock that took effect but leaves the file writable is refused as well, and the destructor
    // still undoes it.
    if (m_refused.empty() && writable(m_path))
        m_refused = "the file stays writable on this machine";
}

LockedFile::~LockedFile()
{
    unlock();
}

void LockedFile::unlock()
{
    if (m_immutable)
        chattr("-i", m_path);
    if (m_modes) {
        std::error_code ec;
        // Only the owner's write bit comes back, which is enough to remove the temporary folder.
        // The flags are cleared below, so a second call does nothing.
        fs::permissions(m_path.parent_path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::permissions(m_path, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    m_immutable = false;
    m_modes = false;
}

} // namespace tenrik::test
