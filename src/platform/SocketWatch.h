#pragma once
// Ends the network waits of a stopping program. A request watches the sockets it opens (one
// watch per request or client, living as long as it may use them); stopAll shuts every watched
// socket down, which ends a connect, send or receive waiting on it at once with an error that
// the request reports as a failure, and shuts down at once any socket watched after it. A watch
// holds a duplicate of each socket, so a socket its owner has already closed is never confused
// with a later one of the same number. Any thread.
#include <vector>

namespace platform {

class SocketWatch
{
public:
    SocketWatch();
    // Closes the duplicates (the sockets themselves stay their owners').
    ~SocketWatch();
    SocketWatch(const SocketWatch &) = delete;
    SocketWatch &operator=(const SocketWatch &) = delete;

    // Watches one socket of this request.
    void add(int fd);
    // Ends this request's waits alone (its time is up): its sockets, and those it watches from
    // now on, are shut down.
    void shutDown();

    // The program is stopping: every watched socket, and every socket watched from now on, is
    // shut down.
    static void stopAll();
    static bool stopped();
    // Requests may wait again (tests that stop and go on).
    static void resume();

private:
    std::vector<int> m_fds; // duplicates, guarded by the registry's lock
    bool m_shut = false;    // guarded by the registry's lock
};

} // namespace platform
