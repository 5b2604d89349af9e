/*
 * Runs one GET through HttpGet into a companion file, checking status, Content-Range and
 * Content-Length against the expected size before any body byte is written. Companion writes
 * through a buffer over a POSIX descriptor and keeps the first errno, which lets run tell a full
 * disk from other write failures. The three callbacks given to HttpGet::get share run's locals:
 * onResponse sets accepted, onBody appends only after it, and each of them sets stopped to name
 * why it ended the transfer, which outranks HttpGet's own error when the result is built; a failed
 * close outranks both.
 */
#include "download/FileTransfer.h"

#include "download/HttpGet.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The companion file, written through a small buffer.
class Companion
{
public:
    explicit Companion(const std::string &path, int64_t keep)
    {
        // O_TRUNC only when nothing is kept; a resumed file keeps its bytes.
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (keep > 0 ? 0 : O_TRUNC);
        m_fd = ::open(path.c_str(), flags, 0644);
        if (m_fd < 0)
            return;
        // Continues after exactly the bytes that were counted, whatever followed them.
        if (keep > 0 && (::ftruncate(m_fd, keep) != 0 || ::lseek(m_fd, keep, SEEK_SET) != keep))
            setFailed();
        else
            m_written = keep;
        m_buffer.reserve(FileTransfer::kWriteBuffer);
    }
    ~Companion() { close(); }

    bool isOpen() const { return m_fd >= 0; }
    bool failed() const { return m_failed; }
    // errno of the first failed operation; 0 when none failed.
    int error() const { return m_errno; }
    // Whether the first failed operation found no room on the disk.
    bool noRoom() const { return m_errno == ENOSPC || m_errno == EDQUOT; }
    // The bytes of the file as the transfer sees it: on disk and still in the buffer.
    int64_t size() const { return m_written + static_cast<int64_t>(m_buffer.size()); }
    // The bytes on disk: a failed write counts only what it wrote.
    int64_t written() const { return m_written; }

    bool append(const char *data, std::size_t length)
    {
        m_buffer.append(data, length);
        // Flushes only once the buffer reaches kWriteBuffer; a smaller buffer returns true without
        // a system call.
        return m_buffer.size() < FileTransfer::kWriteBuffer || flush();
    }

    // Drops everything: the file starts again at byte 0.
    bool restart()
    {
        m_buffer.clear();
        m_written = 0;
        if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
            setFailed();
        return !m_failed;
    }

    bool flush()
    {
        // Partial writes advance done and EINTR retries, so the loop ends only with the buffer
        // written or a failure.
        std::size_t done = 0;
        while (!m_failed && done < m_buffer.size()) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                setFailed();
            } else if (n == 0) {
                // No errno is recorded here, so error() stays 0 when this is the first failure and
                // the outcome is WriteFailed, not NoRoom.
                m_failed = true;
            } else {
                done += static_cast<std::size_t>(n);
                m_written += n;
            }
        }
        // Cleared even after a failure, so size() then counts only what reached the disk.
        m_buffer.clear();
        return !m_failed;
    }

    bool close()
    {
        if (m_fd < 0)
            return !m_failed;
        // The buffer's rest is written first; a failing flush or close both make close return
        // false.
        flush();
        if (::close(m_fd) != 0)
            setFailed();
        m_fd = -1;
        return !m_failed;
    }

private:
    void setFailed()
    {
        // Only the first failure's errno is kept.
        if (!m_failed)
            m_errno = errno;
        m_failed = true;
    }

    int m_fd = -1;
    bool m_failed = false;
    int m_errno = 0;
    int64_t m_written = 0;
    std::string m_buffer;
};

