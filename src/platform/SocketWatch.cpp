#include "platform/SocketWatch.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

struct Registry
{
    std::mutex mutex;
    std::vector<SocketWatch *> watches;
    bool stopped = false;
};

Registry &registry()
{
    // Never destroyed: requests may still end on their threads while the process exits.
    static auto *r = new Registry;
    return *r;
}

} // namespace

SocketWatch::SocketWatch()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.watches.push_back(this);
}

SocketWatch::~SocketWatch()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.watches.erase(std::remove(r.watches.begin(), r.watches.end(), this), r.watches.end());
    for (const int fd : m_fds)
        ::close(fd);
}

void SocketWatch::add(int fd)
{
    // Not inherited by the programs we start.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    m_fds.push_back(copy);
    if (r.stopped || m_shut)
        ::shutdown(copy, SHUT_RDWR);
}

void SocketWatch::shutDown()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    m_shut = true;
    for (const int fd : m_fds)
        ::shutdown(fd, SHUT_RDWR);
}

void SocketWatch::stopAll()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.stopped = true;
    // Shutting a socket down wakes whoever waits on it: a connect in progress is abandoned, a
    // receive sees the end of the stream, a send fails.
    for (const SocketWatch *watch : r.watches)
        for (const int fd : watch->m_fds)
            ::shutdown(fd, SHUT_RDWR);
}

bool SocketWatch::stopped()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.stopped;
}

void SocketWatch::resume()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.stopped = false;
}

} // namespace platform
