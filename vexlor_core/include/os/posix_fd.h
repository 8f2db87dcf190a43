#pragma once
// A file descriptor that closes itself, an open that is not cut short by a signal, and a read and a
// write of every byte (POSIX hosts only).

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

#include "os/wait_stop.h"

namespace vexlor::posix {

// Closes a descriptor when it leaves scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the close's own failure (a delayed write error shows up here).
    int close_checked() {
        int fd = std::exchange(fd_, -1);
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int fd_;
};

// Waits until the descriptor is ready for `events` (poll's), in steps of a tenth of a second where this
// thread's wait can be stopped (os/wait_stop.h): 0, EINTR once it is stopped, or poll's errno.
inline int wait_ready(int fd, short events) {
    for (;;) {
        struct pollfd p = {fd, events, 0};
        const int n = ::poll(&p, 1, os::wait_can_stop() ? 100 : -1);
        if (n > 0) return 0;
        if (n < 0 && errno != EINTR) return errno;
        if (os::wait_stop_requested()) return EINTR;
    }
}

// Writes every byte, retrying after signals, and waiting where the descriptor takes no more for now (a
// full pipe opened by open_waiting); 0 or the errno of the failure.
inline int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (int e = wait_ready(fd, POLLOUT)) return e;
                continue;
            }
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Opens as open(2) does, again after a signal; the descriptor, or -1 with errno.
inline int open_retry(const char* path, int flags, mode_t mode = 0) {
    for (;;) {
        int fd = ::open(path, flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// Opens as open_retry does; but where this thread's wait can be stopped (a running program's), a pipe
// or a device is opened without holding the thread: a pipe without a reader is waited for in steps
// until one comes or the wait is stopped (EINTR), and the descriptor stays non-blocking, so that
// read_all and write_all wait in steps too. Elsewhere the system waits as it does.
inline int open_waiting(const char* path, int flags, mode_t mode = 0) {
    if (!os::wait_can_stop()) return open_retry(path, flags, mode);
    for (;;) {
        const int fd = open_retry(path, flags | O_NONBLOCK, mode);
        if (fd >= 0 || errno != ENXIO || (flags & O_ACCMODE) != O_WRONLY) return fd;
        // A pipe that no program reads yet.
        if (os::wait_stop_requested()) {
            errno = EINTR;
            return -1;
        }
        ::poll(nullptr, 0, 50);
    }
}

// Reads what comes next, at most `size` bytes: the count, 0 at the end, or -1 with errno. Retries after
// signals. A descriptor that open_waiting left non-blocking is waited on first (a pipe whose writer has
// not come yet has nothing to read, which is not its end), and a read ends with EINTR once this
// thread's wait is stopped, so that reading a device without end stops too.
inline ssize_t read_some(int fd, char* buf, std::size_t size) {
    const int flags = ::fcntl(fd, F_GETFL);
    const bool waits = flags >= 0 && (flags & O_NONBLOCK) != 0;
    for (;;) {
        if (os::wait_stop_requested()) {
            errno = EINTR;
            return -1;
        }
        if (waits) {
            if (int e = wait_ready(fd, POLLIN)) {
                errno = e;
                return -1;
            }
        }
        const ssize_t n = ::read(fd, buf, size);
        if (n >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return n;
    }
}

// Reads everything that is left, onto the end of `out`, as read_some reads; 0 or the errno of the
// failure. May throw std::bad_alloc.
inline int read_all(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read_some(fd, buf, sizeof buf);
        if (n < 0) return errno;
        if (n == 0) return 0;
        out.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace vexlor::posix
