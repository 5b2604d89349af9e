#pragma once
// Process file descriptors through the system calls themselves (glibc's declarations of these
// wrappers are not usable from C++ here).
#include <csignal>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform::pidfd {

inline int open(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

inline int sendSignal(int fd, int sig)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
}

} // namespace platform::pidfd
