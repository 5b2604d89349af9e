#pragma once
// The process-wide access point to one database file. Every call opens the file, runs under one
// lock (so callers on the GUI thread, the download worker and pool jobs never collide inside
// the process) and closes it again. Thread-safe.
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "db/Session.h"

namespace db::orm {

class Storage
{
public:
    // The provider names the file when no explicit path was set (it may answer empty while the
    // program's folders are not known yet).
    explicit Storage(std::function<std::string()> defaultPath = {});

    void setPath(std::string path);
    std::string path() const;

    // Runs f(Session &) with the file open and the lock held; returns what f returns.
    template <class F>
    decltype(auto) run(F &&f)
    {
        std::lock_guard lock(m_mutex);
        Session session(resolvedPath());
        return f(session);
    }

private:
    std::string resolvedPath() const;

    mutable std::mutex m_mutex;
    std::string m_path;
    std::function<std::string()> m_defaultPath;
};

} // namespace db::orm
