#include "db/Storage.h"

namespace db::orm {

Storage::Storage(std::function<std::string()> defaultPath)
    : m_defaultPath(std::move(defaultPath))
{
}

void Storage::setPath(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_path = std::move(path);
}

std::string Storage::path() const
{
    std::lock_guard lock(m_mutex);
    return resolvedPath();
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

} // namespace db::orm
