/*
 * Follows programs' output pipes on one background thread. follow hands each descriptor to a
 * Reader built on first use, which queues it under a mutex and wakes the thread through a
 * self-pipe. From then on the thread owns the descriptor: it polls every followed pipe, splits
 * what arrives into lines and logs each one, and closes a pipe at its end. Stopping sets a flag,
 * wakes the thread and joins it before any descriptor is closed.
 */
#include "platform/ChildOutputLog.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// State per followed pipe: the line read so far, capped at kMaxLineBytes, and how many lines have
// been counted.
struct Followed
{
    std::string name;
    std::string partial;
    int lines = 0;
};

// The reading thread and the pipes it reads. Destroyed at exit before the logger (it is made
// after it), so the thread never logs through a logger that is gone.
class Reader
{
public:
    Reader()
    {
        // Non-blocking ends mean poke never stalls a caller when the pipe is full, since a pending
        // byte already wakes the thread, and run's emptying loop stops at EAGAIN.
        if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_wake[0] = m_wake[1] = -1;
            return;
        }
        m_thread = std::thread([this] { run(); });
    }
    ~Reader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        poke();
        if (m_thread.joinable())
            m_thread.join();
        for (const auto &[fd, followed] : m_followed)
            close(fd);
        for (int fd : m_wake)
            if (fd >= 0)
                close(fd);
    }

    void add(int fd, const std::string &name)
    {
        // Without a wake pipe no thread was started, so the descriptor is closed at once and its
        // output is never logged.
        if (m_wake[0] < 0) {
            close(fd);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_added.emplace_back(fd, name);
        }
        poke();
    }

private:
    void poke()
    {
        const char c = 1;
        if (m_wake[1] >= 0)
            (void)!write(m_wake[1], &c, 1);
    }

    void logLine(Followed &f, const std::string &line)
    {
        ++f.lines;
        // Lines past kMaxLines are still read and counted, with one notice at line kMaxLines + 1,
        // so the writer is not left blocked on a full pipe.
        if (f.lines <= ChildOutputLog::kMaxLines)
            SPDLOG_INFO("{}: {}", f.name, line.substr(0, ChildOutputLog::kMaxLineBytes));
        else if (f.lines == ChildOutputLog::kMaxLines + 1)
            SPDLOG_INFO("{}: (further output dropped)", f.name);
    }

    // Reads what is there, at most kDrainReads buffers, so that a program that never stops
    // writing leaves the others, and the end at exit, their turn; false at the end of the pipe.
    bool drain(int fd, Followed &f)
    {
        char buffer[4096];
        for (int reads = 0; reads < kDrainReads; ++reads) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            // Zero, meaning every writer has closed its end, or any other error ends the pipe; an
            // unfinished last line is logged first.
            if (n <= 0) {
                if (!f.partial.empty())
                    logLine(f, f.partial);
                return false;
            }
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                if (c == '\n') {
                    if (!f.partial.empty() && f.partial.back() == '\r')
                        f.partial.pop_back();
                    logLine(f, f.partial);
                    f.partial.clear();
                } else if (f.partial.size() < ChildOutputLog::kMaxLineBytes) {
                    f.partial.push_back(c);
                }
            }
        }
        return true;
    }

    void run()
    {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    return;
                for (auto &[fd, name] : m_added) {
                    // Each descriptor becomes non-blocking here, on the thread that reads it, so
                    // drain never waits on one pipe while others have output.
                    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                    m_followed[fd] = Followed{name, {}, 0};
                }
                m_added.clear();
            }
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
            for (const auto &[fd, followed] : m_followed)
                fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents != 0) {
                char sink[64];
                while (read(m_wake[0], sink, sizeof sink) > 0) {
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                const auto it = m_followed.find(fds[i].fd);
                // revents is also set for a hang-up with no data: read then returns zero, and the
                // pipe is closed and dropped.
                if (!drain(it->first, it->second)) {
                    close(it->first);
                    m_followed.erase(it);
                }
            }
        }
    }

    // 64 KiB, a full pipe's worth.
    static constexpr int kDrainReads = 16;

    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    bool m_stop = false;
    std::vector<std::pair<int, std::string>> m_added;
    std::map<int, Followed> m_followed; // the reading thread's own
    std::thread m_thread;
};

} // namespace

void ChildOutputLog::follow(int fd, const std::string &name)
{
    // Built on the first call (the language makes that initialisation thread-safe) and destroyed
    // at exit.
    static Reader reader;
    reader.add(fd, name);
}

} // namespace platform
