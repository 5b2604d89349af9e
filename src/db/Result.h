#pragma once
// The answer of a call into the library beside its data: done (a row found, a write made), no
// such row, or failed, with what the file met. A failed read is never "no such row", and a
// refused write is never "done". Plain value; any thread.
#include <exception>
#include <string>

namespace db {

// What made a call into the library fail.
enum class Fault
{
    None,
    // SQLite itself answered "corrupt" or "not a database", or a check of the file found it so.
    Damaged,
    // Another program held the file past the wait.
    Busy,
    // The file could not be opened or read for another reason (its permissions, an I/O error).
    Unreadable,
    // The file may not be changed: read-only, no room left, its folder closed to the journal.
    Unwritable,
};

const char *faultName(Fault fault);

class [[nodiscard]] Result
{
public:
    static Result ofDone() { return Result(Kind::Done, Fault::None); }
    static Result ofMissing() { return Result(Kind::Missing, Fault::None); }
    static Result ofFailure(Fault fault) { return Result(Kind::Failed, fault); }

    // A read: the row (or at least one row of a list) was read.
    bool found() const { return m_kind == Kind::Done; }
    // A write: it reached the file.
    bool ok() const { return m_kind == Kind::Done; }
    // A read: none stored (a list read: none at all). Never said of a read that failed.
    bool missing() const { return m_kind == Kind::Missing; }
    bool failed() const { return m_kind == Kind::Failed; }
    // Fault::None unless failed.
    Fault fault() const { return m_fault; }

    // "found", "missing" or "failed (<fault>)", for logs and test messages.
    std::string describe() const;

private:
    enum class Kind
    {
        Done,
        Missing,
        Failed,
    };
    Result(Kind kind, Fault fault) : m_kind(kind), m_fault(fault) {}

    Kind m_kind;
    Fault m_fault;
};

// What a raised error of a library call says of the file: SQLite's own answer when it is one,
// the storage's refusal, else an unreadable file. `writing`: the call was a write, so an
// error opening or writing the file means it cannot be written rather than read.
Fault faultOf(const std::exception &error, bool writing);

} // namespace db
