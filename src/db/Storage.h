#pragma once
// The process-wide access point to one database file. Every call opens the file, runs under one
// lock (so callers on the GUI thread, the download worker and pool jobs never collide inside
// the process) and closes it again. The file is changed only after a check has found it fit: a
// write waits for the check and is refused, without opening the file, while the file is known
// to be damaged. A read cannot change the file by its statements; one made before the check may
// still see SQLite roll a crashed writer's journal back into it (its own recovery), while one
// made after the check found the file damaged opens it read-only, so nothing reaches it.
// The thread that must keep answering (the window's) is never held long by another program's
// hold on the file, nor by this program's other callers waiting such a hold out: its calls fail
// as busy instead. Thread-safe.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "db/Result.h"
#include "db/Session.h"

namespace db::orm {

// What the last check found the file fit for.
enum class FileState
{
    // No check of this file yet.
    Unchecked,
    Usable,
    // Damaged inside: the database says so, yet some of what it holds can still be read.
    Damaged,
    // Damaged past reading, or no database at all: nothing can be read from it.
    Ruined,
    // Read-only, immutable, or its folder closed to the journal: nothing can be stored.
    Unwritable,
    // Another program held the file past the wait: nothing was found. Never kept as a finding,
    // so the next write checks again.
    Busy,
    // There, yet this program may not open or read it (its permissions, a failing disk): nothing
    // can be read or stored, and nothing says it is damaged. Not kept either: once the player
    // mends the file, the next write finds it usable.
    Unreadable,
};

const char *fileStateName(FileState state);
// What a write meets in a file of that state: None where it may be tried.
Fault faultOfState(FileState state);

// A write the storage refused without opening the file, and why.
class Refused : public std::runtime_error
{
public:
    Refused(Fault fault, const std::string &what) : std::runtime_error(what), m_fault(fault) {}
    Fault fault() const { return m_fault; }

private:
    Fault m_fault;
};

class Storage
{
public:
    // Judges the file at the path, waiting up to busyTimeout for another program's hold; it
    // must not raise.
    using Check = std::function<FileState(const std::string &path, std::chrono::milliseconds busyTimeout)>;

    // The provider names the file when no explicit path was set (it may answer empty while the
    // program's folders are not known yet). Without a check every connection may write.
    explicit Storage(std::function<std::string()> defaultPath = {}, Check check = {});

    // Also forgets the last check's finding.
    void setPath(std::string path);
    std::string path() const;

    // How long a call waits for another program's hold on the file before it fails as busy.
    void setBusyTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds busyTimeout() const;

    // Names the thread that must keep answering; the predicate is asked on the calling thread and
    // holds for one thread only. That thread's calls wait for another program's hold, and for
    // this program's other calls, out of an allowance of at most `allowance`: a wait uses it up,
    // and it comes back at a quarter of the time passing, so the calls of one turn of its event
    // loop wait about 4/3 of the allowance in all, however many there are. A call whose share
    // runs out fails as busy. A call that meets no hold does not wait, whatever is left.
    void setHurriedThread(std::function<bool()> onHurriedThread, std::chrono::milliseconds allowance);

    // Runs f(Session &) with the file open for reading and the lock held; returns what f returns.
    // A write inside f fails and changes nothing.
    template <class F>
    decltype(auto) read(F &&f)
    {
        Turn turn = take();
        return within(turn, [&]() -> decltype(auto) {
            Session session(turn.file, accessFor(turn.file, false), turn.busyWait);
            return f(session);
        });
    }

    // As read, for writes: the file is checked first when it has not been yet, so that nothing
    // reaches a damaged file before the check has spoken. Raises Refused while the file is
    // known damaged, or when the check met another program's hold or could not open the file.
    template <class F>
    decltype(auto) write(F &&f)
    {
        Turn turn = take();
        return within(turn, [&]() -> decltype(auto) {
            const FileState known = stateOf(turn.file);
            refuseWriteIn(known == FileState::Unchecked ? checkIn(turn) : known, turn.file);
            Session session(turn.file, accessFor(turn.file, true), turn.busyWait);
            return f(session);
        });
    }

    // Checks the file now; the finding governs the writes after it.
    FileState check();
    // The last finding for the file; the check runs first when there is none.
    FileState state();
    // SQLite answered "corrupt" or "not a database" to a call on the file: no write reaches it
    // from now on, as if a check had found it damaged.
    void noteDamage();

private:
    using Clock = std::chrono::steady_clock;

    // One call's hold of the file: the path it resolved and how long SQLite may wait for
    // another program in it.
    struct Turn
    {
        std::unique_lock<std::timed_mutex> lock;
        std::string file;
        std::chrono::milliseconds busyWait{0};
        bool hurried = false;
        Clock::time_point start;
    };
    // Resolves the path and takes the lock, as long as the calling thread may wait for it;
    // raises Refused (busy) when the hurried thread's share ran out first.
    Turn take();
    // Runs g in the turn; what a hurried call waited, or the hold it met, comes off the allowance.
    template <class G>
    decltype(auto) within(Turn &turn, G &&g)
    {
        struct Charge
        {
            Storage *storage;
            Turn &turn;
            ~Charge() { storage->charge(turn); }
        } charge{this, turn};
        try {
            return g();
        } catch (...) {
            if (turn.hurried && metHold(std::current_exception()))
                spendAllowance();
            throw;
        }
    }
    static bool metHold(const std::exception_ptr &error);
    void charge(const Turn &turn);
    void spendAllowance();

    // The path set, else the default one; empty when there is neither.
    std::string pathOrDefault() const;
    // As pathOrDefault, raising when there is no path.
    std::string resolvedPath() const;
    FileState stateOf(const std::string &file) const;
    FileState checkIn(const Turn &turn);
    static void refuseWriteIn(FileState state, const std::string &file);
    // A file found unwritable may still be written once the player fixed it: SQLite refuses
    // by itself while it is not.
    Session::Access accessFor(const std::string &file, bool writing) const;

    // Held across a call's use of the file, so that the calls of this process never wait on
    // each other inside SQLite.
    std::timed_mutex m_access;
    // Guards the members below; never held while the file is used.
    mutable std::mutex m_fields;
    std::string m_path;
    std::function<std::string()> m_defaultPath;
    Check m_check;
    // The file the finding is of: another file (a path set anew) is unchecked.
    std::string m_checkedFile;
    FileState m_state = FileState::Unchecked;
    std::chrono::milliseconds m_busyTimeout{10000};
    std::function<bool()> m_onHurriedThread;
    std::chrono::milliseconds m_allowanceMax{0};
    // The hurried thread's own: its allowance in milliseconds as of m_allowanceAt.
    double m_allowance = 0;
    Clock::time_point m_allowanceAt;
};

} // namespace db::orm
