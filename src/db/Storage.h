#pragma once
// The process-wide access point to one database file. Every call opens the file, runs under one
// lock (so callers on the GUI thread, the download worker and pool jobs never collide inside
// the process) and closes it again. The file is changed only after a check has found it fit: a
// write waits for the check, and a connection opened before it or after it found the file
// damaged cannot change the file (SQLite refuses, as for a read-only file). Thread-safe.
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "db/Session.h"

namespace db::orm {

// What the last check found the file fit for.
enum class FileState
{
    // No check of this file yet.
    Unchecked,
    Usable,
    // Damaged, cut short, or no database at all: nothing can be read from it.
    Unreadable,
    // Read-only, immutable, or its folder closed to the journal: nothing can be stored.
    Unwritable,
};

class Storage
{
public:
    // Judges the file at the path; it must not raise.
    using Check = std::function<FileState(const std::string &path)>;

    // The provider names the file when no explicit path was set (it may answer empty while the
    // program's folders are not known yet). Without a check every connection may write.
    explicit Storage(std::function<std::string()> defaultPath = {}, Check check = {});

    // Also forgets the last check's finding.
    void setPath(std::string path);
    std::string path() const;

    // Runs f(Session &) with the file open and the lock held; returns what f returns. For
    // reads: unless a check found the file fit, a write inside f fails and changes nothing.
    template <class F>
    decltype(auto) run(F &&f)
    {
        std::lock_guard lock(m_mutex);
        const std::string file = resolvedPath();
        Session session(file, mayWrite(file));
        return f(session);
    }

    // As run, for writes: the file is checked first when it has not been yet, so that nothing
    // reaches a damaged file before the check has spoken.
    template <class F>
    decltype(auto) write(F &&f)
    {
        std::lock_guard lock(m_mutex);
        const std::string file = resolvedPath();
        if (stateOf(file) == FileState::Unchecked)
            checkLocked(file);
        Session session(file, mayWrite(file));
        return f(session);
    }

    // Checks the file now; the finding governs the writes after it.
    FileState check();
    // The last finding for the file; the check runs first when there is none.
    FileState state();

private:
    std::string resolvedPath() const;
    FileState stateOf(const std::string &file) const;
    FileState checkLocked(const std::string &file);
    // A file found unwritable may still be written once the player fixed it: SQLite refuses
    // by itself while it is not.
    bool mayWrite(const std::string &file) const;

    mutable std::mutex m_mutex;
    std::string m_path;
    std::function<std::string()> m_defaultPath;
    Check m_check;
    // The file the finding is of: another file (a path set anew) is unchecked.
    std::string m_checkedFile;
    FileState m_state = FileState::Unchecked;
};

} // namespace db::orm
