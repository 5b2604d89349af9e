#include "db/Storage.h"

namespace db::orm {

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
    m_state = m_check(file);
    m_checkedFile = file;
    return m_state;
}

bool Storage::mayWrite(const std::string &file) const
{
    if (!m_check)
        return true;
    const FileState state = stateOf(file);
    return state == FileState::Usable || state == FileState::Unwritable;
}

} // namespace db::orm
