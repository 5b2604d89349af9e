/*
 * Implements Storage. Every public call first takes a Turn (the resolved path, the access lock and
 * SQLite's busy wait), then runs inside within, which charges the hurried thread's allowance
 * however the call ends. The check's finding is kept for one file under m_fields. Through
 * refuseWriteIn and accessFor, that finding decides whether a write may start and how each Session
 * opens the file. checkIn runs only inside a turn, so no other call of this process uses the file
 * while m_check judges it.
 */
#include "db/Storage.h"

#include <algorithm>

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
    // Reached only for a value outside the listed enumerators.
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
    std::lock_guard lock(m_fields);
    m_path = std::move(path);
    // Named anew, the file is opened anew: what was found of it before may no longer hold.
    m_checkedFile.clear();
    m_state = FileState::Unchecked;
}

std::string Storage::path() const
{
    return resolvedPath();
}

void Storage::setBusyTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_fields);
    m_busyTimeout = timeout;
}

std::chrono::milliseconds Storage::busyTimeout() const
{
    std::lock_guard lock(m_fields);
    return m_busyTimeout;
}

void Storage::setHurriedThread(std::function<bool()> onHurriedThread, std::chrono::milliseconds allowance)
{
    std::lock_guard lock(m_fields);
    m_onHurriedThread = std::move(onHurriedThread);
    m_allowanceMax = allowance;
    m_allowance = static_cast<double>(allowance.count());
    m_allowanceAt = Clock::now();
}

FileState Storage::check()
{
    Turn turn = take();
    return within(turn, [&] { return checkIn(turn); });
}

FileState Storage::state()
{
    Turn turn = take();
    return within(turn, [&] {
        const FileState known = stateOf(turn.file);
        // Busy and Unreadable findings are never stored, so after one of them every call of state
        // runs the check again.
        return known == FileState::Unchecked ? checkIn(turn) : known;
    });
}

void Storage::noteDamage()
{
    // Resolved without raising: with no path at all there is no file to mark.
    const std::string file = pathOrDefault();
    std::lock_guard lock(m_fields);
    if (!m_check || file.empty())
        return;
    // Damage past reading stays the worse finding.
    if (file == m_checkedFile && m_state == FileState::Ruined)
        return;
    m_checkedFile = file;
    m_state = FileState::Damaged;
}

Storage::Turn Storage::take()
{
    Turn turn;
    turn.file = resolvedPath();
    std::chrono::milliseconds allowance{0};
    {
        std::lock_guard lock(m_fields);
        turn.busyWait = m_busyTimeout;
        turn.hurried = m_onHurriedThread && m_onHurriedThread();
        if (turn.hurried) {
            turn.start = Clock::now();
            // The allowance refills at a quarter of the time since the last take, capped at the
            // maximum. With a 200 ms maximum, 40 ms left and 240 ms passed: back = 60, allowance =
            // min(200, 100) = 100 ms.
            const double back = std::chrono::duration<double, std::milli>(turn.start - m_allowanceAt).count() / 4;
            m_allowance = std::min(static_cast<double>(m_allowanceMax.count()), m_allowance + back);
            m_allowanceAt = turn.start;
            allowance = std::chrono::milliseconds(static_cast<int64_t>(m_allowance));
        }
    }
    if (!turn.hurried) {
        // Threads other than the hurried one wait for the lock as long as it takes.
        turn.lock = std::unique_lock(m_access);
        return turn;
    }
    // This program's other calls are short unless they wait out another program's hold: a few
    // milliseconds are granted even with the allowance spent, so that one of them does not make
    // the window's call fail.
    constexpr std::chrono::milliseconds kOwnCall{20};
    turn.lock = std::unique_lock(m_access, std::defer_lock);
    // With 100 ms left this waits up to 100 ms; with 5 ms left it still waits 20 ms. On failure
    // the turn never enters within, so the wait is charged here before raising.
    if (!turn.lock.try_lock_for(std::max(allowance, kOwnCall))) {
        charge(turn);
        throw Refused(Fault::Busy, "library file held, call on the window's thread not kept waiting: " + turn.file);
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - turn.start);
    // SQLite's own wait is capped to what is left. A 100 ms allowance with 30 ms spent on the lock
    // turns a 10000 ms busy timeout into 70 ms. A lock wait longer than the allowance (the 20 ms
    // floor) gives 0.
    turn.busyWait = std::min(turn.busyWait, std::max(allowance - waited, std::chrono::milliseconds(0)));
    return turn;
}