bool parseNumber(const std::string &text, int64_t &value)
{
    // At most 18 digits, so value * 10 cannot overflow int64_t.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

bool FileTransfer::parseContentRange(const std::string &value, int64_t &first, int64_t &last, int64_t &total)
{
    if (value.rfind("bytes ", 0) != 0)
        return false;
    const std::string spec = value.substr(6);
    const std::size_t dash = spec.find('-');
    const std::size_t slash = spec.find('/');
    if (dash == std::string::npos || slash == std::string::npos || dash > slash)
        return false;
    // E.g. "bytes 100-199/200" gives first 100, last 199, total 200.
    if (!parseNumber(spec.substr(0, dash), first) || !parseNumber(spec.substr(dash + 1, slash - dash - 1), last) ||
        last < first)
        return false;
    const std::string size = spec.substr(slash + 1);
    if (size == "*") {
        total = -1;
        return true;
    }
    // The last byte must lie inside the total.
    return parseNumber(size, total) && last < total;
}

FileTransfer::Result FileTransfer::run(const Request &request)
{
    Result result;
    // Opened with the offset, so the kept bytes stay and writing continues after them.
    Companion file(request.companion, request.offset);
    if (!file.isOpen()) {
        result.outcome = Outcome::OpenFailed;
        return result;
    }
    // The constructor could not cut or seek the file to the offset.
    if (file.failed()) {
        result.outcome = file.noRoom() ? Outcome::NoRoom : Outcome::WriteFailed;
        result.writeErrno = file.error();
        return result;
    }

    HttpGet::Options options;
    options.readTimeoutSec = request.readTimeoutSec;
    HttpGet::Headers headers;
    if (request.offset > 0)
        headers.emplace_back("Range", "bytes=" + std::to_string(request.offset) + "-");

    // Set by our own callbacks when they end the transfer.
    std::optional<Outcome> stopped;
    bool accepted = false;

    auto onResponse = [&](const HttpGet::Response &response) {
        result.status = response.status;
        result.reasonPhrase = response.reason;
        for (const auto &[name, value] : response.headers)
            result.headers += name + ": " + value + ", ";
        result.location = response.location;
        if (response.status != 200 && response.status != 206) {
            stopped = Outcome::HttpError; // an error page is not the file
            return false;
        }
        int64_t first = 0;
        if (response.status == 206) {
            int64_t last = 0, total = 0;
            if (!parseContentRange(response.header("Content-Range"), first, last, total) ||
                last != request.expectedSize - 1) {
                stopped = Outcome::WrongRange;
                return false;
            }
            if (total >= 0 && total != request.expectedSize) {
                stopped = Outcome::WrongLength;
                return false;
            }
        } else if (response.hasHeader("Content-Length")) {
            int64_t length = 0;
            if (!parseNumber(response.header("Content-Length"), length) || length != request.expectedSize) {
                stopped = Outcome::WrongLength;
                return false;
            }
        }
        // first is 0 for a 200 and for a 206 from byte 0; either carries the whole file.
        if (first == 0 && file.size() > 0) {
            // The whole file from its first byte: appended after the kept bytes it would spoil them.
            if (!file.restart()) {
                stopped = Outcome::WriteFailed;
                return false;
            }
            if (request.restarted)
                request.restarted();
        } else if (first != file.size()) {
            stopped = Outcome::WrongRange;
            return false;
        }
        accepted = true;
        return true;
    };
    auto onBody = [&](const char *data, std::size_t length) {
        if (!accepted)
            return false;
        // Companion at 990 of 1000 and a 20-byte piece: TooLong, and nothing of the piece is
        // appended.
        if (file.size() + static_cast<int64_t>(length) > request.expectedSize) {
            stopped = Outcome::TooLong;
            return false;
        }
        if (!file.append(data, length)) {
            stopped = Outcome::WriteFailed;
            return false;
        }
        return true;
    };
    auto onProgress = [&](uint64_t current, uint64_t total) {
        // Without a progress callback the transfer always continues.
        if (!request.progress || request.progress(current, total))
            return true;
        stopped = Outcome::Cancelled;
        return false;
    };

    const HttpGet::Error error =
        HttpGet::get(request.hostPart + request.path, headers, options, onResponse, onBody, onProgress);
    const bool closed = file.close();
    // Only bytes on disk count: buffered bytes a failed close could not write are not included.
    result.companionSize = file.written();
    if (stopped) {
        result.outcome = *stopped;
    } else if (error != HttpGet::Error::Success) {
        result.outcome = Outcome::NetworkError;
        result.error = static_cast<int>(error);
    } else {
        // A call that ended without error but was never accepted counts as HttpError.
        result.outcome = accepted ? Outcome::Complete : Outcome::HttpError;
    }
    if (!closed) {
        // Whatever else ended the transfer, bytes it took for written are not on disk.
        result.outcome = file.noRoom() ? Outcome::NoRoom : Outcome::WriteFailed;
        result.writeErrno = file.error();
    }
    return result;
}
