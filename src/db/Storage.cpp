#include "db/Storage.h"

namespace db::orm {

const char *fileStateName(FileState state)
{
    switch (state) {
    case FileState::Unchecked:
        return "unchecked";
    case FileState::Usable:
        return "usable";
    case FileState::Damaged:
        return "damaged";
    case FileState::Ruined:
        return "ruined";
    case FileState::Unwritable:
        return "unwritable";
    case FileState::Busy:
        return "busy";
    case FileState::Unreadable:
        return "unreadable";
    }
    return "unknown";
}

Fault faultOfState(FileState state)
{
    switch (state) {
    case FileState::Damaged:
    case FileState::Ruined:
        return Fault::Damaged;
    case FileState::Unwritable:
        return Fault::Unwritable;
    case FileState::Busy:
        return Fault::Busy;
    case FileState::Unreadable:
        return Fault::Unreadable;
    case FileState::Unchecked:
    case FileState::Usable:
        break;
    }
    return Fault::None;
}

Storage::Storage(std::function<std::string()> defaultPath, Check check)
    : m_defaultPath(std::move(defaultPath)), m_check(std::move(check))
{
}

void Storage::setPath(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_path = std::move(path);
    // Named anew, the file is opened anew: what was found of it before may no longer hold.
    m_checkedFile.clear();
    m_state = FileState::Unchecked;
}

std::string Storage::path() const
{
    std::lock_guard lock(m_mutex);
    return resolvedPath();
}

void Storage::setBusyTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_mutex);
    m_busyTimeout = timeout;
}

FileState Storage::check()
{
    std::lock_guard lock(m_mutex);
    return checkLocked(resolvedPath());
}

FileState Storage::state()
{
    std::lock_guard lock(m_mutex);
    const std::string file = resolvedPath();
    const FileState known = stateOf(file);
    return known == FileState::Unchecked ? checkLocked(file) : known;
}

void Storage::noteDamage()
{
    std::lock_guard lock(m_mutex);
    if (!m_check)
        return;
    const std::string file = resolvedPath();
    // Damage past reading stays the worse finding.
    if (stateOf(file) == FileState::Ruined)
        return;
    m_checkedFile = file;
    m_state = FileState::Damaged;
}

std::string Storage::resolvedPath() const
{
    std::string path = m_path;
    if (path.empty() && m_defaultPath)
        path = m_defaultPath();
    // Never fall back to a relative file in whatever the working folder happens to be.
    if (path.empty())
        throw std::runtime_error("database path not set");
    return path;
}

FileState Storage::stateOf(const std::string &file) const
{
    return file == m_checkedFile ? m_state : FileState::Unchecked;
}

FileState Storage::checkLocked(const std::string &file)
{
    if (!m_check)
        return FileState::Usable;
    const FileState found = m_check(file, m_busyTimeout);
    if (found == FileState::Busy || found == FileState::Unreadable) {
        // Another program's hold, or a file closed to this program, says nothing of what the
        // file holds: the next write asks again.
        m_checkedFile.clear();
        m_state = FileState::Unchecked;
        return found;
    }
    m_state = found;
    m_checkedFile = file;
    return m_state;
}

void Storage::refuseWriteIn(FileState state, const std::string &file)
{
    // An unwritable file is opened all the same: SQLite refuses by itself until the player fixed it.
    if (state == FileState::Unwritable)
        return;
    if (const Fault fault = faultOfState(state); fault != Fault::None)
        throw Refused(fault, std::string("library file ") + faultName(fault) + ", write refused: " + file);
}

Session::Access Storage::accessFor(const std::string &file, bool writing) const
{
    if (!m_check)
        return Session::Access::Write;
    switch (stateOf(file)) {
    case FileState::Damaged:
    case FileState::Ruined:
        return Session::Access::ReadOnlyFile;
    case FileState::Usable:
    case FileState::Unwritable:
        return writing ? Session::Access::Write : Session::Access::QueryOnly;
    case FileState::Unchecked:
    case FileState::Busy:
    case FileState::Unreadable:
        break;
    }
    return Session::Access::QueryOnly;
}

} // namespace db::orm