bool Storage::metHold(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // A failure whose fault comes out Busy counts as meeting another program's hold;
        // exceptions not derived from std::exception never do.
        return faultOf(e, false) == Fault::Busy;
    } catch (...) {
        return false;
    }
}

void Storage::charge(const Turn &turn)
{
    if (!turn.hurried)
        return;
    std::lock_guard lock(m_fields);
    const Clock::time_point now = Clock::now();
    // The time spent runs from turn.start, so it covers both the lock wait and the call itself.
    // For example, 100 ms left and 80 ms spent leave 20 ms, never below 0.
    const double spent = std::chrono::duration<double, std::milli>(now - turn.start).count();
    // What came back during the call is counted at the next take.
    m_allowance = std::max(0.0, m_allowance - spent);
    m_allowanceAt = std::max(m_allowanceAt, turn.start);
}

void Storage::spendAllowance()
{
    std::lock_guard lock(m_fields);
    m_allowance = 0;
}

std::string Storage::pathOrDefault() const
{
    std::string path;
    {
        std::lock_guard lock(m_fields);
        path = m_path;
    }
    if (path.empty() && m_defaultPath)
        path = m_defaultPath();
    return path;
}

std::string Storage::resolvedPath() const
{
    std::string path = pathOrDefault();
    // Never fall back to a relative file in whatever the working folder happens to be.
    if (path.empty())
        throw std::runtime_error("database path not set");
    return path;
}

FileState Storage::stateOf(const std::string &file) const
{
    std::lock_guard lock(m_fields);
    // A finding about any other file, such as one named before setPath, reads as Unchecked.
    return file == m_checkedFile ? m_state : FileState::Unchecked;
}

FileState Storage::checkIn(const Turn &turn)
{
    if (!m_check)
        return FileState::Usable;
    // m_fields is not held while the check runs, so setters and getters on other threads are not
    // blocked by it.
    const FileState found = m_check(turn.file, turn.busyWait);
    std::lock_guard lock(m_fields);
    if (found == FileState::Busy || found == FileState::Unreadable) {
        // Another program's hold, or a file closed to this program, says nothing of what the
        // file holds: the next write asks again.
        if (m_checkedFile == turn.file) {
            m_checkedFile.clear();
            m_state = FileState::Unchecked;
        }
        // A hold met on the hurried thread empties its allowance, so until it refills, that
        // thread's calls wait only the 20 ms floor.
        if (found == FileState::Busy && turn.hurried)
            m_allowance = 0;
        return found;
    }
    // Usable, Damaged, Ruined and Unwritable findings are kept for this file until setPath or
    // noteDamage replaces them.
    m_state = found;
    m_checkedFile = turn.file;
    return found;
}

void Storage::refuseWriteIn(FileState state, const std::string &file)
{
    // An unwritable file is opened all the same: SQLite refuses by itself until the player fixed it.
    if (state == FileState::Unwritable)
        return;
    // Damaged and Ruined refuse as Damaged; Busy and Unreadable refuse with their own fault;
    // Unchecked and Usable let the write go ahead.
    if (const Fault fault = faultOfState(state); fault != Fault::None)
        throw Refused(fault, std::string("library file ") + faultName(fault) + ", write refused: " + file);
}

Session::Access Storage::accessFor(const std::string &file, bool writing) const
{
    // Without a check no finding is ever kept, so every connection opens for writing, reads
    // included.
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
    // A file with no kept finding opens query-only.
    return Session::Access::QueryOnly;
}

} // namespace db::orm
